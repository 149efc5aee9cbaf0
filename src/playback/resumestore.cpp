#include "resumestore.h"

#include "platform/settingsstore.h"

#include <cmath>

ResumeStore::ResumeStore(SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    const std::optional<QVariantMap> stored = m_settings.dictionaryValue(QString::fromLatin1(kSettingsKey));
    if (!stored)
        return;
    QHash<QString, double> read;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const int type = it.value().typeId();
        // One foreign value means the map is not ours to trust; all or nothing.
        if (type != QMetaType::Double && type != QMetaType::LongLong)
            return;
        read.insert(it.key(), it.value().toDouble());
    }
    m_positions = std::move(read);
}

QString ResumeStore::movieKey(qint64 streamId)
{
    return QStringLiteral("movie:") + QString::number(streamId);
}

QString ResumeStore::episodeKey(const QString &episodeId)
{
    return QStringLiteral("series:") + episodeId;
}

QVariantMap ResumeStore::positionsMap() const
{
    QVariantMap map;
    for (auto it = m_positions.cbegin(); it != m_positions.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

double ResumeStore::position(const QString &key) const
{
    return m_positions.value(key, 0.0);
}

void ResumeStore::save(const QString &key, double position, double duration)
{
    // Also false for NaN: a report without a real position keeps what was stored.
    if (!(position > 5.0))
        return;
    if (duration > 0 && position >= 0.95 * duration) {
        remove(key);
        return;
    }
    // An infinite position is no place to resume from.
    if (!std::isfinite(position))
        return;
    auto it = m_positions.find(key);
    if (it != m_positions.end() && it.value() == position)
        return;
    m_positions.insert(key, position);
    persist();
    emit positionsChanged();
}

bool ResumeStore::remove(const QString &key)
{
    if (!m_positions.remove(key))
        return false;
    persist();
    emit positionsChanged();
    return true;
}

void ResumeStore::persist()
{
    m_settings.setDictionary(QString::fromLatin1(kSettingsKey), positionsMap());
}
