#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

/// One film, episode or live stream saved for offline viewing, as it is kept
/// in the downloads index ("index.json").
struct DownloadEntry
{
    enum class Kind { Movie, Series, Live };

    QUuid id;
    QString title;
    QString remoteURL;
    /// Name of the file inside the downloads folder.
    QString fileName;
    Kind kind = Kind::Movie;
    /// Expected size; for HLS downloads always 1000 (progress in per mille).
    std::optional<qint64> bytesTotal;
    /// Bytes written so far; for HLS downloads the per-mille progress.
    qint64 bytesReceived = 0;
    bool isFinished = false;
    /// German text of a failed download; none while it runs or once it finished.
    std::optional<QString> errorText;

    static QString kindName(Kind kind);
    /// Reads "movie", "series" or "live"; anything else is none.
    static std::optional<Kind> kindFromName(const QString &name);

    /// The id as the index writes it: upper-case hexadecimal with hyphens.
    QString idText() const;
    /// True while the source is an HLS playlist not yet saved as a file.
    bool isHls() const;

    QJsonObject toJson() const;
    /// Every key but "bytesTotal" and "errorText" is required, with its type.
    static std::optional<DownloadEntry> fromJson(const QJsonObject &object);
    /// Reads a whole index; one entry that does not decode fails it as a whole.
    static std::optional<QList<DownloadEntry>> listFromJson(const QByteArray &json);
    static QByteArray listToJson(const QList<DownloadEntry> &entries);

    /// The fields for screens, with "bytesTotal" and "errorText" null when none.
    QVariantMap toVariantMap() const;

    bool operator==(const DownloadEntry &) const = default;
};
