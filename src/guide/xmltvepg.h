#pragma once

#include "epgdata.h"
#include "epgschedule.h"
#include "guidematcher.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>

class QNetworkAccessManager;

/// The programme guide: downloads the provider's XMLTV file, parses it on a worker
/// thread, keeps it in memory by channel ID and by normalised name, and caches both
/// the file ("epg.xml") and the parsed index ("epg.index.json") under the caches folder.
class XmltvEpg : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("XmltvEpg is made by the app")
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// German progress or error line; empty when there is none.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    /// Share of the current download or parse done, 0..1; -1 while it cannot be told.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    /// `network` is the app's shared access manager; without one the guide makes its own.
    explicit XmltvEpg(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~XmltvEpg() override;

    bool isReady() const { return m_isReady; }
    bool isLoading() const { return m_isLoading; }
    QString status() const { return m_status; }
    double progress() const { return m_progress; }

    /// Loads the guide: a fresh cached index, else the cached file, else a download
    /// (always a download when `force`). Returns at once while a load is running.
    QCoro::Task<> ensureLoaded(QString urlString, bool force = false);
    /// ensureLoaded() for QML and callers that do not wait.
    Q_INVOKABLE void load(const QString &urlString, bool force = false);

    /// A channel's programmes by its exact `epg_channel_id`, else by its normalised name.
    QList<EpgProgramme> programmes(const QString &channelId, const QString &channelName = {}) const;
    /// The id of a channel known to have no guide: it gets no programmes, not
    /// even by its name. No XMLTV id holds a control character.
    static QString noGuideId() { return QStringLiteral("\x1f"); }
    /// The same programmes, read in place.
    EpgSchedule schedule(const QString &channelId, const QString &channelName = {}) const;
    /// Deletes the cached file and index and forgets the guide.
    Q_INVOKABLE void clearCache();
    /// The active line changed: stops a running load, forgets the old line's
    /// guide (memory and cached files) and loads `urlString`'s, if any.
    void followLine(const QString &urlString);
    /// Further guide sources after the line's own, in priority order: each is
    /// downloaded into the cache (again after a day), parsed on a worker and merged
    /// behind the own guide, a channel coming from the first source that has it.
    void setExtraSources(const QStringList &urls);
    QStringList extraSources() const { return m_extraSources; }

    /// Where each source of the line stands, the own guide first.
    struct SourceInfo
    {
        enum class State { Waiting, Loading, Ready, Failed };
        QString url;
        bool own = false;
        State state = State::Waiting;
        int channels = 0;
        QDateTime fetched; ///< when the cached copy was fetched; invalid when there is none
    };
    QList<SourceInfo> sources() const;
    /// The address the own guide was last loaded from.
    QString ownSource() const { return m_ownUrl; }

    /// The loaded guide; nullptr before the first load.
    std::shared_ptr<const EpgData> data() const { return m_data; }
    /// The guide's channels with their display names, for matching channels to
    /// them; channels only named by programmes come with their id alone.
    const QList<GuideChannelNames> &guideChannels() const { return m_channels; }
    /// The folder "epg" under the caches folder, created when missing.
    static QString cacheDirectory();
    static QString xmlPath();
    static QString indexPath();
    /// The guide's channels and display names, written beside the index.
    static QString channelsPath();
    /// The cached copy of a further source, named by a digest of its address.
    static QString extraPath(const QString &url);

Q_SIGNALS:
    void isReadyChanged();
    void isLoadingChanged();
    void statusChanged();
    void progressChanged();
    /// The programmes changed (a load finished or the cache was cleared).
    void indexChanged();
    /// The parsed index reached "epg.index.json" (or could not be written).
    void indexFileWritten(bool ok);
    /// A source's state, channel count or age changed.
    void sourcesChanged();

private:
    /// Parses "epg.xml"; `doneStatus` is the status left after success.
    QCoro::Task<> parseCachedFile(std::shared_ptr<bool> alive, QString doneStatus);
    void cancelLoad();
    QCoro::Task<bool> download(const QUrl &url, std::shared_ptr<bool> alive, QString target);
    void publish(std::shared_ptr<const EpgData> data, QList<GuideChannelNames> channels);
    /// Loads the further sources and merges them behind the own guide.
    QCoro::Task<> loadExtras(std::shared_ptr<bool> alive);
    /// m_data and m_channels from the own guide and the further sources read so far.
    void remerge();
    void writeIndexFile(const QDateTime &guideTime);
    void completeIndexWrite();
    void setReady(bool ready);
    void setLoading(bool loading);
    void setStatus(const QString &status);
    void setProgress(double progress);
    void finishLoad(const QString &status);

    QNetworkAccessManager *m_network = nullptr;
    bool m_isReady = false;
    bool m_isLoading = false;
    QString m_status;
    double m_progress = -1;
    std::shared_ptr<const EpgData> m_data; // what is shown: the own guide with the further sources
    QList<GuideChannelNames> m_channels;
    std::shared_ptr<const EpgData> m_own; // the line's own guide, as the index keeps it
    QList<GuideChannelNames> m_ownChannels;
    struct Extra
    {
        QString url;
        std::shared_ptr<const EpgData> data;
        QList<GuideChannelNames> channels;
    };
    QStringList m_extraSources;
    QHash<QString, SourceInfo::State> m_extraStates;
    QString m_ownUrl;
    std::vector<Extra> m_extras;
    quint64 m_extrasRun = 0;
    quint64 m_generation = 0;
    QFutureWatcher<bool> m_indexWriter;
    QString m_indexTemp; // the writer's file while one is pending
    quint64 m_indexGeneration = 0;
    QDateTime m_indexGuideTime;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<qint64>> m_parsedBytes;
    QPointer<QObject> m_reply;
};
