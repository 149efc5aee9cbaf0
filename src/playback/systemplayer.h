#pragma once

#include <QUrl>

class QObject;

/// What the live player's watchdog needs from the system media player: start,
/// pause, and the three readings it decides on.
class SystemPlayer
{
public:
    virtual ~SystemPlayer() = default;
    virtual void play() = 0;
    virtual void pause() = 0;
    /// The current item failed (an error or media that cannot be played).
    virtual bool itemFailed() const = 0;
    /// The player is in its playing state (not waiting, not paused).
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    /// Shows the picture in a QML VideoOutput (or a QVideoSink).
    virtual void setVideoOutput(QObject *output) = 0;
    /// Loudness 0 … 1.
    virtual void setVolume(double) {}
};
