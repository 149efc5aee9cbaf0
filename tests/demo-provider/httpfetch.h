#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

/// One finished (or abandoned) HTTP exchange, as a test sees it.
struct HttpResult
{
    int status = 0; ///< 0: no answer before the time-out
    QByteArray body;
    QUrl finalUrl;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 elapsedMs = 0;
    QHash<QByteArray, QByteArray> headers; ///< lower-case names

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

/// Runs one request on a real socket while the event loop keeps an in-process server
/// answering; gives up after `timeoutMs`.
inline HttpResult httpFetch(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &range = {},
                            const QByteArray &verb = "GET", int timeoutMs = 15000)
{
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = verb == "HEAD" ? nam.head(request)
                          : verb == "GET"  ? nam.get(request)
                                           : nam.sendCustomRequest(request, verb);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    HttpResult result;
    result.elapsedMs = clock.elapsed();
    if (reply->isFinished()) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.finalUrl = reply->url();
        result.error = reply->error();
        for (const auto &pair : reply->rawHeaderPairs())
            result.headers.insert(pair.first.toLower(), pair.second);
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return result;
}
