#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class AppState;
class ChannelPrefs;
class ParentalControl;
class ProfileStore;
class ResumeStore;
class SettingsStore;

/// Playlist channels were once known by their place in the file and groups by their
/// index, so favourites, locks, hidden groups, the group order and replay positions were
/// stored under those. The first time each playlist line that was stored back then is read
/// again, what was stored for a place is copied to the id of the channel now at that
/// place (what the user saw marked), once per line. The old entries stay: the sets are
/// shared with panel lines, whose stream numbers they may equally be.
class PlaylistIdCarryOver : public QObject
{
    Q_OBJECT

public:
    /// The lines still to carry over. Written on the first start that has stable ids, from
    /// the lines stored then; a line added later never had place ids.
    static inline const QString kPendingKey = QStringLiteral("m3u.placeIdLines.v1");

    PlaylistIdCarryOver(AppState &app, ProfileStore &profiles, SettingsStore &settings, ChannelPrefs &prefs,
                        ParentalControl &parental, ResumeStore &resume, QObject *parent = nullptr);

    /// The lines not carried over yet.
    QStringList pendingLines() const;

private:
    void carryOver();

    AppState &m_app;
    SettingsStore &m_settings;
    ChannelPrefs &m_prefs;
    ParentalControl &m_parental;
    ResumeStore &m_resume;
};
