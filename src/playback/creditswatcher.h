#pragma once

#include "creditsdetector.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <utility>

class VlcPlayback;

/// Watches one item for its end credits: every 2.5 s in the last seven
/// minutes of a media longer than a minute it takes a 48 × 27 snapshot from
/// the player and fires `abspann()` once, after three dark and nearly still
/// checks in a row. The owner makes a new watcher for every item.
///
/// libVLC takes a snapshot synchronously, waiting for the next picture, so the
/// request runs on a worker shortly before each check, and the check reads the
/// newest finished snapshot. The file lives in the app's private temporary
/// folder, never at a fixed name in the shared one.
class CreditsWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervallMs = 2500;
    /// How long before a check its snapshot is requested, so that the picture
    /// a check reads is fresh, not the one of the check before.
    static constexpr int kVorlaufMs = 400;

    explicit CreditsWatcher(VlcPlayback *playback, QObject *parent = nullptr);
    ~CreditsWatcher() override;

    /// The file libVLC writes each snapshot to; empty when there is no private folder.
    QString tmpPfad() const { return m_tmpPfad; }
    bool laeuft() const { return m_laeuft; }
    bool ausgeloest() const { return m_detector.ausgeloest(); }
    const CreditsDetector &detector() const { return m_detector; }

    /// Starts the check loop; the first check is one interval later.
    void starten();
    /// Ends the loop and drops the reference frame; a check already due does nothing.
    void stoppen();
    /// One check now (the loop calls it; the benchmark times it).
    void pruefen();

    /// Asks libVLC for the next snapshot on a worker (the loop does it shortly
    /// before each check); does nothing while a request is still running.
    void schnappschussAnfordern();
    /// A requested snapshot is complete and not yet read by a check.
    bool bildBereit() const { return m_anfrage->fertig.load(); }

    /// Snapshots asked of libVLC so far; none outside the last seven minutes.
    int schnappschuesse() const { return m_schnappschuesse; }
    /// Test hook: waits until every snapshot request of the process has ended.
    static void schnappschuesseAbwarten();
    /// Test hook: the time between checks.
    void setIntervallMs(int ms);

signals:
    /// Credits were detected; emitted once, on the main thread.
    void abspann();

private:
    void planeNaechste();
    /// Length and time of the item now playing, in ms; zeros without one.
    std::pair<qint64, qint64> laengeUndZeit() const;

    QPointer<VlcPlayback> m_playback;
    QString m_tmpPfad;
    QString m_teilPfad;
    bool m_laeuft = false;
    int m_schnappschuesse = 0;
    CreditsDetector m_detector;
    QTimer m_timer;
    QTimer m_vorab;
    // Shared with the worker that takes the snapshot: it sets `fertig` when a
    // new picture is complete on disk, `laeuft` while it is busy.
    struct Anfrage
    {
        std::atomic_bool laeuft{false};
        std::atomic_bool fertig{false};
        /// The watcher is gone: a snapshot finishing now removes its own files.
        std::atomic_bool verlassen{false};
    };
    std::shared_ptr<Anfrage> m_anfrage;
};
