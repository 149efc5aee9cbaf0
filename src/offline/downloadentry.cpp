#include "downloadentry.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {
const QString kHlsExtension = QStringLiteral(".m3u8");

// A byte count as the index holds it: a JSON number, so a double. One that no
// qint64 holds (1e300, NaN from a hand-edited file) is a damaged entry, not a
// count to convert.
std::optional<qint64> byteCount(const QJsonValue &v)
{
    const double d = v.toDouble();
    if (!std::isfinite(d) || d <= -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}
}

QString DownloadEntry::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Movie:
        return QStringLiteral("movie");
    case Kind::Series:
        return QStringLiteral("series");
    case Kind::Live:
        return QStringLiteral("live");
    }
    return QStringLiteral("movie");
}

std::optional<DownloadEntry::Kind> DownloadEntry::kindFromName(const QString &name)
{
    if (name == u"movie")
        return Kind::Movie;
    if (name == u"series")
        return Kind::Series;
    if (name == u"live")
        return Kind::Live;
    return std::nullopt;
}

QString DownloadEntry::idText() const
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool DownloadEntry::isHls() const
{
    return fileName.endsWith(kHlsExtension, Qt::CaseInsensitive);
}

QJsonObject DownloadEntry::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), idText()},
        {QStringLiteral("title"), title},
        {QStringLiteral("remoteURL"), remoteURL},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("kind"), kindName(kind)},
        {QStringLiteral("bytesReceived"), double(bytesReceived)},
        {QStringLiteral("isFinished"), isFinished},
    };
    if (bytesTotal)
        o.insert(QStringLiteral("bytesTotal"), double(*bytesTotal));
    if (errorText)
        o.insert(QStringLiteral("errorText"), *errorText);
    return o;
}

std::optional<DownloadEntry> DownloadEntry::fromJson(const QJsonObject &o)
{
    const QJsonValue id = o.value(QStringLiteral("id")), title = o.value(QStringLiteral("title")),
                     remote = o.value(QStringLiteral("remoteURL")), file = o.value(QStringLiteral("fileName")),
                     kind = o.value(QStringLiteral("kind")), received = o.value(QStringLiteral("bytesReceived")),
                     finished = o.value(QStringLiteral("isFinished")), total = o.value(QStringLiteral("bytesTotal")),
                     error = o.value(QStringLiteral("errorText"));
    if (!id.isString() || !title.isString() || !remote.isString() || !file.isString() || !kind.isString()
        || !received.isDouble() || !finished.isBool())
        return std::nullopt;
    DownloadEntry e;
    e.id = QUuid::fromString(id.toString());
    const std::optional<Kind> k = kindFromName(kind.toString());
    if (e.id.isNull() || !k)
        return std::nullopt;
    e.title = title.toString();
    e.remoteURL = remote.toString();
    e.fileName = file.toString();
    // The store joins this name to its folder and deletes under it: a name that
    // leaves the folder (or names the folder itself) is damage, not an entry.
    if (e.fileName.isEmpty() || e.fileName == QLatin1String(".") || e.fileName == QLatin1String("..")
        || e.fileName.contains(QLatin1Char('/')) || e.fileName.contains(QChar(0)))
        return std::nullopt;
    e.kind = *k;
    const std::optional<qint64> receivedCount = byteCount(received);
    if (!receivedCount)
        return std::nullopt;
    e.bytesReceived = *receivedCount;
    e.isFinished = finished.toBool();
    if (total.isDouble()) {
        e.bytesTotal = byteCount(total);
        if (!e.bytesTotal)
            return std::nullopt;
    } else if (!total.isUndefined() && !total.isNull()) {
        return std::nullopt;
    }
    if (error.isString())
        e.errorText = error.toString();
    else if (!error.isUndefined() && !error.isNull())
        return std::nullopt;
    return e;
}

std::optional<QList<DownloadEntry>> DownloadEntry::listFromJson(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<DownloadEntry> list;
    const QJsonArray array = doc.array();
    list.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return std::nullopt;
        std::optional<DownloadEntry> e = fromJson(v.toObject());
        if (!e)
            return std::nullopt;
        list.append(std::move(*e));
    }
    return list;
}

QByteArray DownloadEntry::listToJson(const QList<DownloadEntry> &entries)
{
    QJsonArray array;
    for (const DownloadEntry &e : entries)
        array.append(e.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QVariantMap DownloadEntry::toVariantMap() const
{
    return {
        {QStringLiteral("id"), idText()},
        {QStringLiteral("title"), title},
        {QStringLiteral("remoteURL"), remoteURL},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("kind"), kindName(kind)},
        {QStringLiteral("bytesTotal"), bytesTotal ? QVariant(*bytesTotal) : QVariant()},
        {QStringLiteral("bytesReceived"), bytesReceived},
        {QStringLiteral("isFinished"), isFinished},
        {QStringLiteral("errorText"), errorText ? QVariant(*errorText) : QVariant()},
    };
}
