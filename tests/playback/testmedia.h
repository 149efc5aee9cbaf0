#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

/// Small media files rendered with the ffmpeg CLI for the playback tests.
class TestMedia
{
public:
    /// Renders a file with ffmpeg into the temporary folder; empty on failure.
    QString render(const QString &name, const QStringList &ffmpegArgs)
    {
        const QString path = m_dir.filePath(name);
        QProcess ffmpeg;
        QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
        args << ffmpegArgs << path;
        ffmpeg.start("ffmpeg", args);
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return {};
        return path;
    }

    /// A test pattern with a tone, `seconds` long, 320x180.
    QString film(const QString &name, int seconds)
    {
        const QString d = QString::number(seconds);
        return render(name, {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=" + d,
                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d,
                             "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25",
                             "-c:a", "aac", "-b:a", "48k", "-movflags", "+faststart"});
    }

    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
