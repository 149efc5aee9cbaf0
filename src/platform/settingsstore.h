#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

/// The app's per-app key-value settings: typed values (bool, 64-bit integer,
/// double, string, binary data, arrays and dictionaries of these) kept in one
/// JSON file and written through atomically: the changes of one event-loop
/// turn reach the file in one write at the end of that turn, and whatever is
/// still pending is written by flush() and the destructor.
///
/// One instance is shared by all state objects; it lives on the main thread.
/// Reading a key as another type than it was stored with gives absent, so
/// callers fall back to their defaults.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    /// `AppPaths::configDirectory() + "/settings.json"`.
    static QString defaultFilePath();

    /// Reads `filePath` (the default file when empty). A missing file gives an
    /// empty store; a damaged one is moved aside as
    /// `<file>.damaged-<UTC timestamp>` and the store starts empty.
    explicit SettingsStore(const QString &filePath = QString(), QObject *parent = nullptr);
    ~SettingsStore() override;

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    QStringList keys() const;

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> intValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    /// Elements come back as bool, qint64, double, QString, QByteArray,
    /// QVariantList or QVariantMap.
    std::optional<QVariantList> arrayValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    /// Elements may be bool, any integer type, float/double, QString,
    /// QByteArray, QStringList, QVariantList or QVariantMap; a list holding
    /// anything else is refused as a whole and the stored value stays.
    void setArray(const QString &key, const QVariantList &value);
    void setDictionary(const QString &key, const QVariantMap &value);
    void remove(const QString &key);

    /// Writes pending changes now (before another reader opens the file, or
    /// at quit); nothing happens when the file is up to date.
    void flush();

    /// Path the last damaged file was moved to in the constructor, if any.
    QString damagedFileBackup() const { return m_damagedBackup; }

Q_SIGNALS:
    /// Emitted after a key was set to a different value or removed.
    void valueChanged(const QString &key);

private:
    void load();
    void put(const QString &key, const QJsonValue &tagged);
    void scheduleSave();
    void save();

    QString m_filePath;
    QString m_damagedBackup;
    // Values stay in their tagged JSON form; entries this build cannot decode
    // read as absent but are written back untouched.
    QJsonObject m_values;
    bool m_savePending = false;
};
