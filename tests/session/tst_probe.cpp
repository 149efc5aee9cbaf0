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
};

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
