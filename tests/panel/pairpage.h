#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

/// Fills in and sends the reference panel's pairing page as a user's browser would: assigns
/// the panel's first line to the player ID, sealed with `security`. Returns the HTTP status
/// (0 without an answer); the event loop keeps in-process servers answering meanwhile.
inline int assignLineOnPairPage(QNetworkAccessManager &nam, const QUrl &panel, const QString &playerId,
                                const QString &pairingPassword, const QString &security)
{
    QUrl page = panel;
    page.setPath(QStringLiteral("/pair"));
    QNetworkRequest request(page);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray form = "mac=" + QUrl::toPercentEncoding(playerId) + "&pw=" + QUrl::toPercentEncoding(pairingPassword)
                            + "&security=" + QUrl::toPercentEncoding(security) + "&line=0";
    QNetworkReply *reply = nam.post(request, form);
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->isFinished() ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    reply->deleteLater();
    return status;
}
