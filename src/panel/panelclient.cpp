/*
 * Sends the two requests of device pairing and turns each reply into a value, a panel error or a
 * transport error. Both calls build their own request data and go through one shared coroutine,
 * which settles timeouts, HTTP status and network faults before either looks at the body. The pair
 * call yields the token that the provider call then needs; the caller carries it from one to the
 * other.
 */
#include "panelclient.h"

#include "panel/panelconfig.h"

#include "platform/logging.h"
#include "platform/redact.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

QString PanelClient::unreadableDataText()
{
    return QStringLiteral("Die Daten konnten nicht gelesen werden, da sie nicht das korrekte Format haben.");
}

QString PanelClient::missingTokenText()
{
    return QStringLiteral("Das Panel hat kein Token geliefert. Pairing-Passwort prüfen.");
}

// The addresses are copied out of config here, so config is not needed afterwards.
PanelClient::PanelClient(QNetworkAccessManager *network, const PanelConfig &config)
    : m_network(network)
    , m_pairURL(config.pairURL())
    , m_providersURL(config.providersURL())
{
}

// For example, the password "a+b&c" becomes "a%2Bb%26c", while the colons of an id such as "00:1A"
// stay.
QByteArray PanelClient::pairBody(const QString &playerId, const QString &pairingPassword)
{
    // "+" and "&" are escaped (a form reads "+" as a blank); ":" may stay as it is.
    return "mac=" + QUrl::toPercentEncoding(playerId, ":") + "&password="
           + QUrl::toPercentEncoding(pairingPassword, ":");
}

// Parameters are taken by value because the coroutine is suspended during the transfer and
// references to a caller's temporaries could dangle.
QCoro::Task<XtreamResult<QByteArray>> PanelClient::send(QUrl url, QByteArray method, QByteArray body,
                                                        QByteArray contentType, QByteArray authorization)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // The reply belongs to the network manager and may be destroyed while this coroutine waits;
    // the QPointer then turns null.
    QPointer<QNetworkReply> reply = method == "POST" ? m_network->post(request, body) : m_network->get(request);
    auto dropReply = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    // A reply that is already finished will not signal again, so it is not awaited.
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return TransportError{};

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before error(), since Qt also reports statuses such as 404 as network errors and the
    // number would be lost. Other 2xx codes count as failures too.
    if (status.isValid() && status.toInt() != 200)
        co_return XtreamError::http(status.toInt());
    // A "200" line followed by a time-out, a reset or a cut-off body is a
    // network fault, not an answer: its partial body must not read as one.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        co_return TransportError{QNetworkReply::TimeoutError,
                                 QCoreApplication::translate("QAbstractSocket", "Socket operation timed out")};
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcPanel) << "panel transfer failed:" << reply->error();
        co_return TransportError{reply->error(), redact(reply->errorString())};
    }
    // Only an error-free reply gets this far, and a status that is present must be 200.
    if (status.isValid())
        co_return reply->readAll();
    // An answer without an HTTP status came from something that is no web server.
    co_return XtreamError::badURL();
}

QCoro::Task<XtreamResult<QString>> PanelClient::pair(QString playerId, QString pairingPassword)
{
    // send() uses m_network unchecked, so both callers test it first.
    if (!m_pairURL.isValid() || !m_network)
        co_return XtreamError::badURL();
    const QByteArray body = pairBody(playerId, pairingPassword);
    // Built before the await: g++ 12 mishandles temporaries made inside a co_await expression.
    const QByteArray method("POST");
    const QByteArray form("application/x-www-form-urlencoded");
    const QByteArray noAuthorization;
    auto answer = co_await send(m_pairURL, method, body, form, noAuthorization);
    if (!answer)
        co_return answer.failure<QString>();
    // Malformed JSON, a body that is no object and a missing token all end as an undefined value
    // here, so one isString() test covers them.
    const QJsonValue token = QJsonDocument::fromJson(answer.value()).object().value(QLatin1String("token"));
    if (!token.isString())
        co_return XtreamError::api(missingTokenText());
    co_return token.toString();
}

QCoro::Task<XtreamResult<PanelProvidersResponse>> PanelClient::providers(QString token)
{
    if (!m_providersURL.isValid() || !m_network)
        co_return XtreamError::badURL();
    const QByteArray method("GET");
    const QByteArray none;
    const QByteArray bearer = "Bearer " + token.toUtf8();
    auto answer = co_await send(m_providersURL, method, none, none, bearer);
    if (!answer)
        co_return answer.failure<PanelProvidersResponse>();
    auto decoded = PanelProvidersResponse::fromJson(answer.value());
    // The transfer itself succeeded at this point; only the content was unreadable.
    if (!decoded)
        co_return TransportError{QNetworkReply::UnknownContentError, unreadableDataText()};
    co_return std::move(*decoded);
}
