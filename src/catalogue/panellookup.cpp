/*
 * Trims ids and makes the GET request that lookUp() awaits before decoding the body.
 */
#include "panellookup.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace PanelLookup {

std::optional<QString> trimmedId(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    // Narrows the range from both ends: " tt1 " ends with from 1 and to 4, giving "tt1".
    qsizetype from = 0, to = id->size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(id->at(from)))
        ++from;
    while (to > from && blank(id->at(to - 1)))
        --to;
    if (from == to)
        return std::nullopt;
    return id->mid(from, to - from);
}

QCoro::Task<std::optional<QByteArray>> fetch(QNetworkAccessManager *network, QUrl url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Held weakly because the reply can be destroyed while the coroutine is suspended.
    QPointer<QNetworkReply> reply = network->get(request);
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return std::nullopt;
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}

} // namespace PanelLookup
