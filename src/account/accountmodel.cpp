#include "accountmodel.h"

#include "platform/keychainstore.h"
#include "platform/redact.h"

#include "buildinfo.h"
#include "guide/xmltvepg.h"
#include "m3u/m3uloader.h"
#include "offline/downloadsstore.h"
#include "offline/recorder.h"
#include "panel/panelconfig.h"
#include "parental/parentalcontrol.h"
#include "playback/resumestore.h"
#include "session/appstate.h"
#include "session/profilestore.h"

#include <QDesktopServices>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QUrl>

#include <algorithm>

namespace {
const QString kNoValue = QStringLiteral("\u2014");
}

AccountModel::AccountModel(QObject *parent)
    : QObject(parent)
{
}

AppState *AccountModel::appState() const { return m_app; }
ParentalControl *AccountModel::parental() const { return m_parental; }
XmltvEpg *AccountModel::epg() const { return m_epg; }
ProfileStore *AccountModel::profiles() const { return m_profiles; }
Recorder *AccountModel::recorder() const { return m_recorder; }
DownloadsStore *AccountModel::downloads() const { return m_downloads; }
ResumeStore *AccountModel::resume() const { return m_resume; }
PanelConfig *AccountModel::panelConfig() const { return m_panelConfig; }

void AccountModel::setAppState(AppState *app)
{
    if (app == m_app)
        return;
    if (m_app)
        disconnect(m_app, nullptr, this, nullptr);
    m_app = app;
    if (app) {
        connect(app, &AppState::credsChanged, this, &AccountModel::lineChanged);
        connect(app, &AppState::credsChanged, this, &AccountModel::guideSourcesChanged);
        connect(app, &AppState::guideSourcesChanged, this, &AccountModel::guideSourcesChanged);
        connect(app, &AppState::playlistLineupChanged, this, &AccountModel::guideSourcesChanged);
        connect(app, &AppState::streamsChanged, this, &AccountModel::lockedChannelsChanged);
    }
    Q_EMIT sourcesChanged();
    Q_EMIT lineChanged();
    Q_EMIT lockedChannelsChanged();
    Q_EMIT guideSourcesChanged();
}

void AccountModel::setParental(ParentalControl *parental)
{
    if (parental == m_parental)
        return;
    if (m_parental)
        disconnect(m_parental, nullptr, this, nullptr);
    m_parental = parental;
    if (parental)
        connect(parental, &ParentalControl::lockedChannelsChanged, this, &AccountModel::lockedChannelsChanged);
    Q_EMIT sourcesChanged();
    Q_EMIT lockedChannelsChanged();
}

void AccountModel::setEpg(XmltvEpg *epg)
{
    if (epg == m_epg)
        return;
    if (m_epg)
        disconnect(m_epg, nullptr, this, nullptr);
    m_epg = epg;
    if (epg) {
        connect(epg, &XmltvEpg::isReadyChanged, this, &AccountModel::epgStatusChanged);
        connect(epg, &XmltvEpg::statusChanged, this, &AccountModel::epgStatusChanged);
        connect(epg, &XmltvEpg::sourcesChanged, this, &AccountModel::guideSourcesChanged);
    }
    Q_EMIT sourcesChanged();
    Q_EMIT epgStatusChanged();
    Q_EMIT guideSourcesChanged();
}

void AccountModel::setProfiles(ProfileStore *profiles)
{
    if (profiles == m_profiles)
        return;
    if (m_profiles)
        disconnect(m_profiles, nullptr, this, nullptr);
    m_profiles = profiles;
    if (profiles) {
        connect(profiles, &ProfileStore::profilesChanged, this, &AccountModel::profileRowsChanged);
        connect(profiles, &ProfileStore::activeIdChanged, this, &AccountModel::profileRowsChanged);
        connect(profiles, &ProfileStore::credsChanged, this, &AccountModel::profileRowsChanged);
    }
    Q_EMIT sourcesChanged();
    Q_EMIT profileRowsChanged();
}

void AccountModel::setRecorder(Recorder *recorder)
{
    if (recorder == m_recorder)
        return;
    if (m_recorder)
        disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder = recorder;
    if (recorder)
        connect(recorder, &Recorder::recordingsCountChanged, this, &AccountModel::refreshCounts);
    Q_EMIT sourcesChanged();
    refreshCounts();
}

