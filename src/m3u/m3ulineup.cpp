#include "m3ulineup.h"

#include "m3ucatchup.h"

namespace {

QString groupId(quint32 group)
{
    return QStringLiteral("m3u:%1").arg(group);
}

std::optional<QString> present(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

M3uLineup M3uLineup::from(const M3uPlaylist &playlist)
{
    M3uLineup out;
    const qsizetype count = playlist.size();
    out.m_streams.reserve(count);
    out.m_addresses.reserve(size_t(count));
    // Only groups that hold a channel are listed, in the order the file names them.
    std::vector<bool> used(size_t(playlist.groups().size()), false);
    for (qsizetype i = 0; i < count; ++i)
        used[playlist.entry(i).group] = true;
    for (qsizetype g = 0; g < playlist.groups().size(); ++g) {
        if (!used[size_t(g)])
            continue;
        Category c;
        c.category_id = groupId(quint32(g));
        c.category_name = g == 0 ? ungroupedName() : playlist.groups().at(g);
        out.m_categories.append(c);
    }

    for (qsizetype i = 0; i < count; ++i) {
        const M3uPlaylist::Entry &e = playlist.entry(i);
        LiveStream s;
        // Ids are places in the file: stable for as long as the playlist is, and never 0.
        s.stream_id = i + 1;
        s.name = playlist.title(i);
        s.stream_icon = present(playlist.text(i, M3uPlaylist::Logo));
        s.epg_channel_id = present(playlist.tvgId(i));
        s.category_id = groupId(e.group);
        s.num = e.chno >= 0 ? qint64(e.chno) : qint64(i + 1);
        s.guide_shift_minutes = e.shiftMinutes;
        // Marked only where the playlist's catch-up mode builds a replay address.
        // Without catch-up-days a week is assumed, a common archive length.
        const QString mode = playlist.text(i, M3uPlaylist::CatchupMode);
        if (M3uCatchup::supports(mode, playlist.text(i, M3uPlaylist::CatchupSource))) {
            s.tv_archive = 1;
            s.tv_archive_duration = e.catchupDays > 0 ? e.catchupDays : 7;
        }
        out.m_streams.append(std::move(s));

        Address a;
        a.url = QUrl(playlist.url(i));
        a.tvgName = playlist.tvgName(i);
        const std::string_view ua = playlist.utf8(i, M3uPlaylist::UserAgent);
        const std::string_view ref = playlist.utf8(i, M3uPlaylist::Referrer);
        a.userAgent = QByteArray(ua.data(), qsizetype(ua.size()));
        a.referrer = QByteArray(ref.data(), qsizetype(ref.size()));
        a.catchupMode = playlist.text(i, M3uPlaylist::CatchupMode);
        a.catchupSource = playlist.text(i, M3uPlaylist::CatchupSource);
        a.shiftMinutes = e.shiftMinutes;
        a.catchupDays = e.catchupDays;
        out.m_addresses.push_back(std::move(a));
    }
    return out;
}

std::optional<M3uLineup::Address> M3uLineup::address(qint64 streamId) const
{
    if (streamId < 1 || streamId > qint64(m_addresses.size()))
        return std::nullopt;
    return m_addresses[size_t(streamId - 1)];
}

QHash<QUrl, StreamHeaders::Headers> M3uLineup::headerBook() const
{
    QHash<QUrl, StreamHeaders::Headers> book;
    for (const Address &a : m_addresses) {
        if (!a.userAgent.isEmpty() || !a.referrer.isEmpty())
            book.insert(a.url, {a.userAgent, a.referrer});
    }
    return book;
}

std::optional<QUrl> M3uLineup::archiveAddress(qint64 streamId, const QDateTime &start, qint64 durationSecs,
                                              const QDateTime &now) const
{
    const auto a = address(streamId);
    if (!a)
        return std::nullopt;
    return M3uCatchup::address(a->catchupMode, a->catchupSource, a->url, start, durationSecs, now);
}
