#pragma once

#include "panel/panelprovidersresponse.h"
#include "xtream/xtreamresult.h"

#include <QCoroTask>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

/// The two panel calls of the pairing flow: pair the device for a bearer token, then fetch the
/// device's (encrypted) lines with it. Holds no state; the token is the caller's to drop.
class PanelClient
{
public:
    static constexpr int kTimeoutMs = 60'000;
    /// The platform's message for an answer that is not in the expected format.
    static QString unreadableDataText();
    static QString missingTokenText();

    /// `network` is the app's shared session; `baseURL` the panel's scheme and host.
    PanelClient(QNetworkAccessManager *network, const QUrl &baseURL);

    const QUrl &baseURL() const { return m_base; }

    /// `base` with a path appended ("api/v1/pair"); absent unless base is an http(s) address
    /// with a host.
    static std::optional<QUrl> endpoint(const QUrl &base, const QString &path);
    /// The form body "mac=…&password=…": query-style encoding that keeps the colons.
    static QByteArray pairBody(const QString &playerId, const QString &pairingPassword);

    QCoro::Task<XtreamResult<QString>> pair(QString playerId, QString pairingPassword);
    /// A body that does not decode is the platform's data-format failure (carried as a
    /// `TransportError`), not a panel error.
    QCoro::Task<XtreamResult<PanelProvidersResponse>> providers(QString token);

private:
    QCoro::Task<XtreamResult<QByteArray>> send(QUrl url, QByteArray method, QByteArray body, QByteArray contentType,
                                               QByteArray authorization);

    QNetworkAccessManager *m_network;
    QUrl m_base;
};