void AccountModel::setDownloads(DownloadsStore *downloads)
{
    if (downloads == m_downloads)
        return;
    if (m_downloads)
        disconnect(m_downloads, nullptr, this, nullptr);
    m_downloads = downloads;
    // Progress reports come a few times a second; the count follows them,
    // since a transfer's file appears only once it is complete.
    if (downloads)
        connect(downloads, &DownloadsStore::itemsChanged, this, &AccountModel::countDownloads);
    Q_EMIT sourcesChanged();
    countDownloads();
}

void AccountModel::setResume(ResumeStore *resume)
{
    if (resume == m_resume)
        return;
    if (m_resume)
        disconnect(m_resume, nullptr, this, nullptr);
    m_resume = resume;
    if (resume)
        connect(resume, &ResumeStore::positionsChanged, this, &AccountModel::countsChanged);
    Q_EMIT sourcesChanged();
    Q_EMIT countsChanged();
}

void AccountModel::setPanelConfig(PanelConfig *config)
{
    if (config == m_panelConfig)
        return;
    if (m_panelConfig)
        disconnect(m_panelConfig, nullptr, this, nullptr);
    m_panelConfig = config;
    if (config)
        connect(config, &PanelConfig::baseURLChanged, this, &AccountModel::panelURLChanged);
    Q_EMIT sourcesChanged();
    Q_EMIT panelURLChanged();
}

QString AccountModel::panelAddress() const
{
    if (!m_app || !m_app->creds())
        return kNoValue;
    const XtreamCreds &line = *m_app->creds();
    if (!line.isPlaylist())
        return line.normalizedHost();
    // A playlist address usually carries the account: shown with it masked.
    const QUrl url = M3uLoader::addressUrl(line.playlist);
    return url.isLocalFile() ? url.toLocalFile() : redact(url);
}

QString AccountModel::userName() const
{
    if (!m_app || !m_app->creds())
        return kNoValue;
    return m_app->creds()->isPlaylist() ? QStringLiteral("M3U-Playlist") : m_app->creds()->username;
}

void AccountModel::setPinMessage(const QString &message)
{
    if (message == m_pinMessage)
        return;
    m_pinMessage = message;
    Q_EMIT pinMessageChanged();
}

bool AccountModel::savePin(const QString &pin, const QString &confirm)
{
    if (!m_parental)
        return false;
    // The screen counts what was typed, blanks included; ParentalControl then
    // trims, so a PIN of blanks passes here and is refused there, silently.
    if (ParentalControl::characterCount(pin) < ParentalControl::kMinimumPinLength) {
        setPinMessage(QStringLiteral("PIN braucht mindestens 4 Ziffern"));
        return false;
    }
    if (pin != confirm) {
        setPinMessage(QStringLiteral("Die PINs stimmen nicht überein"));
        return false;
    }
    if (!m_parental->setPin(pin))
        return false;
    setPinMessage(QStringLiteral("Kindersicherung aktiv"));
    return true;
}

bool AccountModel::disableProtection(const QString &pin)
{
    if (!m_parental)
        return false;
    if (!m_parental->disable(pin)) {
        // After too many wrong PINs the pause says how long to wait.
        const QString pause = m_parental->lockoutText();
        setPinMessage(pause.isEmpty() ? QStringLiteral("PIN falsch") : pause);
        return false;
    }
    setPinMessage(QStringLiteral("Kindersicherung ausgeschaltet"));
    return true;
}

QVariantList AccountModel::lockedChannels() const
{
    if (!m_parental)
        return {};
    QList<qint64> ids(m_parental->lockedChannels().cbegin(), m_parental->lockedChannels().cend());
    std::sort(ids.begin(), ids.end());
    QHash<qint64, QString> names;
    if (m_app && !ids.isEmpty()) {
        const QSet<qint64> wanted(ids.cbegin(), ids.cend());
        for (const LiveStream &s : m_app->streams()) {
            if (wanted.contains(s.stream_id) && !names.contains(s.stream_id))
                names.insert(s.stream_id, s.name);
        }
    }
    QVariantList out;
    out.reserve(ids.size());
    for (qint64 id : ids) {
        const QString label = names.value(id, QStringLiteral("Sender %1").arg(id));
        out.append(QVariantMap{{QStringLiteral("channelId"), id}, {QStringLiteral("label"), label}});
    }
    return out;
}

