#include "compositionroot.h"
#include "downloadcommand.h"
#include "guide/epgdiagnostics.h"
#include "guide/matchguidecommand.h"
#include "launchoptions.h"
#include "paircommand.h"
#include "platform/librarymessages.h"
#include "platform/instancelock.h"
#include "qmlplugins.h"
#include "screenshottour.h"
#include "session/probe.h"
#include "streamurlcommand.h"
#include "xtream/decodecommand.h"
#include "toursteps.h"
#include "windowcommandline.h"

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
    const bool streamUrl = args.contains(QStringLiteral("--stream-url"));
    *handled = probe || epg || download || decode > 0 || pair || matchGuide > 0 || streamUrl;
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
    if (streamUrl)
        return runStreamUrlCommand(args);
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

    WindowCommandLine commandLine;
    commandLine.parser().process(app);
    LaunchOptions launch;
    if (const QString error = commandLine.apply(launch); !error.isEmpty())
        return fail(error);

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
    QObject::connect(&instance, &InstanceLock::raiseRequested, &root, &CompositionRoot::raiseWindow);

    if (launch.tour()) {
        TourState state{root.settings(), root.channelPrefs(), root.parental()};
        state.downloads = root.downloads();
        auto *run = new ScreenshotTour(root.window(), commandLine.tourDirectory(), tourSteps(launch, state), &root);
        QObject::connect(run, &ScreenshotTour::finished, &app, [](int code) { QCoreApplication::exit(code); });
        run->start();
    }
    return app.exec();
}
