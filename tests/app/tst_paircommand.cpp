// `orvanta-player --pair` against the reference panel, the way a TV box is set up over SSH.
#include "../panel/pairpage.h"

#include "app/compositionroot.h"
#include "demo-provider/demoprovider.h"
#include "panel/referencepanel.h"
#include "platform/instancelock.h"
#include "platform/keychainstore.h"
#include "session/credsstore.h"

#include "commandrun.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The provider, the panel and the data folder live for the whole class, and each command run is a
// new process, so what one run must remember can only come from that folder or the keychain.
class TstPairCommand : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoProvider> m_demo;
    // Declared after the provider whose address it hands out, so it is destroyed first.
    std::unique_ptr<ReferencePanel> m_panel;
    QTemporaryDir m_dir;
    QString m_data;

    // The extra arguments come last, which lets a test repeat an option such as --panel-url with
    // another value.
    CommandRun pairCommand(const QStringList &extra)
    {
        return runCommand(QStringLiteral(PLAYER_EXE),
                          QStringList{QStringLiteral("--pair"), QStringLiteral("--panel-url"),
                                      m_panel->baseUrl().toString(), QStringLiteral("--data-dir"), m_data}
                              + extra);
    }

    // The hash in the file name keeps files for different passwords apart, while the same content
    // reuses its file.
    QString passwordFile(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("security-%1").arg(qHash(content)));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write password file");
        f.write(content);
        return path;
    }

    // Finds "label: value" and stops at the first white space: "Player-ID: abc def" gives "abc".
    // Without a match the result is empty, so the size checks fail.
    static QString valueAfter(const QString &text, const QString &label)
    {
        const auto m = QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(": (\\S+)")).match(text);
        return m.captured(1);
    }

private slots:
    void initTestCase()
    {
        DemoProvider::Options demo;
        // An unusual password, so that finding it in the output can only mean that it was printed.
        demo.password = QStringLiteral("Kennwort-9");
        m_demo = std::make_unique<DemoProvider>(demo);
        // Must listen before the panel's options are filled, as baseUrl() needs the port.
        QVERIFY(m_demo->listen(0));
        ReferencePanel::Options options;
        options.providerURL = m_demo->baseUrl();
        options.providerPassword = demo.password;
        // Few rounds: the panel seals on this thread, and the sanitizer makes each one slow.
        options.pairingIterations = 1000;
        m_panel = std::make_unique<ReferencePanel>(options);
        QVERIFY(m_panel->listen(0));
        m_data = m_dir.filePath(QStringLiteral("box"));
    }

    // Each run builds on the one before, so the order matters: no line assigned (1), no password
    // file (2), wrong password (1), right password (0).
    void pairsStepByStep()
    {
        // Before the page assigned a line: the app's message, and the values to type there.
        const CommandRun first = pairCommand({});
        QCOMPARE(first.exitCode, 1);
        QVERIFY2(first.err.contains(QStringLiteral("noch keine Line zugewiesen")), qPrintable(first.err));
        const QString playerId = valueAfter(first.out, QStringLiteral("Player-ID"));
        const QString pairingPassword = valueAfter(first.out, QStringLiteral("Pairing-Passwort"));
        QCOMPARE(playerId.size(), 17);
        QCOMPARE(pairingPassword.size(), 12);
        QVERIFY(valueAfter(first.out, QStringLiteral("Pairing-Link")).startsWith(m_panel->baseUrl().toString() + QStringLiteral("/pair?")));

        QNetworkAccessManager nam;
        // This stands in for the user at the pairing page. The umlauts make the page and the
        // command agree on a text encoding.
        QCOMPARE(assignLineOnPairPage(nam, m_panel->baseUrl(), playerId, pairingPassword, QStringLiteral("Über 7 Brücken")), 200);

        const CommandRun noFile = pairCommand({});
        QCOMPARE(noFile.exitCode, 2);
        QVERIFY2(noFile.err.contains(QStringLiteral("Passwortdatei fehlt")), qPrintable(noFile.err));
        // The same device on the next run.
        QCOMPARE(valueAfter(noFile.out, QStringLiteral("Player-ID")), playerId);

        // Differs from the right password in a single digit, and must fail at decryption rather
        // than store something.
        const CommandRun wrong = pairCommand({QStringLiteral("--security-password-file"), passwordFile("Über 8 Brücken\n")});
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY2(wrong.err.startsWith(QStringLiteral("Entschlüsselung fehlgeschlagen.")), qPrintable(wrong.err));

        // The line end \r\n is not part of the password; if it were kept, decryption would fail.
        const CommandRun right = pairCommand({QStringLiteral("--security-password-file"), passwordFile("Über 7 Brücken\r\n")});
        QCOMPARE(right.exitCode, 0);
        QVERIFY2(right.out.contains(QStringLiteral("Server: ") + m_demo->baseUrl().toString()), qPrintable(right.out));
        QVERIFY(!right.out.contains(QStringLiteral("Kennwort-9")));
        QVERIFY(!right.err.contains(QStringLiteral("Kennwort-9")));

        // Stored where the window finds it.
        KeychainStore keychain(CompositionRoot::keychainService(m_data));
        // Reads back in this process what the child stored, under the service name derived from
        // the same data folder.
        const auto line = XtreamCreds::fromJson(keychain.string(CredsStore::key()).value_or(QString()).toUtf8());
        QVERIFY(line);
        QCOMPARE(line->password, QStringLiteral("Kennwort-9"));
        QCOMPARE(line->host, m_demo->baseUrl().toString());
    }

    // Exit code 3 is kept for a busy folder, apart from 1 and 2 above. The lock is released when
    // the function ends.
    void refusesWhileTheAppRuns()
    {
        InstanceLock held(m_data + QStringLiteral("/data"));
        QVERIFY(held.tryLock());
        const CommandRun busy = pairCommand({});
        QCOMPARE(busy.exitCode, 3);
        QVERIFY(busy.out.isEmpty());
    }

    void rejectsBadArguments()
    {
        QCOMPARE(pairCommand({QStringLiteral("--panel-url"), QStringLiteral("ftp://x")}).exitCode, 2);
        // No file of this name is ever created, so an unreadable password file counts as a wrong
        // call.
        QCOMPARE(pairCommand({QStringLiteral("--security-password-file"), m_dir.filePath(QStringLiteral("fehlt"))}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TstPairCommand)
#include "tst_paircommand.moc"