QString AccountModel::epgStatusText() const
{
    if (!m_epg)
        return QStringLiteral("nicht geladen");
    if (m_epg->isReady())
        return QStringLiteral("geladen");
    return m_epg->status().isEmpty() ? QStringLiteral("nicht geladen") : m_epg->status();
}

QString AccountModel::ageText(const QDateTime &fetched, const QDateTime &now)
{
    if (!fetched.isValid())
        return QStringLiteral("–");
    const qint64 secs = std::max<qint64>(0, fetched.secsTo(now));
    if (secs < 60)
        return QStringLiteral("gerade eben");
    if (secs < 3600)
        return QStringLiteral("vor %1 Min.").arg(secs / 60);
    if (secs < 86400)
        return QStringLiteral("vor %1 Std.").arg(secs / 3600);
    const qint64 days = secs / 86400;
    return days == 1 ? QStringLiteral("vor 1 Tag") : QStringLiteral("vor %1 Tagen").arg(days);
}

QStringList AccountModel::guideSourceAddresses() const
{
    if (!m_app || !m_app->hasCreds())
        return {};
    QStringList out;
    if (const auto own = m_app->xmltvURLString())
        out.append(*own);
    out += m_app->extraGuideAddresses();
    return out;
}

QVariantList AccountModel::guideSources() const
{
    if (!m_app || !m_app->hasCreds())
        return {};
    const QStringList addresses = guideSourceAddresses();
    const QStringList added = m_app->credsValue().guides;
    const QStringList fromPlaylist = m_app->playlistGuideAddresses();
    const bool playlist = m_app->credsValue().isPlaylist();
    const QList<XmltvEpg::SourceInfo> infos = m_epg ? m_epg->sources() : QList<XmltvEpg::SourceInfo>();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantList out;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString &url = addresses[i];
        XmltvEpg::SourceInfo info;
        for (const XmltvEpg::SourceInfo &candidate : infos) {
            if (candidate.url == url && candidate.own == (i == 0))
                info = candidate;
        }
        QString status;
        switch (info.state) {
        case XmltvEpg::SourceInfo::State::Waiting: status = QStringLiteral("wartet"); break;
        case XmltvEpg::SourceInfo::State::Loading: status = QStringLiteral("wird geladen …"); break;
        case XmltvEpg::SourceInfo::State::Ready:
            status = QStringLiteral("geladen · %1 Sender").arg(info.channels);
            break;
        case XmltvEpg::SourceInfo::State::Failed:
            status = info.channels > 0 ? QStringLiteral("nicht aktualisiert · alter Stand, %1 Sender").arg(info.channels)
                                       : QStringLiteral("Fehler: nicht geladen");
            break;
        }
        const bool editable = added.contains(url);
        const qsizetype at = added.indexOf(url);
        out.append(QVariantMap{
            {QStringLiteral("address"), redact(QUrl(url))},
            {QStringLiteral("origin"), editable ? QStringLiteral("hinzugefügt")
                                       : !playlist ? QStringLiteral("Anbieter")
                                       : fromPlaylist.contains(url) ? QStringLiteral("Playlist")
                                                                    : QStringLiteral("hinzugefügt")},
            {QStringLiteral("status"), status},
            {QStringLiteral("age"), ageText(info.fetched, now)},
            {QStringLiteral("editable"), editable},
            {QStringLiteral("canRaise"), editable && at > 0},
            {QStringLiteral("canLower"), editable && at + 1 < added.size()},
        });
    }
    return out;
}

bool AccountModel::addGuideSource(const QString &address)
{
    if (!m_app || !m_app->hasCreds())
        return false;
    const QString text = address.trimmed();
    if (!AppState::isGuideAddress(text)) {
        m_guideSourceMessage = QStringLiteral("Bitte eine http- oder https-Adresse eingeben.");
        Q_EMIT guideSourcesChanged();
        return false;
    }
    if (guideSourceAddresses().contains(text) || m_app->credsValue().guides.contains(text)) {
        m_guideSourceMessage = QStringLiteral("Diese EPG-Quelle ist schon eingetragen.");
        Q_EMIT guideSourcesChanged();
        return false;
    }
    QStringList guides = m_app->credsValue().guides;
    guides.append(text);
    m_guideSourceMessage = QStringLiteral("EPG-Quelle hinzugefügt.");
    storeLineGuides(guides);
    return true;
}

