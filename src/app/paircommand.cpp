#include "paircommand.h"
#include "secretfile.h"

#include "compositionroot.h"
#include "panel/panelconfig.h"
#include "platform/apppaths.h"
#include "platform/instancelock.h"
#include "platform/keychainstore.h"
#include "platform/redact.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QNetworkAccessManager>
#include <QTextStream>

namespace {

enum Exit { Stored = 0, Failed = 1, Usage = 2, Busy = 3 };

int fail(int code, const QString &message)
{
    QTextStream(stderr) << message << Qt::endl;
    return code;
}

} // namespace

int runPairCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption pair(QStringLiteral("pair"));
    const QCommandLineOption panelUrl(QStringLiteral("panel-url"), QString(), QStringLiteral("URL"));
    const QCommandLineOption passwordFile(QStringLiteral("security-password-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    parser.addOptions({pair, panelUrl, passwordFile, dataDir});
    if (!parser.parse(arguments))
        return fail(Usage, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(Usage, QStringLiteral("Unerwartetes Argument: %1").arg(parser.positionalArguments().first()));

    QUrl panel;
    if (parser.isSet(panelUrl)) {
        const auto url = PanelConfig::normalized(parser.value(panelUrl));
        if (!url)
            return fail(Usage, QStringLiteral("Ungültige Panel-Adresse (erwartet http:// oder https:// mit Host): %1")
                                   .arg(parser.value(panelUrl)));
        panel = *url;
    }
    std::optional<QString> securityPassword;
    if (parser.isSet(passwordFile)) {
        securityPassword = readSecretLine(parser.value(passwordFile));
        if (!securityPassword)
            return fail(Usage, QStringLiteral("Passwortdatei kann nicht gelesen werden: %1").arg(parser.value(passwordFile)));
    }
    QString dataDirectory;
    if (parser.isSet(dataDir)) {
        dataDirectory = QDir(parser.value(dataDir)).absolutePath();
        AppPaths::setBaseDirectory(dataDirectory);
    }

    // The window must not read or write the stored line meanwhile.
    InstanceLock instance;
    if (!instance.tryLock())
        return fail(Busy, InstanceLock::alreadyRunningText());

    SettingsStore settings;
    KeychainStore keychain(CompositionRoot::keychainService(dataDirectory));
    // Without a keychain neither the device values nor the line would outlive this command.
    if (!keychain.available())
        return fail(Failed, KeychainStore::unavailableText());
    PanelConfig config(settings, panel);
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    AppState app(keychain, settings);
    app.setPanel(&config, &network);

    QTextStream out(stdout);
    if (const QString problem = app.panelIdentityError(); !problem.isEmpty())
        return fail(Failed, problem);
    out << "Player-ID: " << app.panelPlayerId() << Qt::endl;
    out << "Pairing-Passwort: " << app.panelPairingPassword() << Qt::endl;
    out << "Pairing-Link: " << app.panelPairURL().toString(QUrl::FullyEncoded) << Qt::endl;

    QCoro::waitFor(app.pairWithPanel());
    if (app.errorText())
        return fail(Failed, *app.errorText());
    if (!app.hasPendingUnlock())
        return fail(Failed, QStringLiteral("Das Panel hat keine Line geliefert."));
    if (!securityPassword)
        return fail(Usage, QStringLiteral("Das Panel liefert eine verschlüsselte Line, aber die Passwortdatei fehlt "
                                          "(--security-password-file FILE)."));

    const bool stored = QCoro::waitFor(app.unlock(*securityPassword, AppState::AfterUnlock::StoreOnly));
    if (!stored)
        return fail(Failed, app.errorTextValue());
    // The address only: user name and password stay in the keychain.
    out << "Line gespeichert. Server: " << redact(app.creds()->host) << Qt::endl;
    return Stored;
}
