#include "guide/epgdiagnostics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <zlib.h>

/// `orvanta-player --epg FILE [--channel ID]` on plain and gzip guides.
class TestEpgDiagnostics : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes, bool gzip)
    {
        const QString path = m_dir.filePath(name);
        if (gzip) {
            gzFile f = gzopen(QFile::encodeName(path).constData(), "wb");
            gzwrite(f, bytes.constData(), unsigned(bytes.size()));
            gzclose(f);
        } else {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        return path;
    }

    static int run(const QStringList &args, QString *out, QString *err)
    {
        QTextStream o(out), e(err);
        return runEpgDiagnostics(QStringList{QStringLiteral("orvanta-player")} + args, o, e);
    }

private Q_SLOTS:
    void summarisesAndListsAChannel_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }

    void summarisesAndListsAChannel()
    {
        QFETCH(bool, gzip);
        const QString path = write(QStringLiteral("guide.xml"), QByteArrayLiteral(
            "<tv><programme channel=\"ard.de\" start=\"20260105200000 +01:00\" stop=\"20260105201500 +0100\">"
            "<title>Tagesschau</title><desc>Nachrichten</desc></programme>"
            "<programme channel=\"ard.de\" start=\"20260105201500 +0100\" stop=\"20260105214500 +0100\"><title>Tatort</title></programme>"
            "<programme channel=\"zdf.de\" start=\"20260105190000 +0100\" stop=\"20260105192000 +0100\"><title>heute</title></programme>"
            "</tv>"), gzip);

        QString out, err;
        QCOMPARE(run({QStringLiteral("--epg"), path}, &out, &err), 0);
        QVERIFY2(out.contains(QLatin1String("Sender: 2\n")), qPrintable(out));
        QVERIFY(out.contains(QLatin1String("Programme: 3\n")));
        QVERIFY(out.contains(QLatin1String("Einlesezeit: ")));
        QVERIFY(out.contains(QLatin1String("Spitzenspeicher: ")));
        QCOMPARE(out.contains(QLatin1String("(gzip)")), gzip);

        out.clear();
        QCOMPARE(run({QStringLiteral("--epg"), path, QStringLiteral("--channel"), QStringLiteral("ard.de")}, &out, &err), 0);
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
        QCOMPARE(first.value("channelId").toString(), QStringLiteral("ard.de"));
        QCOMPARE(first.value("start").toString(), QStringLiteral("2026-01-05T19:00:00Z"));
        QCOMPARE(first.value("stop").toString(), QStringLiteral("2026-01-05T19:15:00Z"));
        QCOMPARE(first.value("title").toString(), QStringLiteral("Tagesschau"));
        QCOMPARE(first.value("desc").toString(), QStringLiteral("Nachrichten"));
        QVERIFY(!QJsonDocument::fromJson(lines[1].toUtf8()).object().contains("desc"));
    }

    void explainsBadCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no file") << QStringList{"--epg"} << 2;
        QTest::newRow("missing file") << QStringList{"--epg", "/nicht/da.xml"} << 1;
        QTest::newRow("channel without ID") << QStringList{"--epg", "x.xml", "--channel"} << 2;
    }

    void explainsBadCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QString out, err;
        QCOMPARE(run(args, &out, &err), code);
        QVERIFY(!err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEpgDiagnostics)
#include "tst_epgdiagnostics.moc"