void AccountModel::removeGuideSource(int row)
{
    if (!m_app || !m_app->hasCreds())
        return;
    const QStringList addresses = guideSourceAddresses();
    QStringList guides = m_app->credsValue().guides;
    if (row < 0 || row >= addresses.size() || !guides.removeOne(addresses[row]))
        return;
    m_guideSourceMessage = QStringLiteral("EPG-Quelle entfernt.");
    storeLineGuides(guides);
}

void AccountModel::moveGuideSource(int row, int delta)
{
    if (!m_app || !m_app->hasCreds())
        return;
    const QStringList addresses = guideSourceAddresses();
    QStringList guides = m_app->credsValue().guides;
    const qsizetype at = row >= 0 && row < addresses.size() ? guides.indexOf(addresses[row]) : -1;
    const qsizetype to = at + (delta < 0 ? -1 : 1);
    if (at < 0 || to < 0 || to >= guides.size())
        return;
    guides.swapItemsAt(at, to);
    m_guideSourceMessage.clear();
    storeLineGuides(guides);
}

void AccountModel::storeLineGuides(const QStringList &guides)
{
    const XtreamCreds before = m_app->credsValue();
    m_app->setLineGuides(guides);
    // The profile holding this line takes it along, or a profile switch would bring the old list back.
    if (m_profiles && m_profiles->activeId() && m_profiles->creds(*m_profiles->activeId()) == before)
        m_profiles->setCreds(m_app->credsValue(), *m_profiles->activeId());
    Q_EMIT guideSourcesChanged();
}

void AccountModel::refreshGuide()
{
    if (!m_app || !m_epg)
        return;
    if (const auto url = m_app->xmltvURLString())
        m_epg->load(*url, true);
}

QVariantList AccountModel::profileRows() const
{
    if (!m_profiles)
        return {};
    QVariantList out;
    for (const Profile &p : m_profiles->profiles()) {
        const bool active = m_profiles->activeId() == p.id;
        const auto color = colorFromHex(p.colorHex);
        // The active row shows its check mark instead, so its line is not read.
        const ProfileStore::LineState line = active ? ProfileStore::LineState::Stored : m_profiles->lineState(p.id);
        out.append(QVariantMap{
            {QStringLiteral("id"), p.id},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("color"), color ? QVariant(*color) : QVariant()},
            {QStringLiteral("isActive"), active},
            {QStringLiteral("hasLine"), line != ProfileStore::LineState::None},
            {QStringLiteral("lineUnreadable"), line == ProfileStore::LineState::Unreadable},
        });
    }
    return out;
}

bool AccountModel::chooseProfile(const QString &profileId)
{
    if (!m_profiles || !m_app)
        return true;
    setProfileMessage(QString());
    switch (m_profiles->lineState(profileId)) {
    case ProfileStore::LineState::Stored:
        if (const auto line = m_profiles->creds(profileId)) {
            m_profiles->setActiveId(profileId);
            m_profiles->persist();
            m_app->switchLine(line);
            // The Live tab stays created across the switch; its channels come
            // from the new line at once instead of after the next refresh.
            m_app->startLoad();
        }
        return true;
    case ProfileStore::LineState::Unreadable:
        setProfileMessage(KeychainStore::readFailedText());
        return true;
    case ProfileStore::LineState::None:
        break;
    }
    if (!m_app->creds())
        return true;
    // Without a keychain the profile's own line was lost with the last run;
    // quietly putting the session's line there would make it look kept.
    if (!m_profiles->keepsLines())
        return false;
    adoptCurrentLine(profileId);
    return true;
}

void AccountModel::adoptCurrentLine(const QString &profileId)
{
    if (!m_profiles || !m_app || !m_app->creds())
        return;
    m_profiles->setCreds(m_app->creds(), profileId);
    m_profiles->setActiveId(profileId);
    m_profiles->persist();
}

void AccountModel::setProfileMessage(const QString &message)
{
    if (m_profileMessage == message)
        return;
    m_profileMessage = message;
    Q_EMIT profileMessageChanged();
}

bool AccountModel::createProfile(const QString &name)
{
    if (!m_profiles)
        return false;
    const QString trimmed = ParentalControl::trimBlanks(name);
    if (trimmed.isEmpty())
        return false;
    const Profile profile = m_profiles->add(trimmed);
    if (m_app && m_app->creds())
        m_profiles->setCreds(m_app->creds(), profile.id);
    return true;
}

