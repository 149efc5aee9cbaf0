#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("session/appstate.h")
Q_MOC_INCLUDE("session/profilestore.h")
Q_MOC_INCLUDE("parental/parentalcontrol.h")
Q_MOC_INCLUDE("guide/xmltvepg.h")
Q_MOC_INCLUDE("offline/recorder.h")
Q_MOC_INCLUDE("offline/downloadsstore.h")
Q_MOC_INCLUDE("playback/resumestore.h")
Q_MOC_INCLUDE("panel/panelconfig.h")

class AppState;
class DownloadsStore;
class PanelConfig;
class ParentalControl;
class ProfileStore;
class Recorder;
class ResumeStore;
class XmltvEpg;

/// The account screen's rules and derived texts: the line shown, the PIN
/// flow and its messages, the locked channels, the guide status, choosing
/// and creating profiles, the stored counts, the panel server's address and
/// the version line. It owns no stored data; every change goes through the
/// shared state objects.
class AccountModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY sourcesChanged)
    Q_PROPERTY(ParentalControl *parental READ parental WRITE setParental NOTIFY sourcesChanged)
    Q_PROPERTY(XmltvEpg *epg READ epg WRITE setEpg NOTIFY sourcesChanged)
    Q_PROPERTY(ProfileStore *profiles READ profiles WRITE setProfiles NOTIFY sourcesChanged)
    Q_PROPERTY(Recorder *recorder READ recorder WRITE setRecorder NOTIFY sourcesChanged)
    Q_PROPERTY(DownloadsStore *downloads READ downloads WRITE setDownloads NOTIFY sourcesChanged)
    Q_PROPERTY(ResumeStore *resume READ resume WRITE setResume NOTIFY sourcesChanged)
    Q_PROPERTY(PanelConfig *panelConfig READ panelConfig WRITE setPanelConfig NOTIFY sourcesChanged)

    /// The line's server address, or "—" without a line.
    Q_PROPERTY(QString panelAddress READ panelAddress NOTIFY lineChanged)
    /// The line's user name, or "—".
    Q_PROPERTY(QString userName READ userName NOTIFY lineChanged)
    /// Outcome of the last PIN action; empty until there is one.
    Q_PROPERTY(QString pinMessage READ pinMessage NOTIFY pinMessageChanged)
    /// Locked channels in ascending number order, as {channelId, label}.
    Q_PROPERTY(QVariantList lockedChannels READ lockedChannels NOTIFY lockedChannelsChanged)
    /// "geladen", the guide's progress or error text, or "nicht geladen".
    Q_PROPERTY(QString epgStatusText READ epgStatusText NOTIFY epgStatusChanged)
    /// The line's guide sources in priority order: {"address", "origin", "status",
    /// "age", "editable", "canRaise", "canLower"}; addresses shown without credentials.
    Q_PROPERTY(QVariantList guideSources READ guideSources NOTIFY guideSourcesChanged)
    /// Why an address was refused, or that it was added; empty otherwise.
    Q_PROPERTY(QString guideSourceMessage READ guideSourceMessage NOTIFY guideSourcesChanged)
    /// Outcome of the last profile choice that could not be carried out; empty otherwise.
    Q_PROPERTY(QString profileMessage READ profileMessage NOTIFY profileMessageChanged)
    /// Profiles in creation order, as {id, name, color, isActive, hasLine, lineUnreadable}.
    Q_PROPERTY(QVariantList profileRows READ profileRows NOTIFY profileRowsChanged)
    /// Entries directly inside the recordings folder, hidden ones included.
    Q_PROPERTY(int recordingsCount READ recordingsCount NOTIFY countsChanged)
    Q_PROPERTY(QString recordingsFolder READ recordingsFolder NOTIFY sourcesChanged)
    /// Downloads whose file is in the downloads folder, finished or not.
    Q_PROPERTY(int downloadedCount READ downloadedCount NOTIFY countsChanged)
    /// "3 gespeichert".
    Q_PROPERTY(QString downloadsText READ downloadsText NOTIFY countsChanged)
    /// Stored resume positions.
    Q_PROPERTY(int resumeCount READ resumeCount NOTIFY countsChanged)
    /// "12 Titel".
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY countsChanged)
    /// The panel server's address in force, "" without a PanelConfig.
    Q_PROPERTY(QString panelURL READ panelURL NOTIFY panelURLChanged)
    /// The address in force is the built-in one.
    Q_PROPERTY(bool panelURLIsDefault READ panelURLIsDefault NOTIFY panelURLChanged)
    /// True while `--panel-url` decides the address for this run.
    Q_PROPERTY(bool panelURLOverridden READ panelURLOverridden NOTIFY sourcesChanged)
    /// Outcome of the last change of the panel address; empty until there is one.
    Q_PROPERTY(QString panelURLMessage READ panelURLMessage NOTIFY panelURLMessageChanged)
    /// The last change was refused; `panelURLMessage` says why.
    Q_PROPERTY(bool panelURLRefused READ panelURLRefused NOTIFY panelURLMessageChanged)
    /// "Orvanta Player 0.1.0 · Build abc1234".
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

