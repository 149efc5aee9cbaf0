#pragma once

#include "platform/retrypolicy.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class RemuxJob;

/// Records one live channel at a time into "Aufnahmen" as "<name>.movpkg",
/// a folder holding the recording as MPEG-TS ("<name> (2).movpkg" and so on
/// when that name is taken; a recording is never replaced). It is written to a
/// work folder first and moved in when it ends; a work folder left behind by
/// a crash is moved in at the next start.
class Recorder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Recorder is created by the app")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    /// Title of the running recording; empty while none runs.
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentTitleChanged)
    /// Last German outcome message; empty when there is none.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    /// Seconds recorded so far by the running recording.
    Q_PROPERTY(double recordedSeconds READ recordedSeconds NOTIFY recordedSecondsChanged)
    Q_PROPERTY(QString recordingsDirectory READ recordingsDirectory CONSTANT)
    /// Number of items in the recordings folder.
    Q_PROPERTY(int recordingsCount READ recordingsCount NOTIFY recordingsCountChanged)

public:
    /// Finished recordings go to `<dataDirectory>/Aufnahmen`, running ones to
    /// `<dataDirectory>/.recording-work`. Leftovers of a crash are recovered here.
    explicit Recorder(QObject *parent = nullptr);
    /// A recording still running is ended cleanly and saved.
    ~Recorder() override;

    bool isRecording() const { return m_isRecording; }
    QString currentTitle() const { return m_currentTitle; }
    QString message() const { return m_message; }
    double recordedSeconds() const { return m_recordedSeconds; }
    /// The "Aufnahmen" folder; created on every read.
    QString recordingsDirectory() const;
    int recordingsCount() const;

    /// The media file inside a recording package, empty if there is none.
    static QString mediaFile(const QString &packagePath);

    /// Starts recording `url` under `title`. Ignored while a recording runs.
    Q_INVOKABLE void start(const QUrl &url, const QString &title);
    /// Ends the running recording; what was recorded so far is saved.
    Q_INVOKABLE void stop();

    /// How a dropped line is waited out before the recording ends (tests shorten it).
    void setRetryLimits(const RetryPolicy::Limits &limits) { m_retryLimits = limits; }
    /// "15 s", "2 min 5 s": the length of a gap as the messages give it.
    static QString dauerText(double seconds);

signals:
    void isRecordingChanged();
    void currentTitleChanged();
    void messageChanged();
    void recordedSecondsChanged();
    void recordingsCountChanged();

private:
    QString workRoot() const;
    struct Pending {
        QString name;       ///< package name without ".movpkg"
        QString workFolder; ///< holds "<name>.movpkg" until it is moved
        QList<double> gaps; ///< seconds the line was away, one per reconnect
    };
    /// " (Lücke von 15 s nach einem Verbindungsabbruch)" and the like; empty without gaps.
    static QString lueckenText(const QList<double> &gaps);
    void jobFinished(RemuxJob *job);
    /// Moves a package into "Aufnahmen" under a name no other recording has;
    /// the name used, empty when the move failed.
    QString moveIntoRecordings(const QString &name, const QString &package);
    /// Moves a package into "Aufnahmen" and reports it; true on success.
    bool finish(const QString &name, const QString &package, const QString &suffix = {});
    void recoverLeftovers();
    void setRecording(bool recording, const QString &title);
    void setMessage(const QString &message);
    void setRecordedSeconds(double seconds);

    QString m_dataDirectory;
    bool m_isRecording = false;
    QString m_currentTitle;
    QString m_message;
    double m_recordedSeconds = 0;
    QPointer<RemuxJob> m_job;
    /// Every job not yet finished, including ones stop() is still closing.
    QHash<RemuxJob *, Pending> m_pending;
    RetryPolicy::Limits m_retryLimits = RetryPolicy::streams();
};
