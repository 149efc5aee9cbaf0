#pragma once

#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class SettingsStore;

/// How far the user has watched each film and episode, so the detail screens
/// can offer to continue. Keys are "movie:<stream_id>" and "series:<episode id>";
/// every change is written straight through to the settings store.
class ResumeStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app")
    /// Key → position in seconds.
    Q_PROPERTY(QVariantMap positions READ positionsMap NOTIFY positionsChanged)
    /// Number of stored positions (the account screen shows it).
    Q_PROPERTY(int count READ count NOTIFY positionsChanged)

public:
    static constexpr auto kSettingsKey = "resume.positions.v1";

    /// Reads the stored map; a map with any value that is not a number reads
    /// as empty (and stays stored as it is until the next write).
    explicit ResumeStore(SettingsStore &settings, QObject *parent = nullptr);

    /// "movie:4711".
    Q_INVOKABLE static QString movieKey(qint64 streamId);
    /// "series:901".
    Q_INVOKABLE static QString episodeKey(const QString &episodeId);

    const QHash<QString, double> &positions() const { return m_positions; }
    QVariantMap positionsMap() const;
    int count() const { return int(m_positions.size()); }

    /// The stored position of `key` in seconds, 0 when there is none.
    Q_INVOKABLE double position(const QString &key) const;
    Q_INVOKABLE bool contains(const QString &key) const { return m_positions.contains(key); }

    /// Remembers a closing report: positions of 5 s or less (or not a number)
    /// change nothing; a position in the last 5 % of a known length forgets
    /// the key; anything else is stored.
    Q_INVOKABLE void save(const QString &key, double position, double duration);
    /// Forgets one key; writes only when an entry was removed.
    Q_INVOKABLE bool remove(const QString &key);
    /// Writes the whole map, replacing the stored value.
    void persist();

signals:
    void positionsChanged();

private:
    SettingsStore &m_settings;
    QHash<QString, double> m_positions;
};
