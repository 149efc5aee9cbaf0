#include "playlistidcarryover.h"

#include "live/channelprefs.h"
#include "m3u/m3ulineup.h"
#include "parental/parentalcontrol.h"
#include "platform/settingsstore.h"
#include "playback/resumestore.h"
#include "session/appstate.h"
#include "session/catchupservice.h"
#include "session/profilestore.h"

#include <QRegularExpression>

PlaylistIdCarryOver::PlaylistIdCarryOver(AppState &app, ProfileStore &profiles, SettingsStore &settings,
                                         ChannelPrefs &prefs, ParentalControl &parental, ResumeStore &resume,
                                         QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_settings(settings)
    , m_prefs(prefs)
    , m_parental(parental)
    , m_resume(resume)
{
    if (!m_settings.contains(kPendingKey)) {
        // The active line and every profile's: any of them may have been read with place ids.
        QList<XtreamCreds> stored;
        if (m_app.creds())
            stored.append(*m_app.creds());
        for (const Profile &p : profiles.profiles()) {
            if (const auto line = profiles.creds(p.id))
                stored.append(*line);
        }
        QVariantList pending;
        for (const XtreamCreds &line : std::as_const(stored)) {
            const QString id = AppState::lineIdOf(line);
            if (line.isPlaylist() && !pending.contains(id))
                pending.append(id);
        }
        m_settings.setArray(kPendingKey, pending);
    }
    connect(&m_app, &AppState::playlistLineupChanged, this, &PlaylistIdCarryOver::carryOver);
    carryOver();
}

QStringList PlaylistIdCarryOver::pendingLines() const
{
    QStringList out;
    for (const QVariant &v : m_settings.arrayValue(kPendingKey).value_or(QVariantList())) {
        if (v.typeId() == QMetaType::QString)
            out.append(v.toString());
    }
    return out;
}

void PlaylistIdCarryOver::carryOver()
{
    const std::shared_ptr<const M3uLineup> lineup = m_app.playlistLineup();
    if (!lineup)
        return;
    QStringList pending = pendingLines();
    if (pending.removeAll(m_app.playlistLineupLineId()) == 0)
        return;

    QSet<qint64> favourites = m_prefs.favorites();
    for (qint64 place : m_prefs.favorites()) {
        if (const auto id = lineup->channelIdAtPlace(place))
            favourites.insert(*id);
    }
    if (favourites != m_prefs.favorites())
        m_prefs.setFavorites(favourites);

    const QSet<qint64> locked = m_parental.lockedChannels();
    for (qint64 place : locked) {
        if (const auto id = lineup->channelIdAtPlace(place))
            m_parental.setLocked(*id, true);
    }

    QSet<QString> hidden = m_prefs.hiddenCategories();
    for (const QString &index : m_prefs.hiddenCategories()) {
        if (const auto id = lineup->groupIdForIndexId(index))
            hidden.insert(*id);
    }
    if (hidden != m_prefs.hiddenCategories())
        m_prefs.setHiddenCategories(hidden);

    // Each group takes the place its index had in the user's order.
    const QStringList order = m_prefs.categoryOrder();
    QStringList carried;
    for (const QString &index : order) {
        carried.append(index);
        const auto id = lineup->groupIdForIndexId(index);
        if (id && !order.contains(*id) && !carried.contains(*id))
            carried.append(*id);
    }
    if (carried != order)
        m_prefs.setCategoryOrder(carried);

    static const QRegularExpression archiveKey(QStringLiteral("^archive:([1-9][0-9]*):(-?[0-9]+)$"));
    const QHash<QString, double> positions = m_resume.positions();
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        const QRegularExpressionMatch m = archiveKey.match(it.key());
        if (!m.hasMatch())
            continue;
        const auto id = lineup->channelIdAtPlace(m.captured(1).toLongLong());
        if (!id)
            continue;
        const QString key = CatchupService::resumeKey(*id, QDateTime::fromSecsSinceEpoch(m.captured(2).toLongLong()));
        if (!m_resume.contains(key))
            m_resume.save(key, it.value(), 0);
    }

    QVariantList rest;
    for (const QString &line : std::as_const(pending))
        rest.append(line);
    m_settings.setArray(kPendingKey, rest);
}