public:
    explicit AccountModel(QObject *parent = nullptr);

    AppState *appState() const;
    ParentalControl *parental() const;
    XmltvEpg *epg() const;
    ProfileStore *profiles() const;
    Recorder *recorder() const;
    DownloadsStore *downloads() const;
    ResumeStore *resume() const;
    PanelConfig *panelConfig() const;
    void setAppState(AppState *app);
    void setParental(ParentalControl *parental);
    void setEpg(XmltvEpg *epg);
    void setProfiles(ProfileStore *profiles);
    void setRecorder(Recorder *recorder);
    void setDownloads(DownloadsStore *downloads);
    void setResume(ResumeStore *resume);
    void setPanelConfig(PanelConfig *config);

    QString panelAddress() const;
    QString userName() const;
    QString pinMessage() const { return m_pinMessage; }
    QString profileMessage() const { return m_profileMessage; }
    QVariantList lockedChannels() const;
    QString epgStatusText() const;
    QVariantList profileRows() const;
    int recordingsCount() const { return m_recordingsCount; }
    QString recordingsFolder() const;
    int downloadedCount() const { return m_downloadedCount; }
    QString downloadsText() const;
    int resumeCount() const;
    QString resumeText() const;
    QString panelURL() const;
    bool panelURLIsDefault() const;
    bool panelURLOverridden() const;
    QString panelURLMessage() const { return m_panelURLMessage; }
    bool panelURLRefused() const { return m_panelURLRefused; }
    QString versionLine() const;

    /// "PIN speichern und Sperre aktivieren"; true when the protection went on
    /// and the two fields should be emptied.
    Q_INVOKABLE bool savePin(const QString &pin, const QString &confirm);
    /// "Kindersicherung ausschalten"; true when it went off and the field should be emptied.
    Q_INVOKABLE bool disableProtection(const QString &pin);
    /// Downloads the guide again, even when a cached one is loaded; nothing without a line.
    Q_INVOKABLE void refreshGuide();
    /// Makes the profile active: switches the session to the profile's line,
    /// or gives a profile without one the session's line. False, changing
    /// nothing, when it must ask first: without a keychain a profile's line is
    /// lost at the end of a run, and putting the session's line in its place
    /// is the user's decision (adoptCurrentLine()). A line the keychain failed
    /// to give is never replaced; `profileMessage` says so.
    Q_INVOKABLE bool chooseProfile(const QString &profileId);
    /// The answer "Aktuelle Line übernehmen" to chooseProfile()'s question:
    /// the session's line goes into the profile, which becomes active.
    Q_INVOKABLE void adoptCurrentLine(const QString &profileId);
    /// Creates a profile with the session's line; false (field kept) when
    /// the name is only blanks and tabs.
    Q_INVOKABLE bool createProfile(const QString &name);
    /// "Aktuelle Line hinterlegen": the session's line goes into the profile.
    Q_INVOKABLE void storeCurrentLine(const QString &profileId);
    Q_INVOKABLE void deleteProfile(const QString &profileId);
    /// Opens the recordings folder in the desktop's file manager.
    Q_INVOKABLE void openRecordingsFolder() const;
    /// Counts files afresh (the screen calls it whenever it shows).
    Q_INVOKABLE void refreshCounts();

    /// Stores a new panel address for the panel's later requests; false, with
    /// the reason in `panelURLMessage`, when it is no http(s) address.
    Q_INVOKABLE bool applyPanelURL(const QString &text);
    /// Goes back to the built-in panel address.
    Q_INVOKABLE void resetPanelURL();

    /// A colour from "#RRGGBB" or "RRGGBB" with blanks or tabs around; absent
    /// unless exactly six hexadecimal digits remain.
    static std::optional<QColor> colorFromHex(const QString &text);
    /// The version line from a version and a build text (empty: "0.1.0" / "?").
    static QString versionLine(const QString &version, const QString &build);

    QVariantList guideSources() const;
    QString guideSourceMessage() const { return m_guideSourceMessage; }
    /// Adds a guide address behind the line's sources; false (with the reason in
    /// guideSourceMessage) for an address that is not http(s) or is listed already.
    Q_INVOKABLE bool addGuideSource(const QString &address);
    /// Removes or moves one of the sources the user added, by its row in guideSources.
    Q_INVOKABLE void removeGuideSource(int row);
    Q_INVOKABLE void moveGuideSource(int row, int delta);
    /// "gerade eben", "vor 5 Min.", "vor 3 Std.", "vor 2 Tagen"; "–" for no time.
    static QString ageText(const QDateTime &fetched, const QDateTime &now);

Q_SIGNALS:
    void guideSourcesChanged();
    void sourcesChanged();
    void lineChanged();
    void pinMessageChanged();
    void profileMessageChanged();
    void lockedChannelsChanged();
    void epgStatusChanged();
    void profileRowsChanged();
    void countsChanged();
    void panelURLChanged();
    void panelURLMessageChanged();

private:
    void setPinMessage(const QString &message);
    void setProfileMessage(const QString &message);
    void setPanelURLMessage(const QString &message, bool refused);
    void countDownloads();
    /// Every source with its address in full, in the order guideSources shows.
    QStringList guideSourceAddresses() const;
    void storeLineGuides(const QStringList &guides);

    QPointer<AppState> m_app;
    QPointer<ParentalControl> m_parental;
    QPointer<XmltvEpg> m_epg;
    QPointer<ProfileStore> m_profiles;
    QPointer<Recorder> m_recorder;
    QPointer<DownloadsStore> m_downloads;
    QPointer<ResumeStore> m_resume;
    QPointer<PanelConfig> m_panelConfig;
    QString m_pinMessage;
    QString m_profileMessage;
    QString m_panelURLMessage;
    QString m_guideSourceMessage;
    bool m_panelURLRefused = false;
    int m_recordingsCount = 0;
    int m_downloadedCount = 0;
};
