#pragma once

#include "epgdata.h"
#include "epgschedule.h"
#include "guidematcher.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <list>
#include <memory>
#include <vector>

class QNetworkAccessManager;

/// The programme guide: downloads the line's XMLTV file and its further sources, parses
/// each on a worker thread, keeps them in memory by channel ID and by normalised name, and
/// caches for each source its file, its parsed index and its channels' names under the
/// caches folder ("epg.xml", "epg.index.json", "epg.channels.json" for the line's own).
class XmltvEpg : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("XmltvEpg is made by the app")
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    /// The line's own guide is loading; the further sources say where they stand in sources().
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// German progress or error line of the line's own guide; empty when there is none.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    /// Share of the own guide's download or parse done, 0..1; -1 while it cannot be told.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    /// `network` is the app's shared access manager; without one the guide makes its own.
    explicit XmltvEpg(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~XmltvEpg() override;

    bool isReady() const { return m_isReady; }
    bool isLoading() const { return m_isLoading; }
    QString status() const { return m_status; }
    double progress() const { return m_progress; }

    /// Loads the own guide: a fresh cached index, else the cached file, else a download
    /// (always a download when `force`), then the further sources. Returns at once while
    /// the own guide is loading.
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
    /// Stops every download and parse of the line's sources, deletes their cached
    /// files and forgets the guide.
    Q_INVOKABLE void clearCache();
    /// The active line changed: stops every running load, forgets the old line's
    /// guide (memory and cached files) and loads `urlString`'s, if any.
    void followLine(const QString &urlString);
    /// Further guide sources after the line's own, in priority order: each is loaded,
    /// cached and refreshed after a day as the own guide is, and merged behind it, a
    /// channel coming from the first source that has it.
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
    /// A further source's parsed index and its channels' names, beside its copy.
    static QString extraIndexPath(const QString &url);
    static QString extraChannelsPath(const QString &url);

Q_SIGNALS:
    void isReadyChanged();
    void isLoadingChanged();
    void statusChanged();
    void progressChanged();
    /// The programmes changed (a load finished or the cache was cleared).
    void indexChanged();
    /// The parsed index of the source at `url` reached its file ("epg.index.json" for
    /// the own guide), or could not be written.
    void indexFileWritten(bool ok, const QString &url);
    /// A source's state, channel count or age changed.
    void sourcesChanged();

private:
    struct Source;
    struct LoadEnd;
    struct IndexWrite;

    std::shared_ptr<Source> makeSource(const QString &url, bool own) const;
    /// One source's load, the same for the own guide and the further ones; only the
    /// own guide's reports its steps in status and progress.
    QCoro::Task<LoadEnd> loadSource(std::shared_ptr<Source> source, std::shared_ptr<bool> alive, bool force);
    QCoro::Task<bool> download(std::shared_ptr<Source> source, std::shared_ptr<bool> alive, QUrl url);
    /// Takes what a load brought into the source; true when it brought a guide to merge.
    bool settle(const std::shared_ptr<Source> &source, LoadEnd &end);
    /// Starts the further sources that have nothing current.
    void loadExtras();
    QCoro::Task<> loadExtra(std::shared_ptr<Source> source);
    /// Ends the source's running load where it stands; nothing of it lands afterwards.
    void stop(std::shared_ptr<Source> source);
    /// stop(), and what the source still has on its way to the cache is dropped too.
    void drop(std::shared_ptr<Source> source);
    /// The guides that serve, in priority order.
    std::vector<const EpgData *> servingOrder() const;
    /// m_data and m_channels anew from the own guide and the further sources read so far;
    /// done when they are published or a later merge overtook this one.
    QCoro::Task<> remerge();
    void setMerged(std::shared_ptr<const EpgData> data, QList<GuideChannelNames> channels);
    void writeIndexFile(const std::shared_ptr<Source> &source);
    void completeIndexWrite(quint64 id);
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
    QString m_ownUrl;
    std::shared_ptr<Source> m_own;
    QStringList m_extraSources;
    std::vector<std::shared_ptr<Source>> m_extras; // in m_extraSources' order
    quint64 m_mergeGeneration = 0;
    quint64 m_publishedMerge = 0; // the merge generation m_data comes from
    std::list<IndexWrite> m_indexWrites;
    quint64 m_lastWrite = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // false once this is gone
};
