#include "guide/epgmerge.h"

#include <QTest>

/// Several guide sources as one: a channel comes whole from the first source
/// that has it, never mixed with a later source's programmes.
class TestEpgMerge : public QObject
{
    Q_OBJECT

    // "id:title@startMinute" programmes, in the order given.
    static std::shared_ptr<const EpgData> guide(const QStringList &programmes)
    {
        EpgData::Builder b;
        for (const QString &p : programmes) {
            const QString id = p.section(u':', 0, 0);
            const QString title = p.section(u':', 1).section(u'@', 0, 0);
            const qint64 minute = p.section(u'@', 1).toLongLong();
            const QByteArray idUtf8 = id.toUtf8(), titleUtf8 = title.toUtf8();
            const quint32 n = b.intern(std::string_view(idUtf8.constData(), size_t(idUtf8.size())));
            b.add(n, n, minute * 60000, (minute + 30) * 60000,
                  std::string_view(titleUtf8.constData(), size_t(titleUtf8.size())), "Text");
        }
        return b.finish(true);
    }

    static QStringList titles(const EpgData &d, const QString &id)
    {
        QStringList out;
        if (const EpgData::Group *g = d.group(id)) {
            for (quint32 i = g->begin; i < g->end; ++i)
                out << d.title(d.entries()[i]) + u'@' + QString::number(d.entries()[i].startMs / 60000);
        }
        return out;
    }

private slots:
    void firstSourceHoldingAChannelWins()
    {
        const auto first = guide({"ard:Tagesschau@0", "ard:Tatort@30", "zdf:heute@0"});
        const auto second = guide({"zdf:Falsch@0", "arte:Doku@0", "arte:Film@30", "ard:Falsch@60"});
        const auto merged = EpgMerge::firstSourceWins({first, nullptr, second});
        QVERIFY(merged);
        QCOMPARE(merged->channelCount(), 3);
        QCOMPARE(titles(*merged, "ard"), (QStringList{"Tagesschau@0", "Tatort@30"}));
        QCOMPARE(titles(*merged, "zdf"), QStringList{"heute@0"});
        QCOMPARE(titles(*merged, "arte"), (QStringList{"Doku@0", "Film@30"}));
        // Texts are copied: the merged guide outlives its sources.
        QCOMPARE(merged->desc(merged->entries()[merged->group("arte")->begin]), std::optional<QString>("Text"));
    }

    void channelListsFollowTheSameRule()
    {
        const QList<GuideChannelNames> merged = EpgMerge::channels(
            {{{"ard", {"Das Erste"}}, {"zdf", {"ZDF"}}}, {{"zdf", {"Anders"}}, {"arte", {"arte"}}}});
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged.at(1).names, QStringList{"ZDF"});
        QCOMPARE(merged.at(2).id, QStringLiteral("arte"));
    }
};

QTEST_GUILESS_MAIN(TestEpgMerge)
#include "tst_epgmerge.moc"
