// Unlocking a panel line with the default 310,000 PBKDF2 rounds. Bars: the main thread is
// never blocked longer than 50 ms while the key is derived (it runs on a pool thread), and our
// derivation takes at most 1.1x the time of `openssl kdf` with the same parameters.
#include "../tests/panel/pairpage.h"

#include "demo-provider/demoprovider.h"
#include "panel/panelconfig.h"
#include "panel/panelidentity.h"
#include "panel/referencepanel.h"
#include "panel/seccrypto.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int kRuns = 5;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

/// Longest main-thread gap (ms) while the session derives the key of an unlock, and how long
/// the derivation took.
std::pair<double, double> unlockGap()
{
    DemoProvider demo;
    demo.listen(0);
    ReferencePanel::Options options;
    options.providerURL = demo.baseUrl();
    ReferencePanel panel(options);
    panel.listen(0);
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    KeychainStore keychain(QStringLiteral("bench.pairing"));
    PanelConfig config(settings, panel.baseUrl());
    AppState app(keychain, settings);
    app.setPanel(&config);
    QNetworkAccessManager nam;
    assignLineOnPairPage(nam, panel.baseUrl(), app.panelPlayerId(), app.panelPairingPassword(), QStringLiteral("Bench 1"));
    QCoro::waitFor(app.pairWithPanel());
    if (!app.hasPendingUnlock()) {
        std::fprintf(stderr, "pairing failed: %s\n", qPrintable(app.errorTextValue()));
        std::exit(1);
    }

    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    // Measured while the derivation runs; storing the line afterwards is a keychain call.
    QElapsedTimer total;
    double took = 0;
    QObject::connect(&app, &AppState::isUnlockingChanged, [&] {
        if (!app.isUnlocking()) {
            ticker.stop();
            took = total.nsecsElapsed() / 1e6;
        }
    });
    total.start();
    sinceTick.start();
    ticker.start();
    const bool ok = QCoro::waitFor(app.unlock(QStringLiteral("Bench 1"), AppState::AfterUnlock::StoreOnly));
    if (!ok) {
        std::fprintf(stderr, "unlock failed: %s\n", qPrintable(app.errorTextValue()));
        std::exit(1);
    }
    keychain.remove(PanelIdentity::playerIdKey());
    keychain.remove(PanelIdentity::pairingPasswordKey());
    keychain.remove(PanelIdentity::sourceKey());
    keychain.remove(QStringLiteral("xtream.creds.v1"));
    return {longest, took};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString salt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");
    const QString password = QStringLiteral("Sommer2024!");
    const qint64 rounds = SecCrypto::kDefaultIterations;

    // Ours and the openssl command, interleaved so that both see the same machine load. Each
    // is taken in CPU time: the command's own (child) CPU time leaves out the process start.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        std::fprintf(stderr, "openssl command not found\n");
        return 1;
    }
    const QStringList kdfArgs{QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"),
                              QStringLiteral("-kdfopt"), QStringLiteral("digest:SHA256"),
                              QStringLiteral("-kdfopt"), QStringLiteral("pass:") + password,
                              QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(QByteArray::fromBase64(salt.toLatin1()).toHex()),
                              QStringLiteral("-kdfopt"), QStringLiteral("iter:%1").arg(rounds), QStringLiteral("PBKDF2")};
    // The command's CPU time as a child process; its start-up (taken with one round) is
    // subtracted so that both sides count the derivation only.
    auto runKdf = [&](qint64 n, QByteArray *key) {
        QStringList args = kdfArgs;
        args[args.size() - 2] = QStringLiteral("iter:%1").arg(n);
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        QProcess kdf;
        kdf.start(openssl, args);
        kdf.waitForFinished(60000);
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        auto secs = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
        if (key)
            *key = kdf.readAllStandardOutput().trimmed().replace(":", "");
        return (secs(after.ru_utime) + secs(after.ru_stime) - secs(before.ru_utime) - secs(before.ru_stime)) * 1000;
    };
    QList<double> ours, theirs, startUp;
    QByteArray ourKey, theirKey;
    for (int i = 0; i < kRuns; ++i) {
        const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto key = SecCrypto::deriveKey(password, salt, rounds);
        ours.append((cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) * 1000);
        ourKey = std::get<SecCrypto::Key>(key).toByteArray().toHex().toUpper();
        theirs.append(runKdf(rounds, &theirKey));
        startUp.append(runKdf(1, nullptr));
    }
    if (ourKey != theirKey) {
        std::fprintf(stderr, "keys differ: %s vs %s\n", ourKey.constData(), theirKey.constData());
        return 1;
    }
    const double command = median(theirs) - median(startUp);
    const double ratio = median(ours) / command;
    std::printf("PBKDF2-HMAC-SHA256, %lld rounds, median of %d (CPU): ours %.1f ms, openssl kdf %.1f ms "
                "(%.1f ms start-up subtracted) = %.2fx (bar <= 1.1x)\n",
                rounds, kRuns, median(ours), command, median(startUp), ratio);

    const auto [gap, took] = unlockGap();
    std::printf("Longest main-thread gap while the unlock derives its key (default rounds): %.1f ms over %.0f ms (bar <= 50 ms)\n",
                gap, took);
    return ratio <= 1.1 && gap <= 50 ? 0 : 1;
}
