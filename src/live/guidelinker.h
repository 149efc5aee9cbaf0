#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class XmltvEpg;

/// Points a playlist line's channels at their guide channels. Playlists seldom
/// carry the guide's ids ("DE: ZDF HD" with a wrong or missing tvg-id), so each
/// time the channels or the guide are read anew, the guide matcher (the same as
/// `--match-guide`) runs on a worker over every channel, and the ids it finds
/// replace the playlist's. Provider lines keep the ids their panel gives.
class GuideLinker : public QObject
{
    Q_OBJECT
public:
    GuideLinker(AppState &app, XmltvEpg &epg, QObject *parent = nullptr);
    ~GuideLinker() override;

private:
    QCoro::Task<> link();

    AppState &m_app;
    XmltvEpg &m_epg;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
