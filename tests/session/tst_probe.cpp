#include "demo-provider/demoprovider.h"
#include "session/probe.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs the probe with stdout sent to a file, and returns the exit code and what it printed.
std::pair<int, QString> probe(const QStringList &args, const QString &outFile)
{
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    FILE *f = std::freopen(qPrintable(outFile), "w", stdout);
    Q_UNUSED(f);
    const int code = runProbe(args);
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    QFile file(outFile);
    file.open(QIODevice::ReadOnly);
    return {code, QString::fromUtf8(file.readAll())};
}

} // namespace

/// The diagnostics command against the demo provider: counts on success, the German message
/// on refusal, and never the password.
class TestProbe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void countsAndRefusal()
    {
        DemoProvider demo;
        QVERIFY(demo.listen(0));
        // Only the film categories are slow: their line must carry the wait.
        demo.setFault(QStringLiteral("get_vod_categories"), DemoProvider::Fault::stall(600));
        QTemporaryDir dir;
        const QString pw = dir.filePath(QStringLiteral("pw"));
        QFile f(pw);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("demo\n");
        f.close();
        const QStringList args{"--server", demo.baseUrl().toString(), "--user", "demo", "--password-file", pw};
        auto [code, text] = probe(args, dir.filePath(QStringLiteral("out")));
        QCOMPARE(code, 0);
        QVERIFY2(text.contains(QStringLiteral("Sender: %1 (").arg(demo.options().channels)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Filme: %1 (").arg(demo.options().films)));
        QVERIFY(text.contains(QStringLiteral("Serien: %1 (").arg(demo.options().series)));
        const auto line = QRegularExpression(QStringLiteral("Film-Kategorien: \\d+ \\((\\d+) ms\\)")).match(text);
        QVERIFY2(line.hasMatch() && line.captured(1).toInt() >= 550, qPrintable(text));
        QVERIFY2(QRegularExpression(QStringLiteral("gültig bis: \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d Uhr,"))
                     .match(text).hasMatch(), qPrintable(text));

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("s3cr3t-falsch");
        f.close();
        auto [refused, refusedText] = probe(args, dir.filePath(QStringLiteral("out2")));
        QCOMPARE(refused, 1);
        QVERIFY(refusedText.contains(QStringLiteral("Login abgelehnt — Zugangsdaten prüfen.")));
        QVERIFY(!refusedText.contains(QStringLiteral("s3cr3t")));

        QCOMPARE(runProbe({"--server", "x"}), 2);
    }

    // What the probe says about the account and the live format, and when it gives up.
    void accountAndFormat_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("formats"); // empty: not named in the login
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        const QStringList all{"m3u8", "ts", "rtmp"};
        QTest::newRow("expired") << "expired" << all << 1 << "Anmeldung: Das Abo ist abgelaufen (seit ";
        QTest::newRow("banned") << "banned" << all << 1 << "Anmeldung: Der Zugang ist gesperrt. (";
        QTest::newRow("no end date") << "unlimited" << all << 0 << "gültig bis: unbegrenzt, Verbindungen: 0/2";
        QTest::newRow("every connection in use")
            << "full" << all << 0 << "Die Verbindungsgrenze des Zugangs ist erreicht (2 von 2 Verbindungen belegt).";
        QTest::newRow("m3u8 allowed") << "active" << all << 0 << "Live-Format: m3u8 (erlaubt: m3u8, ts, rtmp)";
        QTest::newRow("only ts allowed") << "active" << QStringList{"ts"} << 0 << "Live-Format: ts (erlaubt: ts)";
        QTest::newRow("formats not named") << "active" << QStringList{} << 0
                                           << "Live-Format: vom Anbieter nicht genannt, m3u8 wird zuerst versucht";
    }
    void accountAndFormat()
    {
        QFETCH(QString, account);
        QFETCH(QStringList, formats);
        QFETCH(int, code);
        QFETCH(QString, line);
        DemoProvider::Options o;
        o.channels = 20;
        o.films = 20;
        o.series = 5;
        o.account = account;
        o.liveFormats = formats.isEmpty() ? QStringList{QStringLiteral("ts")} : formats;
        o.announceFormats = !formats.isEmpty();
        DemoProvider demo(o);
        QVERIFY(demo.listen(0));
        QTemporaryDir dir;
        const QString pw = dir.filePath(QStringLiteral("pw"));
        QFile f(pw);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("demo\n");
        f.close();
        auto [exit, text] = probe({"--server", demo.baseUrl().toString(), "--user", "demo", "--password-file", pw},
                                  dir.filePath(QStringLiteral("out")));
        QVERIFY2(text.contains(line), qPrintable(text));
        QCOMPARE(exit, code);
        // A refused account lists nothing, so the probe stops before the catalogue.
        QCOMPARE(text.contains(QStringLiteral("Sender: ")), code == 0);
    }
};

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
