#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

/// What the desktop sees of the player on screen (media keys, the desktop's
/// media controls, screen blanking): one shared object that the open player
/// takes over, fills with its state and whose requests it carries out.
/// Lives on the main thread; the composition root makes the one instance.
class MediaSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *owner READ owner NOTIFY ownerChanged)
    Q_PROPERTY(QString title READ title NOTIFY metadataChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY metadataChanged)
    Q_PROPERTY(QUrl artUrl READ artUrl NOTIFY metadataChanged)
    /// "Playing", "Paused" or "Stopped", as MPRIS names them.
    Q_PROPERTY(QString playbackStatus READ playbackStatus NOTIFY playbackStatusChanged)
    /// Moving pictures are on screen: the screen must not blank.
    Q_PROPERTY(bool showsMovingVideo READ showsMovingVideo NOTIFY playbackStatusChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)

public:
    // No default argument: Qt 6.4 builds a default-constructible singleton
    // itself and never asks create(), so QML would get a session of its own.
    explicit MediaSession(QObject *parent);
    ~MediaSession() override;

    /// The app's one session, made by the composition root; QML's singleton
    /// `MediaSession` is this one (an engine without it gets one of its own).
    static void setInstance(MediaSession *session);
    static MediaSession *instance();
    static MediaSession *create(QQmlEngine *engine, QJSEngine *);

    /// Makes `owner` the player the desktop talks to and applies `state`:
    /// title, artist, artUrl, lengthUs, positionUs, playing, paused, video,
    /// canSeek, canGoNext, canGoPrevious. Any player may take over; the last one wins.
    Q_INVOKABLE void update(QObject *owner, const QVariantMap &state);
    /// The player closes: the session is empty and stopped (no-op for another owner).
    Q_INVOKABLE void release(QObject *owner);
    /// After a jump: tells the desktop the new position.
    Q_INVOKABLE void reportSeeked(QObject *owner, qint64 positionUs);

    QObject *owner() const { return m_owner; }
    QString title() const { return m_title; }
    QString artist() const { return m_artist; }
    QUrl artUrl() const { return m_artUrl; }
    qint64 lengthUs() const { return m_lengthUs; }
    qint64 positionUs() const { return m_positionUs; }
    QString playbackStatus() const;
    bool showsMovingVideo() const { return m_owner && m_playing && !m_paused && m_video; }
    bool canSeek() const { return m_owner && m_canSeek; }
    bool canGoNext() const { return m_owner && m_canGoNext; }
    bool canGoPrevious() const { return m_owner && m_canGoPrevious; }
    bool canPlay() const { return bool(m_owner); }
    double volume() const { return m_volume; }
    void setVolume(double volume);
    /// A number for the current item, new with every title (the MPRIS track id).
    quint64 trackNumber() const { return m_track; }

    // Requests from the desktop, carried out by the owner.
    void requestPlay() { emit playRequested(); }
    void requestPause() { emit pauseRequested(); }
    void requestPlayPause() { emit playPauseRequested(); }
    void requestStop() { emit stopRequested(); }
    void requestNext() { emit nextRequested(); }
    void requestPrevious() { emit previousRequested(); }
    void requestSeek(qint64 offsetUs) { emit seekRequested(offsetUs); }
    void requestSetPosition(qint64 positionUs) { emit setPositionRequested(positionUs); }
    void requestRaise() { emit raiseRequested(); }
    void requestQuit() { emit quitRequested(); }

signals:
    void ownerChanged();
    void metadataChanged();
    void playbackStatusChanged();
    void capabilitiesChanged();
    void volumeChanged();
    void seeked(qint64 positionUs);

    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void seekRequested(qint64 offsetUs);
    void setPositionRequested(qint64 positionUs);
    void raiseRequested();
    void quitRequested();

private:
    QPointer<QObject> m_owner;
    const QObject *m_ownerKey = nullptr;
    QString m_title;
    QString m_artist;
    QUrl m_artUrl;
    qint64 m_lengthUs = 0;
    qint64 m_positionUs = 0;
    bool m_playing = false;
    bool m_paused = false;
    bool m_video = false;
    bool m_canSeek = false;
    bool m_canGoNext = false;
    bool m_canGoPrevious = false;
    double m_volume = 1.0;
    quint64 m_track = 0;
};
