#include "compositionroot.h"
#include "downloadcommand.h"
#include "guide/epgdiagnostics.h"
#include "guide/matchguidecommand.h"
#include "launchoptions.h"
#include "paircommand.h"
#include "panel/panelconfig.h"
#include "platform/apppaths.h"
#include "platform/librarymessages.h"
#include "platform/instancelock.h"
#include "qmlplugins.h"
#include "screenshottour.h"
#include "session/probe.h"
#include "xtream/decodecommand.h"
#include "toursteps.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTextStream>

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << message << Qt::endl;
    return 2;
}

// Diagnostic sub-commands run without a window and return before the GUI starts.
int runDiagnostics(int argc, char *argv[], bool *handled)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const bool probe = args.contains(QStringLiteral("--probe"));
    const bool epg = args.contains(QStringLiteral("--epg"));
    const bool download = args.contains(QStringLiteral("--download"));
    const qsizetype decode = args.indexOf(QStringLiteral("--decode"));
    const bool pair = args.contains(QStringLiteral("--pair"));
    const qsizetype matchGuide = args.indexOf(QStringLiteral("--match-guide"));
    *handled = probe || epg || download || decode > 0 || pair || matchGuide > 0;
    if (!*handled)
        return 0;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta Player"));
    // German numbers and Qt's German transport errors, as in the window.
    CompositionRoot::applyProcessSettings();
    if (matchGuide > 0) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runMatchGuide(args.mid(matchGuide + 1), out, err);
    }
    if (epg)
        return runEpgDiagnostics(args);
    if (download)
        return runDownloadCommand(args);
    if (decode > 0) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runDecode(args.mid(decode + 1), out, err);
    }
    if (pair)
        return runPairCommand(args);
    // The probe takes only its own flags.
    args.removeFirst();
    args.removeAll(QStringLiteral("--probe"));
    return runProbe(args);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any media library loads: ALSA, GStreamer and Qt Multimedia
    // messages go to categories of their own, not to the terminal.
    LibraryMessages::route();
    bool handled = false;
    const int diagnostics = runDiagnostics(argc, argv, &handled);
    if (handled)
        return diagnostics;

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvanta Player"));
    QGuiApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvanta Player – IPTV für Xtream-Codes-Anbieter"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption server(QStringLiteral("server"),
        QStringLiteral("Serveradresse für das Anmeldeformular."), QStringLiteral("URL"));
    const QCommandLineOption user(QStringLiteral("user"),
        QStringLiteral("Benutzername für das Anmeldeformular."), QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
        QStringLiteral("Datei, deren erste Zeile das Passwort ist (nie auf der Befehlszeile angeben)."),
        QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
        QStringLiteral("Einstellungen, Daten und Cache in diesem Ordner statt in den XDG-Ordnern ablegen."),
        QStringLiteral("DIR"));
    const QCommandLineOption tour(QStringLiteral("screenshot-tour"),
        QStringLiteral("Alle Bildschirme durchlaufen, je ein PNG in DIR schreiben und beenden."),
        QStringLiteral("DIR"));
    const QCommandLineOption panelUrl(QStringLiteral("panel-url"),
        QStringLiteral("Panel-Adresse nur für diesen Start (statt der gespeicherten)."), QStringLiteral("URL"));
    // Handled before the window starts (runPairCommand); listed here for --help.
    const QCommandLineOption pair(QStringLiteral("pair"),
        QStringLiteral("Ohne Fenster mit dem Panel koppeln und die Line speichern (siehe README)."));
    const QCommandLineOption securityFile(QStringLiteral("security-password-file"),
        QStringLiteral("Mit --pair: Datei, deren erste Zeile das Sicherheits-Passwort ist."), QStringLiteral("FILE"));
    const QCommandLineOption matchGuide(QStringLiteral("match-guide"),
        QStringLiteral("Ohne Fenster: jedem Eintrag der M3U-Playlist seinen EPG-Sender zuordnen und ausgeben "
                       "(orvanta-player --match-guide PLAYLIST GUIDE [GUIDE …])."),
        QStringLiteral("PLAYLIST"));
    parser.addOptions({server, user, passwordFile, dataDir, tour, panelUrl, pair, securityFile, matchGuide});
    parser.process(app);

    LaunchOptions launch;
    if (parser.isSet(dataDir)) {
        const QString dir = QDir(parser.value(dataDir)).absolutePath();
        AppPaths::setBaseDirectory(dir);
        launch.setDataDirectory(dir);
    }
    launch.setServer(parser.value(server));
    launch.setUser(parser.value(user));
    if (parser.isSet(passwordFile)) {
        QFile file(parser.value(passwordFile));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Passwortdatei kann nicht gelesen werden: %1").arg(file.fileName()));
        const QByteArray firstLine = file.readLine();
        QByteArray password = firstLine;
        while (password.endsWith('\n') || password.endsWith('\r'))
            password.chop(1);
        launch.setPassword(QString::fromUtf8(password));
    }
    launch.setTour(parser.isSet(tour));
    if (parser.isSet(panelUrl)) {
        const auto url = PanelConfig::normalized(parser.value(panelUrl));
        if (!url)
            return fail(QStringLiteral("Ungültige Panel-Adresse (erwartet http:// oder https:// mit Host): %1")
                            .arg(parser.value(panelUrl)));
        launch.setPanelURL(*url);
    }

    // Before any state object touches the data folder (leftover recordings are
    // moved at start): a second app on the same folder only raises the first.
    InstanceLock instance;
    if (!instance.tryLock()) {
        QTextStream(stdout) << InstanceLock::alreadyRunningText() << Qt::endl;
        instance.askHolderToRaise();
        return 0;
    }

    CompositionRoot root(&launch);
    if (!root.load())
        return 1;
    instance.listenForRaise();
    QObject::connect(&instance, &InstanceLock::raiseRequested, &root, [&root] {
        if (QQuickWindow *window = root.window()) {
            // Bring a minimised window back; keep a maximised one as it is.
            if (window->windowStates() & Qt::WindowMinimized)
                window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
            window->show();
            window->raise();
            window->requestActivate();
        }
    });

    if (parser.isSet(tour)) {
        TourState state{root.settings(), root.channelPrefs(), root.parental()};
        state.downloads = root.downloads();
        auto *run = new ScreenshotTour(root.window(), parser.value(tour), tourSteps(launch, state), &root);
        QObject::connect(run, &ScreenshotTour::finished, &app, [](int code) { QCoreApplication::exit(code); });
        run->start();
    }
    return app.exec();
}