void AccountModel::storeCurrentLine(const QString &profileId)
{
    if (m_profiles && m_app && m_app->creds())
        m_profiles->setCreds(m_app->creds(), profileId);
}

void AccountModel::deleteProfile(const QString &profileId)
{
    if (m_profiles)
        m_profiles->remove(profileId);
}

QString AccountModel::recordingsFolder() const
{
    return m_recorder ? m_recorder->recordingsDirectory() : QString();
}

void AccountModel::openRecordingsFolder() const
{
    const QString folder = recordingsFolder();
    if (!folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString AccountModel::downloadsText() const
{
    return QStringLiteral("%1 gespeichert").arg(m_downloadedCount);
}

int AccountModel::resumeCount() const
{
    return m_resume ? m_resume->count() : 0;
}

QString AccountModel::resumeText() const
{
    return QStringLiteral("%1 Titel").arg(resumeCount());
}

void AccountModel::countDownloads()
{
    // A file at the entry's place counts, whether or not the entry says finished.
    const int count = m_downloads ? m_downloads->finishedCount() : 0;
    if (count == m_downloadedCount)
        return;
    m_downloadedCount = count;
    Q_EMIT countsChanged();
}

QString AccountModel::panelURL() const
{
    return m_panelConfig ? m_panelConfig->baseURLText() : QString();
}

bool AccountModel::panelURLIsDefault() const
{
    return !m_panelConfig || m_panelConfig->baseURLText() == PanelConfig::defaultBaseURL();
}

bool AccountModel::panelURLOverridden() const
{
    return m_panelConfig && m_panelConfig->isOverridden();
}

void AccountModel::setPanelURLMessage(const QString &message, bool refused)
{
    if (message == m_panelURLMessage && refused == m_panelURLRefused)
        return;
    m_panelURLMessage = message;
    m_panelURLRefused = refused;
    Q_EMIT panelURLMessageChanged();
}

bool AccountModel::applyPanelURL(const QString &text)
{
    if (!m_panelConfig)
        return false;
    if (const QString problem = PanelConfig::problemWith(text); !problem.isEmpty()) {
        setPanelURLMessage(problem, true);
        return false;
    }
    m_panelConfig->setBaseURL(text);
    setPanelURLMessage(m_panelConfig->isOverridden()
                           ? QStringLiteral("Gespeichert. Für diesen Start gilt weiter die Adresse aus --panel-url.")
                           : QStringLiteral("Gespeichert."),
                       false);
    return true;
}

void AccountModel::resetPanelURL()
{
    if (!m_panelConfig)
        return;
    m_panelConfig->resetBaseURL();
    setPanelURLMessage(m_panelConfig->isOverridden()
                           ? QStringLiteral("Standard gespeichert. Für diesen Start gilt weiter die Adresse aus --panel-url.")
                           : QStringLiteral("Standard-Server wird verwendet."),
                       false);
}

void AccountModel::refreshCounts()
{
    // A download's file deleted outside the app is noticed here too.
    countDownloads();

    int recordings = 0;
    if (m_recorder) {
        // Hidden entries count too; a recording package counts once.
        recordings = int(QDir(m_recorder->recordingsDirectory())
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                             .size());
    }
    if (recordings != m_recordingsCount) {
        m_recordingsCount = recordings;
        Q_EMIT countsChanged();
    }
}

std::optional<QColor> AccountModel::colorFromHex(const QString &text)
{
    QString hex = ParentalControl::trimBlanks(text);
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() != 6)
        return std::nullopt;
    // Digits only: a sign the integer parser would take is no colour.
    const bool allHex = std::all_of(hex.cbegin(), hex.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!allHex || !ok)
        return std::nullopt;
    return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

QString AccountModel::versionLine(const QString &version, const QString &build)
{
    return QStringLiteral("Orvanta Player %1 \u00B7 Build %2")
        .arg(version.isEmpty() ? QStringLiteral("0.1.0") : version, build.isEmpty() ? QStringLiteral("?") : build);
}

QString AccountModel::versionLine() const
{
    return versionLine(QStringLiteral(ORVANTA_VERSION_TEXT), QStringLiteral(ORVANTA_BUILD_REVISION));
}
