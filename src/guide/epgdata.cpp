#include "epgdata.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Address space only until written; a few such blocks hold a large guide's texts.
constexpr size_t kBlockSize = size_t(8) << 20;
constexpr quint32 kNone = std::numeric_limits<quint32>::max();
}

EpgData::~EpgData() = default;

const char *EpgData::store(std::string_view a, std::string_view b)
{
    const size_t need = a.size() + b.size();
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < need) {
        PageArray<char> block;
        block.reserve(std::max(need, kBlockSize));
        m_blocks.push_back(std::move(block));
    }
    PageArray<char> &block = m_blocks.back();
    char *out = block.data() + block.size();
    if (!a.empty())
        std::memcpy(out, a.data(), a.size());
    if (!b.empty())
        std::memcpy(out + a.size(), b.data(), b.size());
    block.resizeForOverwrite(block.size() + need);
    return out;
}

const EpgData::Group *EpgData::group(const QString &channelId) const
{
    const auto it = m_groupByKey.constFind(channelId);
    return it == m_groupByKey.cend() ? nullptr : &m_groups[*it];
}

QList<const EpgData::Group *> EpgData::groupsForName(const QString &normalisedKey) const
{
    QList<const Group *> out;
    const auto it = m_nameIndex.constFind(normalisedKey);
    if (it != m_nameIndex.cend()) {
        out.reserve(it->size());
        for (quint32 g : *it)
            out.append(&m_groups[g]);
    }
    return out;
}

std::optional<QString> EpgData::desc(const Entry &e) const
{
    if (e.descLen == 0)
        return std::nullopt;
    return QString::fromUtf8(e.text + e.titleLen, e.descLen);
}

EpgProgramme EpgData::programme(const Entry &e) const
{
    EpgProgramme p;
    p.channelId = m_ids.at(e.channel);
    p.start = QDateTime::fromMSecsSinceEpoch(e.startMs, Qt::UTC);
    p.stop = QDateTime::fromMSecsSinceEpoch(e.stopMs, Qt::UTC);
    p.title = title(e);
    p.desc = desc(e);
    return p;
}

QString EpgData::normalise(const QString &name)
{
    QString key = name.toLower();
    key.remove(QStringLiteral("hd"));
    key.remove(QStringLiteral("sd"));
    return key.trimmed();
}

void EpgData::rebuildNameIndex()
{
    // The name index names groups, never copies programmes: one storage, two ways in.
    // Keys are taken from the programmes' own channel IDs, which equal the group key
    // for every guide we parse.
    m_nameIndex.clear();
    QHash<quint32, QString> normalisedById;
    for (quint32 g = 0; g < m_groups.size(); ++g) {
        const Group &group = m_groups[g];
        QList<quint32> seen;
        for (quint32 i = group.begin; i < group.end; ++i) {
            const quint32 id = m_entries[i].channel;
            if (seen.contains(id))
                continue;
            seen.append(id);
            auto norm = normalisedById.find(id);
            if (norm == normalisedById.end())
                norm = normalisedById.insert(id, normalise(m_ids.at(id)));
            QList<quint32> &list = m_nameIndex[*norm];
            if (!list.contains(g))
                list.append(g);
        }
    }
}

EpgData::Builder::Builder() : m_data(new EpgData) {}

quint32 EpgData::Builder::intern(std::string_view utf8Id)
{
    // Programmes of one channel usually follow each other, so the last hit is the common case.
    if (m_lastNumber != kNone && m_lastId == utf8Id)
        return m_lastNumber;
    m_lastId.assign(utf8Id);
    auto it = m_idNumbers.find(m_lastId);
    if (it == m_idNumbers.end()) {
        const quint32 n = quint32(m_data->m_ids.size());
        m_data->m_ids.append(QString::fromUtf8(utf8Id.data(), qsizetype(utf8Id.size())));
        m_keyOrder.push_back(kNone);
        it = m_idNumbers.emplace(m_lastId, n).first;
    }
    m_lastNumber = it->second;
    return m_lastNumber;
}

void EpgData::Builder::add(quint32 key, quint32 channel, qint64 startMs, qint64 stopMs,
                           std::string_view title, std::string_view desc)
{
    if (m_keyOrder[key] == kNone) {
        m_keyOrder[key] = quint32(m_data->m_groups.size());
        m_data->m_groups.push_back(Group{key, 0, 0});
    }
    const quint32 group = m_keyOrder[key];
    if (group != m_lastGroup) {
        // A group seen before that comes back breaks the runs: finish() must regroup.
        if (m_data->m_groups[group].end > 0)
            m_grouped = false;
        m_lastGroup = group;
    }
    ++m_data->m_groups[group].end; // a count for now; finish() turns counts into ranges
    m_entries.push_back(Entry{startMs, stopMs, m_data->store(title, desc),
                              quint32(title.size()), quint32(desc.size()), channel, group});
}

std::shared_ptr<const EpgData> EpgData::Builder::finish(bool sortByStart)
{
    EpgData &d = *m_data;
    quint32 offset = 0;
    for (Group &g : d.m_groups) {
        const quint32 count = g.end;
        g.begin = offset;
        g.end = offset + count;
        offset += count;
    }
    if (m_grouped) {
        // The usual guide lists channel after channel: the entries already sit
        // where the groups need them, so they move over without a copy.
        d.m_entries = std::move(m_entries);
    } else {
        std::vector<quint32> cursor(d.m_groups.size());
        for (size_t g = 0; g < d.m_groups.size(); ++g)
            cursor[g] = d.m_groups[g].begin;
        d.m_entries.resizeForOverwrite(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i)
            d.m_entries[cursor[m_entries[i].group]++] = m_entries[i];
        m_entries = PageArray<Entry>();
    }

    const auto byStart = [](const Entry &a, const Entry &b) { return a.startMs < b.startMs; };
    for (quint32 g = 0; g < d.m_groups.size(); ++g) {
        Group &group = d.m_groups[g];
        d.m_groupByKey.insert(d.m_ids.at(group.key), g);
        if (sortByStart) {
            Entry *first = d.m_entries.data() + group.begin;
            Entry *last = d.m_entries.data() + group.end;
            if (!std::is_sorted(first, last, byStart))
                std::stable_sort(first, last, byStart);
        }
    }
    d.rebuildNameIndex();
    m_idNumbers.clear();
    m_keyOrder.clear();
    return std::shared_ptr<const EpgData>(m_data.release());
}
