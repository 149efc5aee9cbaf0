/*
 * Appends steps to a list that walks the running app through screens: three for the group picker,
 * five for the account screen. A step bundles small functions that say whether it applies, bring
 * the screen into shape, tell when it is ready and, for some, put things back. The steps of one
 * family share a memory object, in which an enter function records earlier settings for a leave
 * function to restore. The group steps depend on their order: the first opens the picker, the next
 * two apply only while it is shown, and the last closes it.
 */
#include "accounttoursteps.h"

#include "account/accountmodel.h"
#include "guide/xmltvepg.h"
#include "live/channelprefs.h"
#include "live/grouppickermodel.h"
#include "parental/parentalcontrol.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"
#include "session/profilestore.h"
#include "toursteps.h"

#include <QSet>

#include <array>
#include <memory>
#include <optional>

namespace {

const QString kListView = QStringLiteral("channelListView");
const QString kPicker = QStringLiteral("groupPickerView");
const QString kAccount = QStringLiteral("accountView");
const QString kTourPin = QStringLiteral("2468");

// Reads a view's property as a QObject and casts it to the wanted class. The result is null when
// the property holds no object or one of another class, so callers test it before use.
template<typename T>
T *objectOf(const TourContext &c, const QString &name, const char *property)
{
    return qobject_cast<T *>(c.property(name, property).value<QObject *>());
}

// Shared by the three group steps: the first fills the hidden sets, all three use the flags, and
// the last one's leave function writes the sets back and resets the whole struct.
struct GroupTourMemory
{
    // Tells a real snapshot from the empty default sets; without it, leaving could overwrite the
    // user's hidden groups with nothing.
    bool saved = false;
    QSet<QString> hiddenIds;
    QSet<QString> hiddenNames;
    // One flag per scope, indexed by the scope's numeric value, which must therefore stay within 0
    // to 2.
    std::array<bool, 3> marked{};
};

/// Marks two groups and hides two in the picker's catalogue once its rows are
/// there; true when that has been done (on an earlier poll).
bool markAndHide(const TourContext &c, ChannelPrefs::Scope scope, GroupTourMemory &memory)
{
    auto *model = objectOf<GroupPickerModel>(c, kPicker, "model");
    // Rows 0 to 3 are used below, so fewer than four groups never count as ready. The scope test
    // keeps the changes away from a catalogue the picker is not set to.
    if (!model || model->scope() != scope || model->rowCount() < 4)
        return false;
    bool &done = memory.marked[std::size_t(scope)];
    if (done)
        return true;
    // The id is looked up at the moment of the call, so a row number means whatever the model
    // holds there after the toggles before it.
    const auto idAt = [model](int row) {
        return model->data(model->index(row), GroupPickerModel::CategoryIdRole).toString();
    };
    model->toggleMark(idAt(0));
    model->toggleMark(idAt(2));
    // A toggle would bring an already hidden group back into view, hence the test first. In the
    // end rows 1 and 3 are hidden whatever their state was before.
    if (!model->data(model->index(1), GroupPickerModel::IsHiddenRole).toBool())
        model->toggleVisibility(idAt(1));
    if (!model->data(model->index(3), GroupPickerModel::IsHiddenRole).toBool())
        model->toggleVisibility(idAt(3));
    done = true;
    // Still false on the poll that made the changes, so at least one more poll passes before the
    // step counts as ready.
    return false;
}

struct AccountTourMemory
{
    bool pinSet = false;
    // When absent, leaving removes the settings key instead of writing a value to it.
    std::optional<QString> pinHash;
    bool unlocked = false;
    // The channel the tour itself locked; -1 means it locked none, and leaving then touches no
    // lock.
    qint64 lockedChannel = -1;
    QStringList addedProfiles;
    std::optional<QString> activeProfile;
    bool guideStarted = false;
};

} // namespace

