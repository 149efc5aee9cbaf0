#include "pairingtoursteps.h"

#include "launchoptions.h"
#include "session/appstate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

#include <memory>

namespace {

const QString kView = QStringLiteral("pairingView");
// The security password the tour sets on the panel's page.
const QString kSecurity = QStringLiteral("Orvanta 2024");

AppState *session(const TourContext &c)
{
    return qobject_cast<AppState *>(c.property(kView, "app").value<QObject *>());
}

/// Does what the user does in the browser: sends the panel's pairing page with the line
/// assigned, then lets the app fetch it.
void assignLineThenPair(const TourContext &c, QNetworkAccessManager *network)
{
    QPointer<AppState> app = session(c);
    if (!app)
        return;
    const QUrl page = app->panelPairURL();
    const QUrlQuery query(page);
    QUrl target = page.adjusted(QUrl::RemoveQuery);
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray form = "mac=" + QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("mac"), QUrl::FullyDecoded))
                            + "&pw=" + QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("pw"), QUrl::FullyDecoded))
                            + "&security=" + QUrl::toPercentEncoding(kSecurity) + "&line=0";
    QNetworkReply *reply = network->post(request, form);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, app] {
        reply->deleteLater();
        if (app)
            app->startPairWithPanel();
    });
}

void tryPassword(const TourContext &c, const QString &password)
{
    c.setProperty(QStringLiteral("securityPasswordField"), "text", password);
    c.invoke(kView, "unlock");
}

} // namespace

void appendPairingSteps(QList<TourStep> &steps, const LaunchOptions &launch)
{
    if (!launch.panelURL().isValid())
        return;
    const auto network = std::make_shared<QNetworkAccessManager>();
    // The session outlives the sheet; the last step reads it after the sheet has closed.
    const auto app = std::make_shared<QPointer<AppState>>();
    const auto onSheet = [](const TourContext &c) { return c.isShown(kView); };
    const auto hasLines = [](const TourContext &c) { return c.isShown(QStringLiteral("unlockSection")); };

    steps.append({.name = QStringLiteral("kopplung"),
                  .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("loginView")); },
                  .enter = [](const TourContext &c) {
                      c.setProperty(QStringLiteral("loginView"), "showPairing", true);
                  },
                  .ready = [app](const TourContext &c) {
                      *app = session(c);
                      return c.isShown(kView) && !c.property(QStringLiteral("playerIdValue"), "text").toString().isEmpty();
                  }});
    steps.append({.name = QStringLiteral("kopplung-keine-line"),
                  .applies = onSheet,
                  .enter = [](const TourContext &c) {
                      if (AppState *app = session(c))
                          app->startPairWithPanel();
                  },
                  // A login error from before may still stand: wait for the panel's answer.
                  .ready = [](const TourContext &c) {
                      return c.property(QStringLiteral("pairingErrorLabel"), "text").toString().startsWith(
                          QStringLiteral("Das Panel hat dieser Player-ID noch keine Line zugewiesen."));
                  }});
    steps.append({.name = QStringLiteral("kopplung-passwort"),
                  .applies = onSheet,
                  .enter = [network](const TourContext &c) { assignLineThenPair(c, network.get()); },
                  .ready = hasLines,
                  .timeoutMs = 30000});
    steps.append({.name = QStringLiteral("kopplung-falsches-passwort"),
                  .applies = hasLines,
                  .enter = [](const TourContext &c) { tryPassword(c, kSecurity + QStringLiteral("!")); },
                  .ready = [](const TourContext &c) {
                      return c.property(QStringLiteral("pairingErrorLabel"), "text").toString().startsWith(
                          QStringLiteral("Entschlüsselung fehlgeschlagen."));
                  },
                  .timeoutMs = 30000});
    steps.append({.name = QStringLiteral("kopplung-live"),
                  .applies = hasLines,
                  .enter = [](const TourContext &c) { tryPassword(c, kSecurity); },
                  .ready = [app](const TourContext &c) {
                      return c.isShown(QStringLiteral("tabLive")) && *app && (*app)->streamCount() > 0
                          && !(*app)->isLoading();
                  },
                  .timeoutMs = 30000});
}
