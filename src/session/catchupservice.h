#pragma once

#include "xtream/epglisting.h"
#include "xtream/livestream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppState;
class ArchiveResolver;

/// Catch-up for the screens: which programmes a channel's archive holds, and the archive
/// address of one of them, found for the active line. Lives on the main thread.
class CatchupService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app.")
    /// An address is being looked for.
    Q_PROPERTY(bool isResolving READ isResolving NOTIFY isResolvingChanged)

public:
    CatchupService(AppState &app, ArchiveResolver &resolver, QObject *parent = nullptr);

    bool isResolving() const { return m_resolving > 0; }

    /// Whether the channel's archive holds a programme that began at `start` (now).
    Q_INVOKABLE bool holds(const LiveStream &channel, const QDateTime &start) const;
    /// The resume key of one archived programme.
    Q_INVOKABLE static QString resumeKey(qint64 streamId, const QDateTime &start);
    /// Looks for the archive address of a programme; answers with `ready` or `failed`, each
    /// carrying the `ticket` this call returns.
    Q_INVOKABLE int request(const LiveStream &channel, const QDateTime &start, const QDateTime &stop,
                            const QString &title);
    /// The panel's own table of a channel (for channels without XMLTV data); answers with
    /// `panelGuideReady(streamId, rows)`, rows as maps {title, start, stop, archived}.
    Q_INVOKABLE void loadPanelGuide(const LiveStream &channel);

    QCoro::Task<> resolve(int ticket, LiveStream channel, QDateTime start, QDateTime stop, QString title);
    QCoro::Task<> fetchPanelGuide(LiveStream channel);

Q_SIGNALS:
    void isResolvingChanged();
    /// The programme can play from `url`; `title` names programme and channel.
    void ready(int ticket, const QUrl &url, const QString &title, const QString &resumeKey);
    void failed(int ticket, const QString &text);
    void panelGuideReady(qint64 streamId, const QVariantList &rows);

private:
    AppState &m_app;
    ArchiveResolver &m_resolver;
    int m_resolving = 0;
    int m_nextTicket = 1;
};
