#include "m3ucatchup.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

enum class Mode { None, Default, Append, Shift, Flussonic, FlussonicHls, FlussonicTs, Xc };

Mode modeOf(const QString &text)
{
    const QString m = text.trimmed().toLower();
    if (m == u"default")
        return Mode::Default;
    if (m == u"append")
        return Mode::Append;
    if (m == u"shift" || m == u"timeshift")
        return Mode::Shift;
    if (m == u"flussonic" || m == u"fs")
        return Mode::Flussonic;
    if (m == u"flussonic-hls")
        return Mode::FlussonicHls;
    if (m == u"flussonic-ts")
        return Mode::FlussonicTs;
    if (m == u"xc")
        return Mode::Xc;
    return Mode::None;
}

bool webAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString pad(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

bool M3uCatchup::supports(const QString &mode, const QString &source)
{
    switch (modeOf(mode)) {
    case Mode::None:
        return false;
    case Mode::Default:
    case Mode::Append:
        return !source.trimmed().isEmpty();
    default:
        return true;
    }
}

QString M3uCatchup::fill(const QString &text, const QDateTime &start, qint64 durationSecs, const QDateTime &now)
{
    static const QRegularExpression placeholder(QStringLiteral(R"(\$?\{([A-Za-z]+)(?::(\d+))?\})"));
    const QDateTime utcStart = start.toUTC();
    const qint64 from = utcStart.toSecsSinceEpoch();
    const qint64 at = now.toSecsSinceEpoch();
    QString out;
    out.reserve(text.size() + 32);
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        const qint64 divisor = qMax<qint64>(1, m.captured(2).toLongLong());
        const QDate day = utcStart.date();
        const QTime time = utcStart.time();
        if (name == u"utc" || name == u"start")
            out += QString::number(from);
        else if (name == u"end" || name == u"utcend")
            out += QString::number(from + durationSecs);
        else if (name == u"lutc" || name == u"now" || name == u"timestamp")
            out += QString::number(at);
        else if (name == u"duration")
            out += QString::number(durationSecs / divisor);
        else if (name == u"offset")
            out += QString::number(qMax<qint64>(0, at - from) / divisor);
        else if (name == u"Y")
            out += QString::number(day.year());
        else if (name == u"m")
            out += pad(day.month());
        else if (name == u"d")
            out += pad(day.day());
        else if (name == u"H")
            out += pad(time.hour());
        else if (name == u"M")
            out += pad(time.minute());
        else if (name == u"S")
            out += pad(time.second());
        else
            out += m.captured(0); // not ours: left as the playlist wrote it
    }
    out += QStringView(text).mid(last);
    return out;
}

std::optional<QUrl> M3uCatchup::address(const QString &modeText, const QString &source, const QUrl &channel,
                                        const QDateTime &start, qint64 durationSecs, const QDateTime &now)
{
    if (!start.isValid() || durationSecs <= 0)
        return std::nullopt;
    const Mode mode = modeOf(modeText);
    QUrl out;
    switch (mode) {
    case Mode::None:
        return std::nullopt;
    case Mode::Default:
        if (source.trimmed().isEmpty())
            return std::nullopt;
        out = QUrl(fill(source.trimmed(), start, durationSecs, now));
        break;
    case Mode::Append:
        if (source.trimmed().isEmpty() || !webAddress(channel))
            return std::nullopt;
        out = QUrl(channel.toString() + fill(source.trimmed(), start, durationSecs, now));
        break;
    case Mode::Shift: {
        if (!webAddress(channel))
            return std::nullopt;
        out = channel;
        QString query = out.query(QUrl::FullyEncoded);
        if (!query.isEmpty())
            query += u'&';
        query += fill(QStringLiteral("utc={utc}&lutc={lutc}"), start, durationSecs, now);
        out.setQuery(query, QUrl::StrictMode);
        break;
    }
    case Mode::Flussonic:
    case Mode::FlussonicHls:
    case Mode::FlussonicTs: {
        if (!webAddress(channel))
            return std::nullopt;
        // http://host/STREAM/index.m3u8 → …/STREAM/index-START-DURATION.m3u8;
        // http://host/STREAM/mpegts → …/STREAM/timeshift_abs-START.ts
        const QString path = channel.path();
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0)
            return std::nullopt;
        const QString folder = path.left(slash + 1);
        const QString file = path.mid(slash + 1);
        const QString from = QString::number(start.toSecsSinceEpoch());
        const bool hls = mode == Mode::FlussonicHls || (mode == Mode::Flussonic && file.endsWith(u".m3u8"));
        QString name;
        if (hls) {
            const QString base = file.endsWith(u".m3u8") ? file.chopped(5) : QStringLiteral("index");
            name = base + u'-' + from + u'-' + QString::number(durationSecs) + QStringLiteral(".m3u8");
        } else {
            name = QStringLiteral("timeshift_abs-") + from + QStringLiteral(".ts");
        }
        out = channel;
        out.setPath(folder + name);
        break;
    }
    case Mode::Xc: {
        if (!webAddress(channel))
            return std::nullopt;
        // http://host[/live]/user/pass/id[.ext] → http://host/timeshift/user/pass/min/Y-m-d:H-M/id.ext
        QStringList parts = channel.path().split(u'/', Qt::SkipEmptyParts);
        if (parts.size() < 3)
            return std::nullopt;
        const QString id = parts.takeLast();
        const QString pass = parts.takeLast();
        const QString user = parts.takeLast();
        if (!parts.isEmpty() && parts.last() == u"live")
            parts.removeLast();
        const qsizetype dot = id.lastIndexOf(u'.');
        const QString number = dot > 0 ? id.left(dot) : id;
        const QString ext = dot > 0 ? id.mid(dot + 1) : QStringLiteral("ts");
        if (number.isEmpty())
            return std::nullopt;
        const QString minutes = QString::number(qMax<qint64>(1, (durationSecs + 59) / 60));
        parts << QStringLiteral("timeshift") << user << pass << minutes
              << fill(QStringLiteral("{Y}-{m}-{d}:{H}-{M}"), start, durationSecs, now) << number + u'.' + ext;
        out = channel;
        out.setPath(u'/' + parts.join(u'/'));
        break;
    }
    }
    if (!webAddress(out))
        return std::nullopt;
    return out;
}
