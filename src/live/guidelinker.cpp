#include "guidelinker.h"

#include "channellistmodel.h"

#include "guide/xmltvepg.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {
constexpr qsizetype kPickerLimit = 200;

QString choicesKey(const QString &lineId)
{
    return QStringLiteral("guide.choices.") + lineId;
}

// The review list leads with what needs a look: no guide (found or chosen), then a guess.
int reviewRank(const GuideMatcher::Match &match)
{
    if (match.channelId.isEmpty())
        return 0;
    return match.method == GuideMatcher::Method::Fuzzy ? 1 : 2;
}
} // namespace

GuideLinker::GuideLinker(AppState &app, XmltvEpg &epg, SettingsStore &settings, QObject *parent)
    : QAbstractListModel(parent), m_app(app), m_epg(epg), m_settings(settings)
{
    connect(&m_app, &AppState::credsChanged, this, [this] {
        readChoices();
        // At login the playlist is read before its line becomes the active one: the
        // matching that ran then used the line before's choices.
        if (!m_app.playlistLineup())
            setRows({});
        else
            link();
    });
    connect(&m_app, &AppState::playlistLineupChanged, this, [this] { link(); });
    connect(&m_epg, &XmltvEpg::indexChanged, this, [this] { link(); });
    readChoices();
}

GuideLinker::~GuideLinker()
{
    *m_alive = false;
}

void GuideLinker::readChoices()
{
    m_lineId = m_app.lineId();
    m_choices.clear();
    if (m_lineId.isEmpty())
        return;
    const QVariantMap stored = m_settings.dictionaryValue(choicesKey(m_lineId)).value_or(QVariantMap());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            m_choices.insert(it.key(), it.value().toString());
    }
}

void GuideLinker::writeChoices()
{
    if (m_lineId.isEmpty())
        return;
    if (m_choices.isEmpty()) {
        m_settings.remove(choicesKey(m_lineId));
        return;
    }
    QVariantMap out;
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it)
        out.insert(it.key(), it.value());
    m_settings.setDictionary(choicesKey(m_lineId), out);
}

// GCC 12 destroys locals of a nested scope that holds a co_await: everything
// lives at function scope here.
QCoro::Task<> GuideLinker::link()
{
    const quint64 generation = ++m_generation;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const M3uLineup> lineup = m_app.playlistLineup();
    const QList<GuideChannelNames> channels = m_epg.guideChannels();
    const QHash<QString, QString> choices = m_choices;
    QFuture<std::vector<Row>> matching;
    std::vector<Row> rows;
    QHash<qint64, QString> ids;
    if (!lineup || channels.isEmpty()) {
        setRows({});
        co_return;
    }
    matching = QtConcurrent::run([lineup, channels, choices] {
        const GuideMatcher matcher({channels});
        std::vector<Row> found;
        found.reserve(size_t(lineup->streams().size()));
        for (const LiveStream &s : lineup->streams()) {
            const auto address = lineup->address(s.stream_id);
            const auto chosen = choices.constFind(s.name);
            const GuideMatcher::Match m = matcher.match(
                {s.epg_channel_id.value_or(QString()), address ? address->tvgName : QString(), s.name,
                 chosen == choices.constEnd() ? std::nullopt : std::optional(*chosen)});
            found.push_back({s.stream_id, s.name, m});
        }
        return found;
    });
    rows = co_await matching;
    // A newer run (another playlist, guide or choice) replaces this one.
    if (!*alive || generation != m_generation)
        co_return;
    for (const Row &r : rows)
        ids.insert(r.streamId, r.match.channelId.isEmpty() ? XmltvEpg::noGuideId() : r.match.channelId);
    m_app.setGuideMatches(lineup, ids);
    setRows(std::move(rows));
}

void GuideLinker::setRows(std::vector<Row> rows)
{
    if (rows.empty() && !m_hasResult)
        return;
    beginResetModel();
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return reviewRank(a.match) < reviewRank(b.match);
    });
    m_rows = std::move(rows);
    m_rowByStream.clear();
    std::fill(std::begin(m_counts), std::end(m_counts), 0);
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i) {
        m_rowByStream.insert(m_rows[size_t(i)].streamId, i);
        ++m_counts[int(m_rows[size_t(i)].match.method)];
    }
    m_hasResult = !m_rows.empty();
    endResetModel();
    Q_EMIT resultChanged();
}

const GuideLinker::Row *GuideLinker::rowFor(qint64 streamId) const
{
    const auto it = m_rowByStream.constFind(streamId);
    return it == m_rowByStream.constEnd() ? nullptr : &m_rows[size_t(*it)];
}

int GuideLinker::noneCount() const
{
    int none = m_counts[int(GuideMatcher::Method::None)];
    for (const Row &r : m_rows) {
        if (r.match.method == GuideMatcher::Method::Manual && r.match.channelId.isEmpty())
            ++none;
    }
    return none;
}