void appendGroupSteps(QList<TourStep> &steps, const TourState &state)
{
    // The step functions capture this pointer by value, so the memory lives as long as any of
    // them. The ChannelPrefs pointer is captured raw and must outlive the steps.
    auto memory = std::make_shared<GroupTourMemory>();
    ChannelPrefs *prefs = state.channelPrefs;
    const auto pickerShown = [](const TourContext &c) { return c.isShown(kPicker); };

    steps.append({.name = QStringLiteral("gruppen-live"),
                  .applies = [](const TourContext &c) { return c.isShown(kListView); },
                  .enter = [=](const TourContext &c) {
                      memory->saved = true;
                      // Taken before the picker opens, because the ready functions of all three
                      // steps go on to change these sets.
                      memory->hiddenIds = prefs->hiddenCategories();
                      memory->hiddenNames = prefs->hiddenGroupNames();
                      c.setProperty(kListView, "showGroups", true);
                  },
                  .ready = [=](const TourContext &c) {
                      return c.isShown(kPicker) && markAndHide(c, ChannelPrefs::Scope::Live, *memory);
                  }});
    steps.append({.name = QStringLiteral("gruppen-filme"),
                  .applies = pickerShown,
                  .enter = [](const TourContext &c) {
                      if (auto *model = objectOf<GroupPickerModel>(c, kPicker, "model"))
                          model->setScope(ChannelPrefs::Scope::Vod);
                  },
                  // The film groups are fetched when the picker opens.
                  .ready = [=](const TourContext &c) { return markAndHide(c, ChannelPrefs::Scope::Vod, *memory); },
                  .timeoutMs = 30000});
    steps.append({.name = QStringLiteral("gruppen-serien"),
                  .applies = pickerShown,
                  .enter = [](const TourContext &c) {
                      if (auto *model = objectOf<GroupPickerModel>(c, kPicker, "model"))
                          model->setScope(ChannelPrefs::Scope::Series);
                  },
                  .ready = [=](const TourContext &c) { return markAndHide(c, ChannelPrefs::Scope::Series, *memory); },
                  .timeoutMs = 30000,
                  .leave = [=](const TourContext &c) {
                      c.setProperty(kListView, "showGroups", false);
                      if (memory->saved) {
                          prefs->setHiddenCategories(memory->hiddenIds);
                          prefs->setHiddenGroupNames(memory->hiddenNames);
                      }
                      *memory = GroupTourMemory();
                  }});
}

