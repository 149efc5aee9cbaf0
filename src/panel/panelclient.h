#pragma once

#include "panel/panelprovidersresponse.h"
#include "xtream/xtreamresult.h"

#include <QCoroTask>
#include <QUrl>

#include <optional>

class PanelConfig;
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

    /// `network` is the app's shared session. Both addresses come from `config` as it is now
    /// (the stored setting or `--panel-url`), so one pairing talks to one panel even when the
    /// setting changes while it runs.
    PanelClient(QNetworkAccessManager *network, const PanelConfig &config);

    const QUrl &pairURL() const { return m_pairURL; }
    const QUrl &providersURL() const { return m_providersURL; }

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
    QUrl m_pairURL;
    QUrl m_providersURL;
};
