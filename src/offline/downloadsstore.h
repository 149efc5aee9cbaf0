#pragma once

#include "offline/downloadentry.h"
#include "platform/retrypolicy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class RemuxJob;
class RetryTimer;

/// Free and total bytes of the volume holding the app's data, and the bytes
/// taken by the items directly inside the downloads folder.
struct SpeicherInfo
{
    qint64 frei = 0;
    qint64 gesamt = 0;
    qint64 downloadsBelegt = 0;
};

/// Downloads films and episodes into "<data>/Downloads" and keeps the list of
/// downloads in "index.json" there. Plain files stream to "<name>.part" and
/// get their name only once complete; HLS playlists are copied without
/// transcoding into one MPEG-TS file. Lives on the main thread.
class DownloadsStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DownloadsStore is created by the app")
    /// Every entry in enqueue order, as maps with the entry's fields plus
    /// "fileExists" (the finished file is in the folder), "localUrl" and
    /// "progress" (0…1). Progress is published a few times a second.
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    /// Entries whose file is in the downloads folder.
    Q_PROPERTY(int finishedCount READ finishedCount NOTIFY itemsChanged)
    /// At least one entry failed and has no file: "Fehlgeschlagene löschen" applies.
    Q_PROPERTY(bool hatFehlgeschlagene READ hatFehlgeschlagene NOTIFY itemsChanged)
    Q_PROPERTY(QString downloadsDirectory READ downloadsDirectory CONSTANT)
    /// German note for the user when the stored list could not be read at
    /// start (it is kept as "index.unlesbar.json"); empty otherwise.
    Q_PROPERTY(QString hinweis READ hinweis CONSTANT)

public:
    /// HLS downloads pick the lowest variant at or above this rate (bits per second).
    static constexpr qint64 kMinimumBitrate = 1'500'000;

    /// Works in AppPaths::dataDirectory() + "/Downloads".
    explicit DownloadsStore(QObject *parent = nullptr);
    /// Works in `directory` (tests).
    explicit DownloadsStore(const QString &directory, QObject *parent = nullptr);
    /// Running transfers end with the store; their entries read as interrupted
    /// at the next start and can be retried.
    ~DownloadsStore() override;

    static QString interruptedText() { return QStringLiteral("Download unterbrochen."); }
    static QString hlsStartText() { return QStringLiteral("HLS-Download konnte nicht gestartet werden."); }

    const QList<DownloadEntry> &entries() const { return m_items; }
    std::optional<DownloadEntry> entry(const QString &id) const;
    QVariantList items() const;
    int count() const { return int(m_items.size()); }
    int finishedCount() const;
    bool hatFehlgeschlagene() const;
    QString downloadsDirectory() const { return m_directory; }
    QString hinweis() const { return m_hinweis; }

    /// Adds an entry and starts its transfer; returns its id. An address that
    /// is not http(s) adds nothing and returns an empty text. `kind` is
    /// "movie", "series" or "live".
    Q_INVOKABLE QString enqueue(const QString &title, const QString &remoteURL, const QString &kind = QStringLiteral("movie"));
    QString enqueue(const QString &title, const QString &remoteURL, DownloadEntry::Kind kind);
    /// Stops a running transfer, deletes the entry's file (or partial file) and the entry.
    Q_INVOKABLE void remove(const QString &id);
    /// Removes every failed entry without a file.
    Q_INVOKABLE void removeFailed();
    /// Starts a failed entry again; a plain file continues where it stopped
    /// when the server allows it.
    Q_INVOKABLE void retry(const QString &id);

    Q_INVOKABLE QString localPath(const QString &id) const;
    Q_INVOKABLE QUrl localUrl(const QString &id) const;
    Q_INVOKABLE bool fileExists(const QString &id) const;
    /// Size of the entry's file, or -1 when there is none.
    Q_INVOKABLE qint64 dateiGroesse(const QString &id) const;

    SpeicherInfo speicherInfo() const;
    /// speicherInfo() for screens: "frei", "gesamt", "downloadsBelegt".
    Q_INVOKABLE QVariantMap speicher() const;
    /// Decimal byte-count text, "1,5 MB".
    Q_INVOKABLE static QString byteText(qint64 bytes);

    /// Replaces the query of the downloads volume's free and total bytes
    /// (tests, and the screenshot tour's low-storage state).
    void setStorageProbe(std::function<std::pair<qint64, qint64>()> probe) { m_storageProbe = std::move(probe); }
    /// How a broken transfer is retried before "Download unterbrochen." (tests shorten the waits).
    void setRetryLimits(const RetryPolicy::Limits &limits) { m_retryLimits = limits; }
    /// Whether the entry's transfer broke and waits for its next try.
    bool waitsForRetry(const QString &id) const;

signals:
    void itemsChanged();
    /// An entry finished or failed; `id` is its id text.
    void entryDone(const QString &id);

private:
    struct PlainTransfer;
    int indexOf(const QString &id) const;
    int indexOf(const QUuid &id) const;
    DownloadEntry *find(const QUuid &id);
    void loadIndex();
    void refreshFinishedFlags();
    void saveIndex();
    void publishNow();
    void progressChanged();
    QString uniqueFileName(const QString &candidate) const;
    QString pathOf(const QString &fileName) const;
    void start(DownloadEntry &entry, bool resume);
    void startFile(DownloadEntry &entry, bool resume);
    void startHls(DownloadEntry &entry);
    void plainDataArrived(PlainTransfer *transfer);
    bool plainBegin(PlainTransfer *transfer);
    void plainFinished(PlainTransfer *transfer);
    void hlsFinished(RemuxJob *job);
    void fail(QUuid id, const QString &text);
    /// Fails the entry of a transfer that our side ends; its own report is then only cleanup.
    void dropAndFail(PlainTransfer *t, const QString &text);
    void stopTransfer(const QUuid &id);
    /// A transfer broke for a network reason: tries again later, or fails for good.
    void retryLater(const QUuid &id);
    void dropRetry(const QUuid &id);
    std::pair<qint64, qint64> storage() const;

    QString m_directory;
    QString m_hinweis;
    QList<DownloadEntry> m_items;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QHash<QUuid, PlainTransfer *> m_plain;
    QHash<QUuid, RemuxJob *> m_hls;
    QHash<QUuid, RetryTimer *> m_retries;
    /// Bytes the entry had reached when its transfer last broke; only bytes past
    /// it count as progress that earns fresh tries.
    QHash<QUuid, qint64> m_retryMark;
    RetryPolicy::Limits m_retryLimits = RetryPolicy::downloads();
    /// Progress is written and published at this pace, state changes at once.
    QTimer m_progressTimer;
    std::function<std::pair<qint64, qint64>()> m_storageProbe;
    mutable std::optional<QVariantList> m_itemsCache;
};
