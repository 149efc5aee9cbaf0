#include "catchupservice.h"

#include "session/appstate.h"
#include "session/archiveresolver.h"
#include "xtream/archivewindow.h"
#include "xtream/xtreamclient.h"

#include <QPointer>

CatchupService::CatchupService(AppState &app, ArchiveResolver &resolver, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_resolver(resolver)
{
}

bool CatchupService::holds(const LiveStream &channel, const QDateTime &start) const
{
    return ArchiveWindow(channel).holds(start, QDateTime::currentDateTimeUtc());
}

QString CatchupService::resumeKey(qint64 streamId, const QDateTime &start)
{
    return QStringLiteral("archive:%1:%2").arg(streamId).arg(start.toSecsSinceEpoch());
}

int CatchupService::request(const LiveStream &channel, const QDateTime &start, const QDateTime &stop,
                            const QString &title)
{
    const int ticket = m_nextTicket++;
    // Started on the next turn, so the answer always comes after the caller holds its ticket.
    QMetaObject::invokeMethod(
        this, [this, ticket, channel, start, stop, title] { resolve(ticket, channel, start, stop, title); },
        Qt::QueuedConnection);
    return ticket;
}

QCoro::Task<> CatchupService::resolve(int ticket, LiveStream channel, QDateTime start, QDateTime stop, QString title)
{
    QPointer<CatchupService> self(this);
    const QString shown = title.isEmpty() ? channel.name : title + QStringLiteral(" · ") + channel.name;
    if (!m_app.creds() || !holds(channel, start)) {
        Q_EMIT failed(ticket, ArchiveResolver::unavailableText());
        co_return;
    }
    if (m_app.creds()->isPlaylist()) {
        // A playlist names its replay addresses itself: nothing to ask or probe.
        const auto url = m_app.playlistArchiveURL(channel, start.toUTC(),
                                                  stop.isValid() && stop > start ? start.secsTo(stop) : 0);
        if (url)
            Q_EMIT ready(ticket, *url, shown, resumeKey(channel.stream_id, start));
        else
            Q_EMIT failed(ticket, ArchiveResolver::unavailableText());
        co_return;
    }
    ++m_resolving;
    Q_EMIT isResolvingChanged();
    const ArchiveProgramme programme{channel.stream_id, start.toUTC(),
                                     stop.isValid() && stop > start ? start.secsTo(stop) : 0};
    const auto outcome = co_await m_resolver.resolve(*m_app.creds(), programme);
    if (!self)
        co_return;
    --m_resolving;
    Q_EMIT isResolvingChanged();
    if (outcome.url)
        Q_EMIT ready(ticket, *outcome.url, shown, resumeKey(channel.stream_id, start));
    else
        Q_EMIT failed(ticket, outcome.errorText);
}

void CatchupService::loadPanelGuide(const LiveStream &channel)
{
    fetchPanelGuide(channel);
}

QCoro::Task<> CatchupService::fetchPanelGuide(LiveStream channel)
{
    // A playlist line has no panel to ask.
    if (!m_app.creds() || m_app.creds()->isPlaylist())
        co_return;
    QPointer<CatchupService> self(this);
    XtreamClient client(*m_app.creds());
    const auto table = co_await client.simpleDataTable(channel.stream_id);
    if (!self || !table)
        co_return;
    QVariantList rows;
    for (const EpgListing &l : table.value()) {
        bool okStart = false, okStop = false;
        const qint64 start = l.start_timestamp.value_or(QString()).toLongLong(&okStart);
        const qint64 stop = l.stop_timestamp.value_or(QString()).toLongLong(&okStop);
        if (!okStart || !okStop || stop <= start)
            continue;
        // Titles come Base64-encoded, as in the short guide.
        const QString title = QString::fromUtf8(QByteArray::fromBase64(l.title.value_or(QString()).toLatin1()));
        rows.append(QVariantMap{{QStringLiteral("title"), title},
                                {QStringLiteral("start"), QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc())},
                                {QStringLiteral("stop"), QDateTime::fromSecsSinceEpoch(stop, QTimeZone::utc())},
                                {QStringLiteral("archived"), l.has_archive.value_or(0) == 1}});
    }
    Q_EMIT panelGuideReady(channel.stream_id, rows);
}