QString GuideLinker::summaryText() const
{
    if (!m_app.playlistLineup())
        return QStringLiteral("Die Zuordnung gilt für Playlists; das Panel nennt die EPG-Kennungen selbst.");
    if (!m_hasResult)
        return QStringLiteral("Noch kein EPG geladen.");
    return QStringLiteral("Mit EPG: %1 von %2 Sendern").arg(matchedCount()).arg(totalCount());
}

QString GuideLinker::methodText(GuideMatcher::Method method)
{
    switch (method) {
    case GuideMatcher::Method::Id: return QStringLiteral("ID");
    case GuideMatcher::Method::Name: return QStringLiteral("Name");
    case GuideMatcher::Method::Fuzzy: return QStringLiteral("ungefähr");
    case GuideMatcher::Method::Manual: return QStringLiteral("manuell");
    case GuideMatcher::Method::None: break;
    }
    return QStringLiteral("keins");
}

int GuideLinker::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GuideLinker::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return r.title;
    case StreamIdRole: return r.streamId;
    case MethodRole: return GuideMatcher::methodName(r.match.method);
    case MethodTextRole:
        return r.match.method == GuideMatcher::Method::Manual && r.match.channelId.isEmpty()
            ? QStringLiteral("manuell: kein EPG")
            : methodText(r.match.method);
    case GuideIdRole: return r.match.channelId;
    case GuideNameRole: return guideName(r.match.channelId);
    }
    return {};
}

QHash<int, QByteArray> GuideLinker::roleNames() const
{
    return {{StreamIdRole, "streamId"}, {TitleRole, "title"},     {MethodRole, "method"},
            {MethodTextRole, "methodText"}, {GuideIdRole, "guideId"}, {GuideNameRole, "guideName"}};
}

QString GuideLinker::guideName(const QString &guideId) const
{
    if (guideId.isEmpty())
        return {};
    for (const GuideChannelNames &c : m_epg.guideChannels()) {
        if (c.id == guideId)
            return c.names.isEmpty() ? c.id : c.names.first();
    }
    return guideId;
}

bool GuideLinker::canAssign(qint64 streamId) const
{
    return m_app.playlistLineup() && !m_epg.guideChannels().isEmpty() && rowFor(streamId);
}

QVariantList GuideLinker::guideChannels(const QString &query, qint64 streamId) const
{
    const QString needle = query.trimmed().toCaseFolded();
    const Row *row = rowFor(streamId);
    const QString current = row ? row->match.channelId : QString();
    const QDateTime now = QDateTime::currentDateTime();
    QVariantList out;
    for (const GuideChannelNames &c : m_epg.guideChannels()) {
        if (out.size() >= kPickerLimit)
            break;
        bool hit = needle.isEmpty() || c.id.toCaseFolded().contains(needle);
        for (qsizetype i = 0; !hit && i < c.names.size(); ++i)
            hit = c.names[i].toCaseFolded().contains(needle);
        if (!hit)
            continue;
        const auto line = ChannelListModel::epgLine(m_epg.schedule(c.id), now);
        out.append(QVariantMap{
            {QStringLiteral("id"), c.id},
            {QStringLiteral("name"), c.names.isEmpty() ? c.id : c.names.first()},
            {QStringLiteral("programme"), line.value_or(QStringLiteral("Kein Programm"))},
            {QStringLiteral("chosen"), !current.isEmpty() && c.id == current},
        });
    }
    return out;
}

QString GuideLinker::titleOf(qint64 streamId) const
{
    const Row *row = rowFor(streamId);
    return row ? row->title : QString();
}

QString GuideLinker::currentText(qint64 streamId) const
{
    const Row *row = rowFor(streamId);
    if (!row)
        return {};
    if (row->match.channelId.isEmpty())
        return row->match.method == GuideMatcher::Method::Manual ? QStringLiteral("Jetzt: kein EPG (manuell)")
                                                                 : QStringLiteral("Jetzt: kein EPG gefunden");
    return QStringLiteral("Jetzt: %1 (%2)").arg(guideName(row->match.channelId), methodText(row->match.method));
}

bool GuideLinker::hasChoice(qint64 streamId) const
{
    const Row *row = rowFor(streamId);
    return row && m_choices.contains(row->title);
}

void GuideLinker::assign(qint64 streamId, const QString &guideId)
{
    const Row *row = rowFor(streamId);
    if (!row)
        return;
    m_choices.insert(row->title, guideId);
    writeChoices();
    link();
}

void GuideLinker::clearChoice(qint64 streamId)
{
    const Row *row = rowFor(streamId);
    if (!row || !m_choices.remove(row->title))
        return;
    writeChoices();
    link();
}