void appendAccountSteps(QList<TourStep> &steps, const TourState &state, bool ownDataFolder)
{
    auto memory = std::make_shared<AccountTourMemory>();
    ParentalControl *parental = state.parental;
    const auto onTabs = [](const TourContext &c) { return c.isShown(QStringLiteral("tabScreen")); };
    // Builds an enter function for one section. The section name is copied into it, since the step
    // runs long after this call has returned. The tab is switched before the section is requested.
    const auto showKonto = [](const QString &section) {
        return [section](const TourContext &c) {
            c.invoke(QStringLiteral("tabScreen"), "showTab", {4});
            c.invoke(kAccount, "showSection", {section});
        };
    };

    steps.append({.name = QStringLiteral("konto-schutz-aus"),
                  .applies = [=](const TourContext &c) { return onTabs(c) && !parental->isEnabled(); },
                  .enter = showKonto(QStringLiteral("sectionPanel")),
                  .ready = [](const TourContext &c) {
                      return c.isShown(kAccount) && c.isShown(QStringLiteral("newPinField"));
                  }});

    // Switched on through the form itself, with one locked channel listed.
    // Only in a data folder of its own, as with the PIN gates of the Live steps.
    steps.append({.name = QStringLiteral("konto-schutz-an"),
                  .applies = [=](const TourContext &c) {
                      // The enter function does not switch tabs, so the account view must already
                      // be shown. Requiring protection to be off means that leaving can switch it
                      // off without undoing a user's choice.
                      return ownDataFolder && c.isShown(kAccount) && !parental->isEnabled();
                  },
                  .enter = [=](const TourContext &c) {
                      memory->pinSet = true;
                      // The hash and the unlocked flag are read before anything below changes
                      // them; later they would be the tour's own values.
                      memory->pinHash = state.settings->stringValue(ParentalControl::kPinHashKey);
                      memory->unlocked = parental->unlockedThisSession();
                      // Unlocked first, so the start-up gate does not take the tab's place.
                      parental->setUnlockedThisSession(true);
                      const auto *app = objectOf<AppState>(c, kAccount, "appState");
                      // Only an unlocked channel is toggled and remembered. Toggling a locked one
                      // would release it, and remembering it would make the leave function remove
                      // the user's own lock.
                      if (app && !app->streams().isEmpty() && !parental->isLocked(app->streams().first().stream_id)) {
                          memory->lockedChannel = app->streams().first().stream_id;
                          parental->toggleLock(memory->lockedChannel);
                      }
                      c.setProperty(kAccount, "pinInput", kTourPin);
                      c.setProperty(kAccount, "pinConfirm", kTourPin);
                      c.invoke(kAccount, "savePin");
                  },
                  .ready = [](const TourContext &c) {
                      return c.isShown(QStringLiteral("statusRow")) && c.isShown(QStringLiteral("pinMessage"));
                  },
                  .leave = [=](const TourContext &) {
                      // Tested again because toggling a channel that has been unlocked meanwhile
                      // would lock it.
                      if (memory->lockedChannel >= 0 && parental->isLocked(memory->lockedChannel))
                          parental->toggleLock(memory->lockedChannel);
                      // Switched off while the tour's PIN is still in force. The earlier hash is
                      // put back afterwards, so whatever this call does to the key does not last.
                      parental->disable(kTourPin);
                      if (memory->pinHash)
                          state.settings->setString(ParentalControl::kPinHashKey, *memory->pinHash);
                      else
                          state.settings->remove(ParentalControl::kPinHashKey);
                      parental->setUnlockedThisSession(memory->unlocked);
                      memory->pinSet = false;
                      memory->lockedChannel = -1;
                  }});

    // Two profiles: the active one holds the session's line, the other none.
    steps.append({.name = QStringLiteral("konto-profile"),
                  .applies = [](const TourContext &c) { return c.isShown(kAccount); },
                  .enter = [=](const TourContext &c) {
                      auto *profiles = objectOf<ProfileStore>(c, kAccount, "profiles");
                      auto *account = objectOf<AccountModel>(c, kAccount, "model");
                      if (!profiles || !account)
                          return;
                      memory->activeProfile = profiles->activeId();
                      // Created through the model so that the profile receives the session's line;
                      // the second one is added directly to the store and gets none.
                      account->createProfile(QStringLiteral("Familie"));
                      // createProfile() returns only a bool, so the new profile is picked up as
                      // the last in the list. This must happen before the next one is added.
                      const Profile family = profiles->profiles().constLast();
                      const Profile kids = profiles->add(QStringLiteral("Kinder"));
                      memory->addedProfiles = {family.id, kids.id};
                      // Shown as active without switching the session's line.
                      profiles->setActiveId(family.id);
                      showKonto(QStringLiteral("sectionProfile"))(c);
                  },
                  .ready = [](const TourContext &c) {
                      return c.isShown(QStringLiteral("profile_Familie")) && c.isShown(QStringLiteral("profile_Kinder"));
                  },
                  .leave = [=](const TourContext &c) {
                      auto *profiles = objectOf<ProfileStore>(c, kAccount, "profiles");
                      if (!profiles)
                          return;
                      // Removal goes by the remembered ids, so a user's own profile with the same
                      // name stays.
                      for (const QString &id : std::as_const(memory->addedProfiles))
                          profiles->remove(id);
                      // Set after the removals, so the earlier choice stands whatever they did to
                      // the active id, and before persist(), which then sees the restored state.
                      profiles->setActiveId(memory->activeProfile);
                      profiles->persist();
                      memory->addedProfiles.clear();
                  }});

    // The stored counts, below the recordings.
    steps.append({.name = QStringLiteral("konto-speicher"),
                  .applies = [](const TourContext &c) { return c.isShown(kAccount); },
                  .enter = showKonto(QStringLiteral("sectionSpeicher")),
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("resumeRow")); }});

    // "Jetzt aktualisieren" downloads the guide again; the shot waits for its status.
    steps.append({.name = QStringLiteral("konto-epg"),
                  .applies = [](const TourContext &c) {
                      const auto *app = objectOf<AppState>(c, kAccount, "appState");
                      return c.isShown(kAccount) && app && app->xmltvURLString();
                  },
                  .enter = [=](const TourContext &c) {
                      showKonto(QStringLiteral("sectionEpg"))(c);
                      // Cleared on entry, since the memory outlasts the step and an old true would
                      // let a guide that is already loaded pass as the new one.
                      memory->guideStarted = false;
                      if (auto *account = objectOf<AccountModel>(c, kAccount, "model"))
                          account->refreshGuide();
                      if (const auto *epg = objectOf<XmltvEpg>(c, kAccount, "epg"))
                          memory->guideStarted = epg->isLoading();
                  },
                  .ready = [=](const TourContext &c) {
                      const auto *epg = objectOf<XmltvEpg>(c, kAccount, "epg");
                      if (!epg)
                          return false;
                      // Remembers that loading was seen at least once. With a cached guide,
                      // isReady() may be true from the start; the step waits until loading has
                      // been seen, has ended and the guide is ready. For example, loading on one
                      // poll sets the flag, and a later poll with loading over and the guide ready
                      // returns true.
                      memory->guideStarted = memory->guideStarted || epg->isLoading();
                      return memory->guideStarted && !epg->isLoading() && epg->isReady();
                  },
                  .timeoutMs = 90000,
                  .settleMs = 600});
}
