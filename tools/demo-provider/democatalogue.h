#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

class QIODevice;
class XmltvGenerator;

/// Sizes, seed and time base of a DemoCatalogue.
struct DemoCatalogueOptions
{
    quint32 seed = 1;
    int channels = 300;
    int films = 500;
    int series = 100;
    int epgDays = 3;
    /// Sentences in each series' plot in the list answer; large providers send whole
    /// paragraphs, which is most of their 30 MB series list.
    int seriesPlotSentences = 1;
    /// Base of logo and cover addresses, e.g. the server's base URL.
    QString assetBase = QStringLiteral("http://127.0.0.1:8080");
    /// First instant of the guide; invalid: 06:00 UTC, `epgPastDays` days before today.
    QDateTime epgStart;
    /// Days of guide before today when `epgStart` is invalid; the archive replays them.
    int epgPastDays = 1;
    /// The panel's own zone (IANA id): its login clock, the short guide's texts and how it
    /// reads a timeshift start. Empty or unknown: German civil time.
    QString panelTimezone = QStringLiteral("Europe/Berlin");
};

/// The demo provider's data: every answer of the player API and the XMLTV guide,
/// generated on demand and deterministic from the seed. Usable without a server
/// (benchmarks write the documents straight to files).
class DemoCatalogue
{
public:
    using Options = DemoCatalogueOptions;

    /// How a channel's `epg_channel_id` is sent and whether the guide knows it.
    enum class EpgQuirk {
        Normal,    ///< the id the guide uses
        NullText,  ///< the text "NULL"; the guide names the channel after its name
        Missing,   ///< no key; the guide names the channel after its name
        JsonNull,  ///< null; the guide names the channel after its name
        Empty,     ///< ""; the guide names the channel after its name
        WrongCase, ///< upper-cased id; the guide names the channel after its name
        NoGuide,   ///< "" and no programmes at all
    };

    /// One live channel as generated; what the API sends is derived from it.
    struct Channel
    {
        int index = 0;
        qint64 streamId = 0;
        QString name;          ///< empty when the API leaves the name out
        int genre = -1;        ///< index of its live category; -1: no category
        EpgQuirk epg = EpgQuirk::Normal;
        QString epgId;         ///< the id sent for Normal and WrongCase
        QString xmltvId;       ///< the guide's channel id; empty without a guide
        QString displayName;
        int timeFormat = 0;    ///< 0: local "+0100"/"+0200", 1: UTC without offset, 2: "+01:00" form, 3: "+0000"
    };

    explicit DemoCatalogue(const Options &o = {});

    const Options &options() const { return m_options; }
    void setAssetBase(const QString &base) { m_options.assetBase = base; }

    QByteArray liveCategoriesJson() const;
    QByteArray liveStreamsJson(const QString &categoryId = {}) const;
    QByteArray vodCategoriesJson() const;
    QByteArray vodStreamsJson(const QString &categoryId = {}) const;
    QByteArray seriesCategoriesJson() const;
    QByteArray seriesJson(const QString &categoryId = {}) const;
    /// Answer of get_series_info; an unknown id gives PHP's empty arrays.
    QByteArray seriesInfoJson(qint64 seriesId) const;
    /// Answer of get_vod_info; an unknown id gives PHP's empty arrays.
    QByteArray vodInfoJson(qint64 vodId) const;
    /// Answer of get_short_epg: up to `limit` programmes from the one running at `now`,
    /// titles and descriptions in Base64.
    QByteArray shortEpgJson(qint64 streamId, int limit, const QDateTime &now) const;
    /// Answer of get_simple_data_table: the channel's whole schedule in the guide's span, from
    /// the panel's own guide (also for channels the XMLTV guide leaves out), each entry with
    /// `has_archive` and `now_playing`.
    QByteArray simpleDataTableJson(qint64 streamId, const QDateTime &now) const;

    /// Days of archive of a channel (0: none). Every ninth channel keeps an archive, of
    /// three or two days.
    static int archiveDays(int channelIndex);
    /// Offset of the panel's wall clock from UTC at an instant.
    int panelOffsetSecs(qint64 utcSecs) const;

    /// Writes the whole XMLTV guide piece by piece; never holds it in memory.
    void writeXmltv(QIODevice *out) const;
    /// Pull-style access to the same document, for serving it in chunks.
    XmltvGenerator xmltv() const;

    /// The live channels as an M3U playlist (what `get.php?type=m3u_plus` answers), as
    /// real ones are: tvg-ids right, differently written, wrong or missing, decorated
    /// titles, the guide addresses in the header, catch-up (`append`, `?utc=…&lutc=…`) on the
    /// channels with an archive. `base` is the server's address.
    QByteArray m3uPlaylist(const QString &base, const QString &user, const QString &password) const;
    /// The title the playlist gives channel `index`: its name, mostly decorated with a country prefix.
    QString playlistTitle(int index) const;
    /// The playlist names this channel by a title with a typing slip.
    static bool hasSlippedTitle(int index);
    /// The user agent and referrer the playlist's second channel must be opened with.
    static QByteArray guardedUserAgent() { return "OrvantaDemo/1.0 (Playlist)"; }
    static QByteArray guardedReferrer() { return "http://demo.orvanta.invalid/"; }
    /// A second guide under ids of its own, for the channels the provider's guide lacks.
    QByteArray secondXmltv() const;

    Channel channel(int index) const;
    /// -1 when no channel has this stream id.
    int channelIndex(qint64 streamId) const;
    qint64 filmId(int index) const { return 200001 + index; }
    qint64 seriesId(int index) const { return 3001 + index; }
    bool hasFilm(qint64 streamId) const;
    /// Episode ids are texts, as providers send them.
    bool hasEpisode(const QString &episodeId) const;
    /// The one film with two audio tracks and a subtitle track.
    qint64 multiTrackFilmId() const { return filmId(0); }
    /// How an episode's last 25 s look: episode 2 of every season ends in
    /// scrolling names, episode 3 also fades to black in the middle, the others
    /// end in a dark still picture.
    enum class EpisodeEnd { DarkStill, Scroll, MidFade };
    static EpisodeEnd episodeEnd(const QString &episodeId);
    /// The id of episode `episode` of season `season` of series `index`.
    QString episodeId(int index, int season, int episode) const
    {
        return QString::number(900000 + index * 100 + season * 20 + episode);
    }
    /// A series that the provider answers with `"episodes": []`, or -1 for none.
    qint64 emptySeriesId() const;
    /// Guide time span in seconds since 1970 UTC.
    qint64 epgStartSecs() const { return m_epgStart; }
    qint64 epgEndSecs() const { return m_epgStart + qint64(m_options.epgDays) * 86400; }

private:
    struct SeriesShape;
    SeriesShape seriesShape(int index) const;

    Options m_options;
    qint64 m_epgStart = 0;
};
