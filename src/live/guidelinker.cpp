#include "guidelinker.h"

#include "guide/guidematcher.h"
#include "guide/xmltvepg.h"
#include "session/appstate.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

GuideLinker::GuideLinker(AppState &app, XmltvEpg &epg, QObject *parent)
    : QObject(parent), m_app(app), m_epg(epg)
{
    connect(&m_app, &AppState::playlistLineupChanged, this, [this] { link(); });
    connect(&m_epg, &XmltvEpg::indexChanged, this, [this] { link(); });
}

GuideLinker::~GuideLinker()
{
    *m_alive = false;
}

// GCC 12 destroys locals of a nested scope that holds a co_await: everything
// lives at function scope here.
QCoro::Task<> GuideLinker::link()
{
    const quint64 generation = ++m_generation;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const M3uLineup> lineup = m_app.playlistLineup();
    const QList<GuideChannelNames> channels = m_epg.guideChannels();
    QFuture<QHash<qint64, QString>> matching;
    QHash<qint64, QString> ids;
    if (!lineup || channels.isEmpty())
        co_return;
    matching = QtConcurrent::run([lineup, channels] {
        const GuideMatcher matcher({channels});
        QHash<qint64, QString> found;
        for (const LiveStream &s : lineup->streams()) {
            const auto address = lineup->address(s.stream_id);
            const GuideMatcher::Match m =
                matcher.match({s.epg_channel_id.value_or(QString()), address ? address->tvgName : QString(), s.name,
                               std::nullopt});
            if (m.method != GuideMatcher::Method::None)
                found.insert(s.stream_id, m.channelId);
        }
        return found;
    });
    ids = co_await matching;
    // A newer run (another playlist or guide) replaces this one.
    if (!*alive || generation != m_generation)
        co_return;
    m_app.setGuideMatches(lineup, ids);
}
