#pragma once

#include "m3uparser.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

/// Fetches and reads the playlist of an M3U line. A network playlist is downloaded into
/// the cache folder first (streamed to disk, never whole in memory) and read from there,
/// so the line still starts with the last good copy when the address does not answer.
/// A local file is read where it lies. The reading runs on a worker.
class M3uLoader : public QObject
{
    Q_OBJECT
public:
    struct Loaded
    {
        std::shared_ptr<const M3uPlaylist> playlist; ///< null when nothing could be read
        qsizetype skipped = 0;
        /// German; set when nothing could be read, or when an older copy stands in.
        QString message;
        bool fromCache = false;
    };

    /// `cacheDirectory` holds the downloaded copy ("playlist.m3u").
    M3uLoader(QNetworkAccessManager *network, QString cacheDirectory, QObject *parent = nullptr);

    /// `address`: an http(s) address or a local file (path or file: URL).
    QCoro::Task<Loaded> load(QString address);
    /// How `address` is read: a local file (relative paths from the working folder) or a URL.
    static QUrl addressUrl(const QString &address);

    static QString unreachableText() { return QStringLiteral("Playlist nicht erreichbar."); }
    static QString unreadableText() { return QStringLiteral("Playlist konnte nicht gelesen werden."); }
    static QString noEntriesText() { return QStringLiteral("Die Playlist enthält keine Sender."); }
    /// "Playlist nicht erreichbar – Stand vom 14.12.2026"
    static QString staleText(const QString &cachePath);

private:
    QCoro::Task<bool> download(QUrl url, QString target);

    QPointer<QNetworkAccessManager> m_network;
    QString m_cacheDirectory;
};
