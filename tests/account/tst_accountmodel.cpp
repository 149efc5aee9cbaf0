#include "account/accountmodel.h"
#include "offline/downloadsstore.h"
#include "panel/panelconfig.h"
#include "parental/parentalcontrol.h"
#include "playback/resumestore.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"
#include "session/profilestore.h"
#include "testkeychain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Nothing listens there: a load the switch starts fails at once.
XtreamCreds line(const QString &user)
{
    return {QStringLiteral("http://127.0.0.1:1"), user, QStringLiteral("pw")};
}
}

/// The account screen's rules: the PIN flow's messages, the locked-channel
/// labels, choosing and creating profiles with their keychain lines, and the
/// profile colours.
class TestAccountModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_round = 0;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<ParentalControl> m_parental;
    std::unique_ptr<ProfileStore> m_profiles;
    std::unique_ptr<AccountModel> m_model;

private Q_SLOTS:
    void init()
    {
        ++m_round;
        m_model.reset();
        m_profiles.reset();
        m_parental.reset();
        m_app.reset();
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("s%1.json").arg(m_round)));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.account.%1").arg(m_round));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_parental = std::make_unique<ParentalControl>(*m_settings);
        m_profiles = std::make_unique<ProfileStore>(*m_keychain, *m_settings);
        m_model = std::make_unique<AccountModel>();
        m_model->setAppState(m_app.get());
        m_model->setParental(m_parental.get());
        m_model->setProfiles(m_profiles.get());
    }

    void savePin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("same four digits") << "2468" << "2468" << "Kindersicherung aktiv" << true;
        QTest::newRow("three digits, whatever the repeat") << "246" << "246" << "PIN braucht mindestens 4 Ziffern" << false;
        QTest::newRow("different PINs") << "2468" << "2469" << "Die PINs stimmen nicht überein" << false;
        // Four blanks pass the screen's count; the store trims and refuses, without a message.
        QTest::newRow("blanks only") << "    " << "    " << "" << false;
    }

    void savePin()
    {
        QFETCH(QString, pin);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(bool, enabled);
        QCOMPARE(m_model->savePin(pin, confirm), enabled);
        QCOMPARE(m_model->pinMessage(), message);
        QCOMPARE(m_parental->isEnabled(), enabled);
    }

    void switchingOffNeedsTheRightPin()
    {
        QVERIFY(m_model->savePin(QStringLiteral("2468"), QStringLiteral("2468")));
        QVERIFY(!m_model->disableProtection(QStringLiteral("1111")));
        QCOMPARE(m_model->pinMessage(), QStringLiteral("PIN falsch"));
        QVERIFY(m_parental->isEnabled());
        // A refused new PIN leaves the earlier message standing.
        QVERIFY(!m_model->savePin(QStringLiteral("    "), QStringLiteral("    ")));
        QCOMPARE(m_model->pinMessage(), QStringLiteral("PIN falsch"));
        QVERIFY(m_model->disableProtection(QStringLiteral("2468")));
        QCOMPARE(m_model->pinMessage(), QStringLiteral("Kindersicherung ausgeschaltet"));
        QVERIFY(!m_parental->isEnabled());
    }

    void lockedChannelsInNumberOrderWithFallbackNames()
    {
        m_parental->toggleLock(42);
        m_parental->toggleLock(7);
        const QVariantList rows = m_model->lockedChannels();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Sender 7"));
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("channelId")).toLongLong(), 42);
    }

    // Choosing a profile: its own line switches the session; a profile
    // without one takes the session's line; with neither nothing happens.
    void chooseProfile()
    {
        const Profile empty = m_profiles->add(QStringLiteral("Leer"));
        m_model->chooseProfile(empty.id);
        QVERIFY(!m_profiles->activeId());
        QVERIFY(!m_profiles->hasCreds(empty.id));

        m_app->switchLine(line(QStringLiteral("anna")));
        m_model->chooseProfile(empty.id);
        QCOMPARE(m_profiles->activeId(), std::optional(empty.id));
        QCOMPARE(m_profiles->creds(empty.id), std::optional(line(QStringLiteral("anna"))));
        QCOMPARE(m_app->creds(), std::optional(line(QStringLiteral("anna"))));

        const Profile kids = m_profiles->add(QStringLiteral("Kinder"));
        m_profiles->setCreds(line(QStringLiteral("kinder")), kids.id);
        QSignalSpy switched(m_app.get(), &AppState::credsChanged);
        m_model->chooseProfile(kids.id);
        QCOMPARE(m_app->creds(), std::optional(line(QStringLiteral("kinder"))));
        QCOMPARE(switched.count(), 1);
        // Stored as the active line and the active profile for the next start.
        QCOMPARE(AppState(*m_keychain, *m_settings).creds(), std::optional(line(QStringLiteral("kinder"))));
        QCOMPARE(ProfileStore(*m_keychain, *m_settings).activeId(), std::optional(kids.id));

        const QVariantList rows = m_model->profileRows();
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("isActive")).toBool(), true);
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("isActive")).toBool(), false);

        // Deleting the active profile leaves none active and the session as it is.
        m_model->deleteProfile(kids.id);
        QVERIFY(!m_profiles->activeId());
        QVERIFY(!m_keychain->string(ProfileStore::credsKey(kids.id)));
        QCOMPARE(m_app->creds(), std::optional(line(QStringLiteral("kinder"))));
    }

    // A profile whose line the keychain fails to give keeps that line: it is
    // neither switched to nor overwritten with the session's, and the screen says why.
    void unreadableProfileLineIsKept()
    {
        TestKeychain keychain(QStringLiteral("test.account.broken.%1").arg(m_round));
        AppState app(keychain, *m_settings);
        ProfileStore profiles(keychain, *m_settings);
        AccountModel model;
        model.setAppState(&app);
        model.setProfiles(&profiles);
        const Profile kids = profiles.add(QStringLiteral("Kinder"));
        profiles.setCreds(line(QStringLiteral("kinder")), kids.id);
        app.switchLine(line(QStringLiteral("anna")));
        if (!keychain.available())
            QSKIP("needs a keychain to fail");

        keychain.failReads = true;
        const QVariantMap row = model.profileRows().at(0).toMap();
        QVERIFY(row.value(QStringLiteral("lineUnreadable")).toBool());
        QVERIFY(model.chooseProfile(kids.id));
        QCOMPARE(model.profileMessage(), KeychainStore::readFailedText());
        QVERIFY(!profiles.activeId());
        QCOMPARE(app.creds(), std::optional(line(QStringLiteral("anna"))));

        keychain.failReads = false;
        QCOMPARE(profiles.creds(kids.id), std::optional(line(QStringLiteral("kinder"))));
    }

    // Without a keychain a profile's line ends with the run; the session's
    // line goes there only when the user says so.
    void lostProfileLineIsAskedFor()
    {
        TestKeychain keychain(QStringLiteral("test.account.none.%1").arg(m_round));
        keychain.missing = true;
        AppState app(keychain, *m_settings);
        ProfileStore profiles(keychain, *m_settings);
        AccountModel model;
        model.setAppState(&app);
        model.setProfiles(&profiles);
        const Profile kids = profiles.add(QStringLiteral("Kinder"));
        app.switchLine(line(QStringLiteral("anna")));

        QVERIFY(!model.chooseProfile(kids.id));
        QVERIFY(!profiles.hasCreds(kids.id));
        QVERIFY(!profiles.activeId());
        model.adoptCurrentLine(kids.id);
        QCOMPARE(profiles.creds(kids.id), std::optional(line(QStringLiteral("anna"))));
        QCOMPARE(profiles.activeId(), std::optional(kids.id));
    }

    void createProfile()
    {
        QVERIFY(!m_model->createProfile(QStringLiteral(" \t ")));
        QVERIFY(m_profiles->profiles().isEmpty());
        // Without a line the profile is made without one.
        QVERIFY(m_model->createProfile(QStringLiteral("Oma")));
        QVERIFY(!m_profiles->hasCreds(m_profiles->profiles().at(0).id));

        m_app->switchLine(line(QStringLiteral("anna")));
        QVERIFY(m_model->createProfile(QStringLiteral("  Kinder ")));
        const Profile kids = m_profiles->profiles().at(1);
        QCOMPARE(kids.name, QStringLiteral("Kinder"));
        QCOMPARE(m_profiles->creds(kids.id), std::optional(line(QStringLiteral("anna"))));
        QVERIFY(!m_profiles->activeId());

        m_model->storeCurrentLine(m_profiles->profiles().at(0).id);
        QVERIFY(m_profiles->hasCreds(m_profiles->profiles().at(0).id));
        QCOMPARE(m_model->profileRows().at(0).toMap().value(QStringLiteral("hasLine")).toBool(), true);
    }

    // "Downloads" counts the entries whose file is there, finished or not;
    // "Weiterschauen" the stored positions. Both follow their stores.
    void storedCounts()
    {
        QTemporaryDir folder;
        const auto entry = [](const QString &title, bool finished) {
            DownloadEntry e;
            e.id = QUuid::createUuid();
            e.title = title;
            e.remoteURL = QStringLiteral("http://127.0.0.1:9/movie/u/p/1.mp4");
            e.fileName = title + QStringLiteral(".mp4");
            e.isFinished = finished;
            return e;
        };
        // A file without the finished mark, a finished entry whose file is
        // gone, and one with its file.
        const QList<DownloadEntry> entries = {entry(QStringLiteral("Ohne Marke"), false),
                                              entry(QStringLiteral("Geloescht"), true),
                                              entry(QStringLiteral("Fertig"), true)};
        for (const QString &name : {QStringLiteral("Ohne Marke.mp4"), QStringLiteral("Fertig.mp4")}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QFile index(folder.filePath(QStringLiteral("index.json")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(DownloadEntry::listToJson(entries));
        index.close();

        QCOMPARE(m_model->downloadsText(), QStringLiteral("0 gespeichert"));
        QCOMPARE(m_model->resumeText(), QStringLiteral("0 Titel"));

        DownloadsStore downloads(folder.path());
        ResumeStore resume(*m_settings);
        m_model->setDownloads(&downloads);
        m_model->setResume(&resume);
        QCOMPARE(m_model->downloadedCount(), 2);
        QCOMPARE(m_model->downloadsText(), QStringLiteral("2 gespeichert"));
        QCOMPARE(m_model->resumeText(), QStringLiteral("0 Titel"));

        QSignalSpy counts(m_model.get(), &AccountModel::countsChanged);
        resume.save(ResumeStore::movieKey(1), 600, 6000);
        resume.save(ResumeStore::episodeKey(QStringLiteral("901")), 120, 0);
        QCOMPARE(m_model->resumeText(), QStringLiteral("2 Titel"));
        QCOMPARE(counts.count(), 2);

        downloads.remove(downloads.entries().constLast().idText());
        QCOMPARE(m_model->downloadsText(), QStringLiteral("1 gespeichert"));
        // A file deleted outside the app counts when the screen shows again.
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("Ohne Marke.mp4"))));
        m_model->refreshCounts();
        QCOMPARE(m_model->downloadsText(), QStringLiteral("0 gespeichert"));

        m_model->setDownloads(nullptr);
        m_model->setResume(nullptr);
    }

    // A playlist line shows its address with the account masked, and no user name.
    void playlistLineShown()
    {
        XtreamCreds playlist;
        playlist.playlist = QStringLiteral("http://tv.example/get.php?username=anna&password=geheim&type=m3u_plus");
        m_app->switchLine(playlist);
        QVERIFY(!m_model->panelAddress().contains(QStringLiteral("geheim")));
        QVERIFY(m_model->panelAddress().startsWith(QStringLiteral("http://tv.example/get.php")));
        QCOMPARE(m_model->userName(), QStringLiteral("M3U-Playlist"));
        playlist.playlist = QStringLiteral("/home/anna/tv.m3u");
        m_app->switchLine(playlist);
        QCOMPARE(m_model->panelAddress(), QStringLiteral("/home/anna/tv.m3u"));
        m_app->switchLine(std::nullopt);
    }

    // The line's guide sources: the provider's own first and fixed; added ones
    // refused when not http(s) or listed twice, moved, removed, stored with the
    // line and with the profile that holds it, and shown without credentials.
    void guideSourcesEdited()
    {
        const XtreamCreds account = line(QStringLiteral("anna"));
        const QString profile = m_profiles->add(QStringLiteral("Anna")).id;
        m_profiles->setCreds(account, profile);
        m_profiles->setActiveId(profile);
        m_app->switchLine(account);
        QCOMPARE(m_model->guideSources().size(), 1);
        const QVariantMap own = m_model->guideSources().first().toMap();
        QCOMPARE(own.value(QStringLiteral("origin")).toString(), QStringLiteral("Anbieter"));
        QVERIFY(!own.value(QStringLiteral("editable")).toBool());
        QVERIFY(!own.value(QStringLiteral("address")).toString().contains(QStringLiteral("pw")));

        for (const QString &bad : {QStringLiteral("epg.example/a.xml"), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("ftp://epg.example/a.xml")}) {
            QVERIFY(!m_model->addGuideSource(bad));
            QCOMPARE(m_model->guideSourceMessage(), QStringLiteral("Bitte eine http- oder https-Adresse eingeben."));
        }
        const QString a = QStringLiteral("https://epg.example/a.xml.gz");
        const QString b = QStringLiteral("http://user:secret@epg.example/b.xml");
        QVERIFY(m_model->addGuideSource(QStringLiteral("  ") + a));
        QVERIFY(m_model->addGuideSource(b));
        QVERIFY(!m_model->addGuideSource(a));
        QCOMPARE(m_model->guideSourceMessage(), QStringLiteral("Diese EPG-Quelle ist schon eingetragen."));
        QCOMPARE(m_app->creds()->guides, (QStringList{a, b}));
        QVERIFY(!m_model->guideSources().at(2).toMap().value(QStringLiteral("address")).toString().contains(
            QStringLiteral("secret")));

        m_model->moveGuideSource(2, -1);
        QCOMPARE(m_app->creds()->guides, (QStringList{b, a}));
        m_model->moveGuideSource(1, -1); // the first added cannot pass the provider's own
        QCOMPARE(m_app->creds()->guides, (QStringList{b, a}));
        m_model->removeGuideSource(0); // nor can the own be removed
        m_model->removeGuideSource(1);
        QCOMPARE(m_app->creds()->guides, QStringList{a});
        // What is kept: the stored line and the profile's line.
        QCOMPARE(AppState(*m_keychain, *m_settings).creds()->guides, QStringList{a});
        QCOMPARE(m_profiles->creds(profile)->guides, QStringList{a});
        m_app->switchLine(std::nullopt);
    }

    void ageText_data()
    {
        QTest::addColumn<qint64>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("just now") << qint64(20) << QStringLiteral("gerade eben");
        QTest::newRow("minutes") << qint64(5 * 60 + 30) << QStringLiteral("vor 5 Min.");
        QTest::newRow("hours") << qint64(3 * 3600 + 10) << QStringLiteral("vor 3 Std.");
        QTest::newRow("a day") << qint64(86400 + 5) << QStringLiteral("vor 1 Tag");
        QTest::newRow("days") << qint64(3 * 86400) << QStringLiteral("vor 3 Tagen");
        QTest::newRow("clock ahead") << qint64(-120) << QStringLiteral("gerade eben");
    }
    void ageText()
    {
        QFETCH(qint64, secs);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(AccountModel::ageText(now.addSecs(-secs), now), text);
        QCOMPARE(AccountModel::ageText({}, now), QStringLiteral("–"));
    }

    // The panel server's address: refused with the reason, stored for the
    // next requests, and the note while --panel-url decides this run.
    void panelAddress()
    {
        PanelConfig config(*m_settings);
        m_model->setPanelConfig(&config);
        QCOMPARE(m_model->panelURL(), PanelConfig::defaultBaseURL());
        QVERIFY(m_model->panelURLIsDefault());

        QVERIFY(!m_model->applyPanelURL(QStringLiteral("panel.example.org")));
        QVERIFY(m_model->panelURLRefused());
        QCOMPARE(m_model->panelURLMessage(), PanelConfig::problemWith(QStringLiteral("panel.example.org")));
        QCOMPARE(m_model->panelURL(), PanelConfig::defaultBaseURL());

        QSignalSpy changed(m_model.get(), &AccountModel::panelURLChanged);
        QVERIFY(m_model->applyPanelURL(QStringLiteral(" https://mein-panel.example/ ")));
        QVERIFY(!m_model->panelURLRefused());
        QCOMPARE(m_model->panelURLMessage(), QStringLiteral("Gespeichert."));
        QCOMPARE(m_model->panelURL(), QStringLiteral("https://mein-panel.example"));
        QCOMPARE(config.providersURL().host(), QStringLiteral("mein-panel.example"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!m_model->panelURLIsDefault());

        m_model->resetPanelURL();
        QVERIFY(m_model->panelURLIsDefault());
        QVERIFY(!m_settings->contains(PanelConfig::settingsKey()));

        PanelConfig overridden(*m_settings, QUrl(QStringLiteral("http://127.0.0.1:9000")));
        m_model->setPanelConfig(&overridden);
        QVERIFY(m_model->panelURLOverridden());
        QVERIFY(m_model->applyPanelURL(QStringLiteral("https://mein-panel.example")));
        QCOMPARE(m_model->panelURL(), QStringLiteral("http://127.0.0.1:9000"));
        QVERIFY(m_model->panelURLMessage().contains(QStringLiteral("--panel-url")));
        QCOMPARE(m_settings->stringValue(PanelConfig::settingsKey()), QStringLiteral("https://mein-panel.example"));
        m_model->setPanelConfig(nullptr);
    }

    void colorFromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        const QColor blue = QColor::fromRgb(0x4D, 0xA6, 0xFF);
        QTest::newRow("with #") << "#4DA6FF" << blue;
        QTest::newRow("lower case without #") << "4da6ff" << blue;
        QTest::newRow("blanks and tabs around") << " \t#4DA6FF " << blue;
        QTest::newRow("five digits") << "#4DA6F" << QColor();
        QTest::newRow("not all hex") << "#4DA6FG" << QColor();
        QTest::newRow("a sign") << "+4DA6F" << QColor();
        QTest::newRow("two #") << "##4DA6F" << QColor();
    }

    void colorFromHex()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QCOMPARE(AccountModel::colorFromHex(text).value_or(QColor()), expected);
    }

    void versionLine()
    {
        QCOMPARE(AccountModel::versionLine(QString(), QString()), QStringLiteral("Orvanta Player 0.1.0 \u00B7 Build ?"));
        QVERIFY(m_model->versionLine().startsWith(QStringLiteral("Orvanta Player ")));
    }
};

QTEST_GUILESS_MAIN(TestAccountModel)
#include "tst_accountmodel.moc"
