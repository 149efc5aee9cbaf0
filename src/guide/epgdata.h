#pragma once

#include "epgprogramme.h"
#include "pagearray.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// A parsed guide held once and compactly: programme texts as UTF-8 in a few large
/// blocks, channel IDs shared, times as integers. Read-only once built, so threads share it.
class EpgData
{
public:
    /// One programme; `text` points at the title immediately followed by the description.
    struct Entry
    {
        qint64 startMs;
        qint64 stopMs;
        const char *text;
        quint32 titleLen;
        quint32 descLen; ///< 0: no description
        quint32 channel; ///< into channelIds()
        quint32 group; ///< into groups(); fills what would be padding
    };

    /// The programmes stored under one key of the index, [begin, end) in entries().
    struct Group
    {
        quint32 key; ///< into channelIds()
        quint32 begin;
        quint32 end;
    };

    /// Collects programmes in any order and sorts them into an EpgData.
    class Builder
    {
    public:
        Builder();
        /// Returns the shared number of a channel ID given as UTF-8.
        quint32 intern(std::string_view utf8Id);
        /// Adds one programme under index key `key`.
        void add(quint32 key, quint32 channel, qint64 startMs, qint64 stopMs,
                 std::string_view title, std::string_view desc);
        qsizetype size() const { return qsizetype(m_entries.size()); }
        /// Groups the programmes by key (keys in order of first appearance); within a key
        /// sorts stably by start when `sortByStart`, else keeps the order they were added in.
        std::shared_ptr<const EpgData> finish(bool sortByStart);

    private:
        std::unique_ptr<EpgData> m_data;
        PageArray<Entry> m_entries;
        quint32 m_lastGroup = std::numeric_limits<quint32>::max();
        bool m_grouped = true; // every group's programmes arrived in one run
        std::unordered_map<std::string, quint32> m_idNumbers;
        std::vector<quint32> m_keyOrder; // key -> order of first appearance, or npos
        std::string m_lastId;
        quint32 m_lastNumber = std::numeric_limits<quint32>::max();
    };

    EpgData(const EpgData &) = delete;
    EpgData &operator=(const EpgData &) = delete;
    ~EpgData();

    std::span<const Entry> entries() const { return m_entries.span(); }
    const std::vector<Group> &groups() const { return m_groups; }
    const QString &channelId(quint32 n) const { return m_ids.at(n); }
    qsizetype programmeCount() const { return qsizetype(m_entries.size()); }
    qsizetype channelCount() const { return qsizetype(m_groups.size()); }

    /// The group stored under exactly this channel ID, or nullptr.
    const Group *group(const QString &channelId) const;
    /// The groups whose IDs normalise to `normalisedKey`, in index order.
    QList<const Group *> groupsForName(const QString &normalisedKey) const;

    QString title(const Entry &e) const { return QString::fromUtf8(e.text, e.titleLen); }
    std::optional<QString> desc(const Entry &e) const;
    EpgProgramme programme(const Entry &e) const;

    /// Lower-cases, removes every "hd", then every "sd", then trims: "Sport1 HD" -> "sport1".
    static QString normalise(const QString &name);

private:
    EpgData() = default;
    void rebuildNameIndex();

    const char *store(std::string_view a, std::string_view b);

    std::vector<PageArray<char>> m_blocks; // never grown once made: entries point into them
    PageArray<Entry> m_entries;
    std::vector<Group> m_groups;
    QStringList m_ids;
    QHash<QString, quint32> m_groupByKey;
    QHash<QString, QList<quint32>> m_nameIndex;
};
