#include "parentalcontrol.h"

#include "platform/logging.h"
#include "platform/settingsstore.h"

#include <QDateTime>
#include <QTextBoundaryFinder>

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace {

/// Blanks in the sense of the PIN rule: tab and the Unicode space separators.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

namespace {

/// The pause that follows wrong PIN number `failures` (counted from 1).
int lockoutFor(int failures)
{
    if (failures < ParentalControl::kFreeAttempts)
        return 0;
    const int doublings = std::min(failures - ParentalControl::kFreeAttempts, 20);
    return int(std::min<qint64>(qint64(ParentalControl::kFirstLockoutSeconds) << doublings,
                                ParentalControl::kLongestLockoutSeconds));
}

} // namespace

ParentalControl::ParentalControl(SettingsStore &settings, QObject *parent)
    : ParentalControl(settings, Clock(), parent)
{
}

ParentalControl::ParentalControl(SettingsStore &settings, Clock clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    m_failedAttempts = int(std::clamp<qint64>(m_settings.intValue(kFailedAttemptsKey).value_or(0), 0, 1000));
    m_lockedUntil = std::max<qint64>(0, m_settings.intValue(kLockedUntilKey).value_or(0));
    // A clock set back must not stretch a pause beyond its length.
    const qint64 longest = m_clock() + qint64(lockoutFor(m_failedAttempts)) * 1000;
    if (m_lockedUntil > longest)
        m_lockedUntil = longest;
    m_lockoutTicks.setInterval(1000);
    connect(&m_lockoutTicks, &QTimer::timeout, this, [this] {
        if (lockoutSeconds() == 0)
            m_lockoutTicks.stop();
        Q_EMIT lockoutChanged();
    });
    startLockoutTicks();

    m_enabled = m_settings.boolValue(kEnabledKey).value_or(false);
    // A list with anything but integers is ignored as a whole rather than
    // guessed at.
    if (const auto stored = m_settings.arrayValue(kLockedChannelsKey)) {
        QSet<qint64> locked;
        bool valid = true;
        for (const QVariant &v : *stored) {
            if (v.typeId() != QMetaType::LongLong) {
                valid = false;
                break;
            }
            locked.insert(v.toLongLong());
        }
        if (valid)
            m_locked = locked;
        else
            qCWarning(lcParental) << "Ignoring stored locked channels: not all are integers";
    }
}

void ParentalControl::setEnabled(bool enabled)
{
    m_settings.setBool(kEnabledKey, enabled);
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT isEnabledChanged();
}

void ParentalControl::setUnlockedThisSession(bool unlocked)
{
    if (m_unlockedThisSession == unlocked)
        return;
    m_unlockedThisSession = unlocked;
    Q_EMIT unlockedThisSessionChanged();
}

QVariantList ParentalControl::lockedChannelList() const
{
    QList<qint64> ids(m_locked.cbegin(), m_locked.cend());
    std::sort(ids.begin(), ids.end());
    QVariantList out;
    out.reserve(ids.size());
    for (qint64 id : ids)
        out.append(id);
    return out;
}

bool ParentalControl::setPin(const QString &pin)
{
    const QString trimmed = trimBlanks(pin);
    if (characterCount(trimmed) < kMinimumPinLength)
        return false;
    const QString digest = hash(trimmed);
    if (digest.isEmpty())
        return false;
    m_settings.setString(kPinHashKey, digest);
    setEnabled(true);
    return true;
}

bool ParentalControl::disable(const QString &pin)
{
    if (!tryPin(pin))
        return false;
    setEnabled(false);
    setUnlockedThisSession(true);
    return true;
}

bool ParentalControl::verify(const QString &pin) const
{
    const auto stored = m_settings.stringValue(kPinHashKey);
    if (!stored)
        return false;
    const QString digest = hash(trimBlanks(pin));
    return !digest.isEmpty() && *stored == digest;
}

bool ParentalControl::tryPin(const QString &pin)
{
    if (lockoutSeconds() > 0)
        return false;
    if (verify(pin)) {
        if (m_failedAttempts != 0 || m_lockedUntil != 0) {
            m_failedAttempts = 0;
            m_lockedUntil = 0;
            m_settings.remove(kFailedAttemptsKey);
            m_settings.remove(kLockedUntilKey);
            Q_EMIT lockoutChanged();
        }
        return true;
    }
    ++m_failedAttempts;
    m_settings.setInt(kFailedAttemptsKey, m_failedAttempts);
    if (const int seconds = lockoutFor(m_failedAttempts)) {
        m_lockedUntil = m_clock() + qint64(seconds) * 1000;
        m_settings.setInt(kLockedUntilKey, m_lockedUntil);
        qCInfo(lcParental) << "PIN entry paused for" << seconds << "s after" << m_failedAttempts << "wrong PINs";
        startLockoutTicks();
        Q_EMIT lockoutChanged();
    }
    return false;
}

int ParentalControl::lockoutSeconds() const
{
    const qint64 left = m_lockedUntil - m_clock();
    return left > 0 ? int((left + 999) / 1000) : 0;
}

QString ParentalControl::lockoutText() const
{
    const int seconds = lockoutSeconds();
    return seconds > 0 ? lockoutText(seconds) : QString();
}

QString ParentalControl::lockoutText(int seconds)
{
    QString wait;
    if (seconds < 60)
        wait = QStringLiteral("%1 s").arg(seconds);
    else if (seconds < 3600)
        wait = seconds % 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                            : QStringLiteral("%1 min").arg(seconds / 60);
    else
        wait = QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
    return QStringLiteral("Zu viele falsche Eingaben. Nächster Versuch in %1.").arg(wait);
}

void ParentalControl::startLockoutTicks()
{
    if (lockoutSeconds() > 0 && !m_lockoutTicks.isActive())
        m_lockoutTicks.start();
}

bool ParentalControl::setLocked(qint64 channelId, bool locked, const QString &pin)
{
    if (locked == m_locked.contains(channelId))
        return true;
    if (!locked && m_enabled && !tryPin(pin))
        return false;
    toggleLock(channelId);
    return true;
}

void ParentalControl::toggleLock(qint64 channelId)
{
    if (!m_locked.remove(channelId))
        m_locked.insert(channelId);
    m_settings.setArray(kLockedChannelsKey, lockedChannelList());
    Q_EMIT lockedChannelsChanged();
}

bool ParentalControl::looksAdult(const QString &name)
{
    static const std::array<QLatin1String, 8> keywords = {
        QLatin1String("fsk18"), QLatin1String("fsk 18"), QLatin1String("adult"), QLatin1String("xxx"),
        QLatin1String("erotic"), QLatin1String("erotik"), QLatin1String("porn"), QLatin1String("18+"),
    };
    const QString lower = name.toLower();
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](QLatin1String k) { return lower.contains(k); });
}

bool ParentalControl::needsPin(qint64 channelId, const QString &categoryName, const QString &channelName) const
{
    if (!m_enabled || m_unlockedChannels.contains(channelId))
        return false;
    return m_locked.contains(channelId) || looksAdult(categoryName) || looksAdult(channelName);
}

void ParentalControl::unlockChannelForSession(qint64 channelId)
{
    if (m_unlockedChannels.contains(channelId))
        return;
    m_unlockedChannels.insert(channelId);
    Q_EMIT sessionUnlocksChanged();
}

int ParentalControl::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString ParentalControl::trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString ParentalControl::hash(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        // Unreachable in practice; callers treat an empty hash as a failure.
        qCWarning(lcParental) << "SHA-256 failed";
        return QString();
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), int(length)).toHex());
}
