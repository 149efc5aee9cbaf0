#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace PanelLookup {

/// The id with blanks and tabs taken off both ends (line breaks stay); none when empty.
std::optional<QString> trimmedId(const std::optional<QString> &id);

/// GETs `url` on the shared session; the body of a 200 answer, or none for a
/// transport error or any other status.
QCoro::Task<std::optional<QByteArray>> fetch(QNetworkAccessManager *network, QUrl url, int timeoutMs);

/// One service's memory for the run: answers by id, and ids that failed.
/// A failure is final until the app restarts or the panel address changes,
/// so each id is asked at most once per panel.
template<typename Record>
struct Memory
{
    QHash<QString, Record> cache;
    QSet<QString> failed;
    /// Counts forget() calls, so an answer from the panel asked before is not kept.
    quint64 generation = 0;

    void forget()
    {
        cache.clear();
        failed.clear();
        ++generation;
    }
};

/// The shared lookup: cached answer, remembered failure, else one request.
/// `owner` holds `memory`; nothing is written when it is gone by the answer.
template<typename Record>
QCoro::Task<std::optional<Record>> lookUp(QPointer<QObject> owner, Memory<Record> *memory, QNetworkAccessManager *network,
                                          QString id, std::optional<QUrl> url, int timeoutMs,
                                          std::optional<Record> (*decode)(const QByteArray &))
{
    if (const auto it = memory->cache.constFind(id); it != memory->cache.cend())
        co_return *it;
    if (memory->failed.contains(id) || !url)
        co_return std::nullopt;
    const quint64 generation = memory->generation;
    const std::optional<QByteArray> body = co_await fetch(network, *url, timeoutMs);
    if (!owner)
        co_return std::nullopt;
    std::optional<Record> record = body ? decode(*body) : std::nullopt;
    if (memory->generation != generation)
        co_return record;
    if (!record) {
        memory->failed.insert(id);
        co_return std::nullopt;
    }
    memory->cache.insert(id, *record);
    co_return record;
}

} // namespace PanelLookup
