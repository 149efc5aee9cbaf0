#include "platform/librarymessages.h"
#include "platform/logging.h"

#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <dlfcn.h>
#include <unistd.h>

namespace {

struct Logged
{
    QString category;
    QString message;
};
QList<Logged> logged;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    logged.append({QString::fromLatin1(context.category), message});
}

bool saw(const QString &category, const QString &part)
{
    for (const Logged &l : std::as_const(logged))
        if (l.category == category && l.message.contains(part))
            return true;
    return false;
}

/// Runs `f` with the process's stderr going to a file, and returns what was written there.
template<typename F>
QByteArray stderrOf(F &&f)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot open temporary file";
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    f();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile read(file.fileName());
    read.open(QIODevice::ReadOnly);
    return read.readAll();
}

} // namespace

/// A start without a sound card stays quiet: the media libraries' messages
/// go to categories of their own, and the app's own warnings still show.
class TestLibraryMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(&capture);
        LibraryMessages::route();
    }

    void init()
    {
        logged.clear();
        QLoggingCategory::setFilterRules({});
    }

    void qtMultimediaGoesToItsCategory()
    {
        const QLoggingCategory player("qt.multimedia.player");
        qCWarning(player) << "Failed to connect: Connection refused";
        qWarning() << "PulseAudioService: pa_context_connect() failed";
        QVERIFY2(logged.isEmpty(), qPrintable(logged.value(0).message));

        // Our own warnings are untouched.
        qCWarning(lcApp) << "eigene Warnung";
        QVERIFY(saw(QStringLiteral("orvanta.app"), QStringLiteral("eigene Warnung")));

        // Asked for, the library messages show under our categories.
        QLoggingCategory::setFilterRules(QStringLiteral("orvanta.lib.*=true"));
        qCWarning(player) << "Failed to connect: Connection refused";
        qWarning() << "PulseAudioService: pa_context_connect() failed";
        QVERIFY(saw(QStringLiteral("orvanta.lib.qtmultimedia"), QStringLiteral("Connection refused")));
        QVERIFY(saw(QStringLiteral("orvanta.lib.audio"), QStringLiteral("pa_context_connect")));
    }

    // Switched on for diagnosis, the libraries' messages still keep the line's password out of the log.
    void addressesInLibraryMessagesAreRedacted_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("category");
        QTest::newRow("qt multimedia") << "qt" << "orvanta.lib.qtmultimedia";
        QTest::newRow("gstreamer") << "glib" << "orvanta.lib.gstreamer";
    }

    void addressesInLibraryMessagesAreRedacted()
    {
        QFETCH(QString, source);
        QFETCH(QString, category);
        QLoggingCategory::setFilterRules(QStringLiteral("orvanta.lib.*=true"));
        const char *message = "Cannot open http://host:8080/live/anna/Geheim99/42.m3u8?password=Geheim99";
        if (source == QLatin1String("qt")) {
            const QLoggingCategory player("qt.multimedia.player");
            qCWarning(player, "%s", message);
        } else {
            void *glib = dlopen("libglib-2.0.so.0", RTLD_NOW);
            if (!glib)
                QSKIP("GLib is not installed");
            using Log = void (*)(const char *, int, const char *, ...);
            const auto log = reinterpret_cast<Log>(dlsym(glib, "g_log"));
            QVERIFY(log);
            log("GStreamer", 1 << 4 /* warning */, "%s", message);
        }
        QVERIFY(saw(category, QStringLiteral("/live/***/***/42.m3u8")));
        for (const Logged &l : std::as_const(logged))
            QVERIFY2(!l.message.contains(QLatin1String("Geheim99")), qPrintable(l.message));
    }

    void alsaErrorsLeaveTheTerminal()
    {
        void *alsa = dlopen("libasound.so.2", RTLD_NOW);
        if (!alsa)
            QSKIP("libasound is not installed");
        using Open = int (*)(void **, const char *, int, int);
        using Close = int (*)(void *);
        const auto open = reinterpret_cast<Open>(dlsym(alsa, "snd_pcm_open"));
        const auto closePcm = reinterpret_cast<Close>(dlsym(alsa, "snd_pcm_close"));
        QVERIFY(open && closePcm);
        const auto tryOpen = [&] {
            void *pcm = nullptr;
            if (open(&pcm, "orvanta_no_such_device", 0 /* playback */, 0) == 0)
                closePcm(pcm);
        };

        QCOMPARE(stderrOf(tryOpen), QByteArray());
        QVERIFY(logged.isEmpty());

        QLoggingCategory::setFilterRules(QStringLiteral("orvanta.lib.audio.debug=true"));
        QCOMPARE(stderrOf(tryOpen), QByteArray());
        QVERIFY(saw(QStringLiteral("orvanta.lib.audio"), QStringLiteral("orvanta_no_such_device")));
    }
};

QTEST_GUILESS_MAIN(TestLibraryMessages)
#include "tst_librarymessages.moc"
