#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "demo-provider/demorandom.h"

/// One generated programme of a demo channel; times in seconds since 1970 UTC.
struct DemoProgramme
{
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    QString secondTitle; ///< an English title after the German one, sometimes
    QString subTitle;
    QString desc;        ///< may be empty: the guide then carries an empty element
    QString category;
    int season = 0;      ///< with `episode`: an episode number for series
    int episode = 0;
    quint64 serial = 0;  ///< unique per channel and programme
};

/// The endless programme sequence of one channel, gap-free from a start instant;
/// the same channel index and seed always give the same programmes.
class DemoSchedule
{
public:
    /// `genre` is the index of the channel's live category (see DemoCatalogue).
    DemoSchedule(quint32 seed, int channelIndex, int genre, qint64 anchorSecs);

    DemoProgramme next();
    /// The genre names behind the genre index, in the live categories' order.
    static QString genreName(int genre);
    static int genreCount();

    /// Offset of German civil time from UTC at an instant (EU summer-time rule).
    static int berlinOffsetSecs(qint64 utcSecs);
    /// "yyyyMMddHHmmss" of a wall-clock instant given as seconds since 1970.
    static void appendCompactTime(QByteArray &out, qint64 wallSecs);
    /// "yyyy-MM-dd HH:mm:ss" of a wall-clock instant given as seconds since 1970.
    static QByteArray isoTime(qint64 wallSecs);

private:
    DemoRandom m_rng;
    int m_channel;
    int m_genre;
    qint64 m_time;
    quint64 m_serial = 0;
};
