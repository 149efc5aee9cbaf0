#pragma once

#include "platform/retrypolicy.h"

#include <QObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

/// Copies the streams of an HLS (or any HTTP) source into one MPEG-TS file
/// without transcoding, on a worker thread. Progress and the outcome arrive on
/// the thread that owns the job. One job runs once.
class RemuxJob : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        None,      ///< still running or not started
        Completed, ///< the source ended; the file is complete
        Stopped,   ///< stop() ended it; what arrived so far is finished cleanly
        Failed,    ///< the source or the file failed; see errorText()
    };
    Q_ENUM(Outcome)

    explicit RemuxJob(QObject *parent = nullptr);
    /// Stops a running job and waits for its file to be closed.
    ~RemuxJob() override;

    /// Schemes a source may use; anything else (file:, concat:, …) is refused.
    static bool isSupportedSource(const QUrl &source);

    /// For a master playlist: read the variant with the lowest bitrate at or
    /// above `bitsPerSecond`, or the highest when none reaches it. Without
    /// this (0), the variant with the best video is read. Set before start().
    void setMinimumVariantBitrate(qint64 bitsPerSecond) { m_minimumBitrate = bitsPerSecond; }
    /// Opens of playlists and segments that fail for a network reason are
    /// tried again by `limits`; the file stays open meanwhile. Set before start().
    void setRetryLimits(const RetryPolicy::Limits &limits) { m_retryLimits = limits; }
    /// Index of the variant that rule picks from `bitrates`; -1 for none.
    static int chooseVariant(const QList<qint64> &bitrates, qint64 minimum);

    /// Starts reading `source` and writing `outputFile` (created or truncated).
    /// Returns false without starting when the source is not supported or the
    /// job has already been started.
    bool start(const QUrl &source, const QString &outputFile);
    /// Asks the job to end: the connection is interrupted, the file is closed
    /// properly, then finished() follows with Outcome::Stopped.
    void stop();
    /// stop(), then blocks until the worker has closed the file. finished() is
    /// still delivered through the event loop.
    void stopAndWait();

    bool isRunning() const { return m_running; }
    Outcome outcome() const { return m_outcome; }
    /// German description of the failure, empty unless outcome() is Failed.
    QString errorText() const { return m_errorText; }
    /// Length of media written so far, from the largest timestamp seen.
    double seconds() const { return m_seconds; }
    /// Whether at least one packet reached the file.
    bool wroteMedia() const { return m_wroteMedia; }
    QString outputFile() const { return m_outputFile; }
    /// The job failed because the retries of a broken connection ran out.
    bool gaveUp() const { return m_gaveUp; }
    /// Length of the whole source when it is known (a finished playlist), else 0.
    /// Known from the first progress() on.
    double sourceDuration() const { return m_sourceDuration; }

signals:
    void progress(double seconds);
    /// The source was unreachable for `gapSeconds` and is read again.
    void reconnected(double gapSeconds);
    void finished();

private:
    struct Result;
    void run(QByteArray source, QByteArray output, qint64 minimumBitrate, std::optional<RetryPolicy::Limits> retry);
    void report(double seconds);
    void complete(const Result &result);

    std::thread m_worker;
    std::atomic<bool> m_stopRequested{false};
    bool m_started = false;
    bool m_running = false;
    Outcome m_outcome = Outcome::None;
    QString m_errorText;
    QString m_outputFile;
    double m_seconds = 0;
    double m_sourceDuration = 0;
    qint64 m_minimumBitrate = 0;
    bool m_wroteMedia = false;
    bool m_gaveUp = false;
    std::optional<RetryPolicy::Limits> m_retryLimits;
};
