#include "m3ulineup.h"

#include "m3ucatchup.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace {

// Ids are stored in settings and must name the same channel after any upgrade, so the
// hash is written out here rather than taken from qHash, whose values Qt does not promise
// to keep. FNV-1a reads the bytes; the finaliser (MurmurHash3's) spreads the last few,
// which is where addresses of one provider differ ("…/1001.ts", "…/1002.ts").
quint64 mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

quint64 digest(std::string_view bytes)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 0x100000001b3ULL;
    }
    return mix(h);
}

qint64 channelIdFrom(quint64 h)
{
    constexpr quint64 span = quint64(M3uLineup::kChannelIdEnd - M3uLineup::kFirstChannelId);
    return M3uLineup::kFirstChannelId + qint64(h % span);
}

QString groupIdFrom(quint64 h)
{
    // Sixteen hex digits: never the short decimal of a group index, the form ids once had.
    return QStringLiteral("m3u:%1").arg(h, 16, 16, QLatin1Char('0'));
}

// A channel is its stream address (here its digest, by place), which usually holds the
// provider's stream number. Gives (id, place) for every entry, by id. A large playlist has
// hundreds of thousands of entries: one sort finds the ids given twice, without a hash
// node per channel.
std::vector<std::pair<qint64, qsizetype>> channelIds(const std::vector<quint64> &digests)
{
    const size_t count = digests.size();
    std::vector<std::pair<qint64, qsizetype>> ids(count, {0, 0});
    for (size_t i = 0; i < count; ++i)
        ids[i] = {channelIdFrom(digests[i]), qsizetype(i)};
    std::sort(ids.begin(), ids.end());

    // The same address listed again (one channel in two groups) is told apart by how often
    // it came before; within a run of one id the sort keeps file order.
    std::vector<std::pair<qsizetype, quint64>> copies; // place, seed
    auto kept = ids.begin();
    for (size_t k = 0, before = 0; k < ids.size(); ++k) {
        before = k > 0 && ids[k].first == ids[k - 1].first ? before + 1 : 0;
        if (before == 0)
            *kept++ = ids[k];
        else
            copies.emplace_back(ids[k].second, mix(digests[size_t(ids[k].second)] + 0x9e3779b97f4a7c15ULL * before));
    }
    if (copies.empty())
        return ids;
    ids.erase(kept, ids.end());

    // A copy's id may be taken as well (by a digest it happens to meet): it moves on, in
    // file order, so that every reading of the file gives the same ids.
    std::sort(copies.begin(), copies.end());
    std::vector<std::pair<qint64, qsizetype>> moved;
    moved.reserve(copies.size());
    std::unordered_set<qint64> movedIds;
    const auto taken = [&](qint64 id) {
        const auto it = std::lower_bound(ids.cbegin(), ids.cend(), std::pair(id, qsizetype(0)));
        return (it != ids.cend() && it->first == id) || movedIds.count(id) > 0;
    };
    for (auto [place, h] : copies) {
        qint64 id = channelIdFrom(h);
        while (taken(id))
            id = channelIdFrom(h = mix(h + 1));
        movedIds.insert(id);
        moved.emplace_back(id, place);
    }
    std::sort(moved.begin(), moved.end());
    std::vector<std::pair<qint64, qsizetype>> all;
    all.reserve(count);
    std::merge(ids.cbegin(), ids.cend(), moved.cbegin(), moved.cend(), std::back_inserter(all));
    return all;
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

    // A group is its name. Two names meeting on one digest would merge their channels, so
    // the later one moves on; in file order, so the outcome is the same on every read.
    QSet<QString> groupIdsTaken;
    out.m_groupIds.reserve(playlist.groups().size());
    for (qsizetype g = 0; g < playlist.groups().size(); ++g) {
        if (g == 0) {
            out.m_groupIds.append(ungroupedId());
            continue;
        }
        const QByteArray name = playlist.groups().at(g).toUtf8();
        quint64 h = digest(std::string_view(name.constData(), size_t(name.size())));
        QString id = groupIdFrom(h);
        while (groupIdsTaken.contains(id))
            id = groupIdFrom(h = mix(h + 1));
        groupIdsTaken.insert(id);
        out.m_groupIds.append(id);
    }

    // Only groups that hold a channel are listed, in the order the file names them.
    std::vector<bool> used(size_t(playlist.groups().size()), false);
    for (qsizetype i = 0; i < count; ++i)
        used[playlist.entry(i).group] = true;
    for (qsizetype g = 0; g < playlist.groups().size(); ++g) {
        if (!used[size_t(g)])
            continue;
        Category c;
        c.category_id = out.m_groupIds.at(g);
        c.category_name = g == 0 ? ungroupedName() : playlist.groups().at(g);
        out.m_categories.append(c);
    }

    std::vector<quint64> digests(size_t(count), 0);
    for (qsizetype i = 0; i < count; ++i)
        digests[size_t(i)] = digest(playlist.utf8(i, M3uPlaylist::Url));
    out.m_placeOf = channelIds(digests);
    std::vector<qint64> idAt(size_t(count), 0);
    for (const auto &[id, i] : out.m_placeOf)
        idAt[size_t(i)] = id;

    for (qsizetype i = 0; i < count; ++i) {
        const M3uPlaylist::Entry &e = playlist.entry(i);
        LiveStream s;
        s.stream_id = idAt[size_t(i)];
        s.name = playlist.title(i);
        s.stream_icon = present(playlist.text(i, M3uPlaylist::Logo));
        s.epg_channel_id = present(playlist.tvgId(i));
        s.category_id = out.m_groupIds.at(e.group);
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
    const auto it = std::lower_bound(m_placeOf.begin(), m_placeOf.end(), std::pair(streamId, qsizetype(0)));
    if (it == m_placeOf.end() || it->first != streamId)
        return std::nullopt;
    return m_addresses[size_t(it->second)];
}

std::optional<qint64> M3uLineup::channelIdAtPlace(qint64 place) const
{
    if (place < 1 || place > m_streams.size())
        return std::nullopt;
    return m_streams.at(place - 1).stream_id;
}

std::optional<QString> M3uLineup::groupIdForIndexId(const QString &indexId) const
{
    static const QString prefix = QStringLiteral("m3u:");
    if (!indexId.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const qsizetype index = indexId.mid(prefix.size()).toLongLong(&ok);
    // Only the exact decimal form an index was written in: "m3u:007" never was one.
    if (!ok || index < 0 || index >= m_groupIds.size() || indexId != prefix + QString::number(index))
        return std::nullopt;
    return m_groupIds.at(index);
}

QHash<QUrl, StreamHeaders::Headers> M3uLineup::headerBook() const
{
    QHash<QUrl, StreamHeaders::Headers> book;
    for (const Address &a : m_addresses) {
        // When several channels share an address, the last one that asks for headers wins.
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
