// The generator behind the demo provider, without a server: determinism and a
// guide that is well-formed XMLTV with the quirks clients must cope with.
#include "demo-provider/democatalogue.h"
#include "demo-provider/xmltvgenerator.h"

#include <QBuffer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The normalisation clients use to match guide ids against channel names.
QString normalised(QString s)
{
    s = s.toLower();
    s.remove(QStringLiteral("hd"));
    s.remove(QStringLiteral("sd"));
    return s.trimmed();
}

QDateTime parseXmltvTime(const QString &text, QString *form)
{
    const QDateTime base = QDateTime::fromString(text.left(14), QStringLiteral("yyyyMMddHHmmss"));
    QDateTime utc(base.date(), base.time(), Qt::UTC);
    const QString zone = text.mid(15);
    *form = zone.isEmpty() ? QStringLiteral("none") : zone.contains(u':') ? QStringLiteral("colon") : QStringLiteral("hhmm");
    if (zone.isEmpty())
        return utc;
    const int sign = zone.startsWith(u'-') ? -1 : 1;
    const QString digits = QString(zone.mid(1)).remove(u':');
    return utc.addSecs(-sign * (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60));
}

} // namespace

class TstDemoCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void sameSeedSameData()
    {
        DemoCatalogue::Options o;
        o.channels = 50;
        o.films = 80;
        o.series = 20;
        o.epgStart = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
        const DemoCatalogue a(o), b(o);
        QCOMPARE(a.vodStreamsJson(), b.vodStreamsJson());
        QCOMPARE(a.seriesInfoJson(a.seriesId(5)), b.seriesInfoJson(b.seriesId(5)));
        QCOMPARE(a.liveStreamsJson(), b.liveStreamsJson());
        o.seed = 2;
        const DemoCatalogue c(o);
        QVERIFY(a.vodStreamsJson() != c.vodStreamsJson());
        QCOMPARE(QJsonDocument::fromJson(c.vodStreamsJson()).array().size(), 80);
    }

    // One pass over a whole guide checks what guide readers depend on.
    void guideIsWellFormedXmltv()
    {
        DemoCatalogue::Options o;
        o.channels = 80;
        o.epgDays = 2;
        o.epgStart = QDateTime(QDate(2026, 3, 28), QTime(6, 0), Qt::UTC); // spans the spring clock change
        const DemoCatalogue catalogue(o);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        catalogue.writeXmltv(&buffer);
        const QByteArray xml = buffer.data();
        QVERIFY(xml.contains("&amp;"));
        QVERIFY(xml.contains("&#"));
        QVERIFY(xml.contains("<desc lang=\"de\"></desc>"));

        QXmlStreamReader reader(xml);
        QSet<QString> channelIds;
        QHash<QString, QDateTime> lastStop;
        QHash<QString, int> forms;
        int programmes = 0;
        bool umlaut = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement())
                continue;
            if (reader.name() == u"channel") {
                channelIds.insert(reader.attributes().value(QStringLiteral("id")).toString());
            } else if (reader.name() == u"programme") {
                const QString channel = reader.attributes().value(QStringLiteral("channel")).toString();
                QString startForm, stopForm;
                const QDateTime start = parseXmltvTime(reader.attributes().value(QStringLiteral("start")).toString(), &startForm);
                const QDateTime stop = parseXmltvTime(reader.attributes().value(QStringLiteral("stop")).toString(), &stopForm);
                QVERIFY2(channelIds.contains(channel), qPrintable(channel));
                QVERIFY(start.isValid() && stop.isValid());
                const qint64 minutes = start.secsTo(stop) / 60;
                QVERIFY2(minutes >= 15 && minutes <= 120, qPrintable(QString::number(minutes)));
                // A channel's programmes follow one another without gap or overlap.
                if (lastStop.contains(channel))
                    QCOMPARE(start, lastStop.value(channel));
                lastStop[channel] = stop;
                ++forms[startForm];
                ++programmes;
            } else if (reader.name() == u"title") {
                const QString title = reader.readElementText();
                QVERIFY(!title.trimmed().isEmpty());
                umlaut = umlaut || title.contains(u'ü') || title.contains(u'ö') || title.contains(u'ä');
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QVERIFY(umlaut);
        QVERIFY(programmes > 80 * 2 * 15);
        QVERIFY(forms.value(QStringLiteral("hhmm")) > 0);
        QVERIFY(forms.value(QStringLiteral("colon")) > 0);
        QVERIFY(forms.value(QStringLiteral("none")) > 0);
        for (auto it = lastStop.cbegin(); it != lastStop.cend(); ++it)
            QVERIFY(it.value().toSecsSinceEpoch() >= catalogue.epgEndSecs());

        // How each channel of the list finds (or does not find) its guide.
        const QJsonArray live = QJsonDocument::fromJson(catalogue.liveStreamsJson()).array();
        int byName = 0, byId = 0, none = 0;
        for (const QJsonValue &v : live) {
            const QString epgId = v[QStringLiteral("epg_channel_id")].toString();
            const QString name = v[QStringLiteral("name")].toString();
            if (channelIds.contains(epgId)) {
                ++byId;
                continue;
            }
            const bool matchesByName = std::any_of(channelIds.cbegin(), channelIds.cend(),
                                                   [&](const QString &id) { return !name.isEmpty() && normalised(id) == normalised(name); });
            if (matchesByName) {
                QVERIFY2(!channelIds.contains(name), "a name-only match must differ from the raw name");
                ++byName;
            } else {
                ++none;
            }
        }
        QVERIFY(byId > 60);
        QVERIFY(byName >= 8);
        QVERIFY(none >= 2);
    }

    void pullAndPushGiveTheSameGuide()
    {
        DemoCatalogue::Options o;
        o.channels = 10;
        o.epgDays = 1;
        const DemoCatalogue catalogue(o);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        catalogue.writeXmltv(&buffer);
        XmltvGenerator generator = catalogue.xmltv();
        QByteArray pulled;
        while (!generator.atEnd()) {
            const QByteArray piece = generator.next(1000);
            QVERIFY(piece.size() >= 1000 || generator.atEnd());
            pulled += piece;
        }
        QCOMPARE(pulled, buffer.data());
    }

    // The short guide and the XMLTV guide tell the same story.
    void shortGuideMatchesTheGuide()
    {
        DemoCatalogue::Options o;
        o.channels = 5;
        o.epgDays = 1;
        o.epgStart = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
        const DemoCatalogue catalogue(o);
        const QDateTime now(QDate(2026, 12, 1), QTime(20, 10), Qt::UTC);
        const QJsonArray listings =
            QJsonDocument::fromJson(catalogue.shortEpgJson(10002, 2, now))[QStringLiteral("epg_listings")].toArray();
        QCOMPARE(listings.size(), 2);
        const QString title = QString::fromUtf8(QByteArray::fromBase64(listings[0][QStringLiteral("title")].toString().toLatin1()));
        const qint64 start = listings[0][QStringLiteral("start_timestamp")].toString().toLongLong();

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        catalogue.writeXmltv(&buffer);
        QXmlStreamReader reader(buffer.data());
        bool found = false;
        while (!reader.atEnd() && !found) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"programme"
                && reader.attributes().value(QStringLiteral("channel")) == u"zdf.de") {
                QString form;
                const QDateTime s = parseXmltvTime(reader.attributes().value(QStringLiteral("start")).toString(), &form);
                if (s.toSecsSinceEpoch() == start) {
                    reader.readNextStartElement();
                    QCOMPARE(reader.readElementText(), title);
                    found = true;
                }
            }
        }
        QVERIFY(found);
        QVERIFY(start <= now.toSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TstDemoCatalogue)
#include "tst_democatalogue.moc"
