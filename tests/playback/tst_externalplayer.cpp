#include "platform/settingsstore.h"
#include "playback/externalplayer.h"
#include "playback/vlcinstance.h"
#include "platform/streamheaders.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Programm = ExternalPlayer::Programm;

/// How mpv and VLC are called: every value one argument of its own, the
/// address never taken for an option, only web and file addresses handed on.
class TestExternalPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void arguments_data()
    {
        QTest::addColumn<Programm>("programm");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<QStringList>("erwartet");

        const QUrl live(QStringLiteral("http://tv.example:8080/live/u%20ser/p%26ss/17.m3u8"));
        QTest::newRow("mpv, live with both headers")
            << Programm::Mpv << live << "Das Erste HD" << "OrvantaPlayer/0.1" << "http://tv.example:8080/"
            << QStringList{"--force-window=immediate", "--user-agent=OrvantaPlayer/0.1",
                           "--referrer=http://tv.example:8080/", "--force-media-title=Das Erste HD", "--",
                           "http://tv.example:8080/live/u%20ser/p%26ss/17.m3u8"};
        QTest::newRow("vlc, item options after the address")
            << Programm::Vlc << live << "Das Erste HD" << "OrvantaPlayer/0.1" << "http://tv.example:8080/"
            << QStringList{"--no-one-instance", "--", "http://tv.example:8080/live/u%20ser/p%26ss/17.m3u8",
                           ":http-user-agent=OrvantaPlayer/0.1", ":http-referrer=http://tv.example:8080/",
                           ":meta-title=Das Erste HD"};
        QTest::newRow("no referrer, no title: left out")
            << Programm::Mpv << QUrl(QStringLiteral("https://p.example/movie/a/b/5.mkv")) << "" << "UA" << ""
            << QStringList{"--force-window=immediate", "--user-agent=UA", "--", "https://p.example/movie/a/b/5.mkv"};
        QTest::newRow("a title that looks like options and a shell stays one value")
            << Programm::Mpv << QUrl(QStringLiteral("http://p.example/series/a/b/9.mp4"))
            << "--script=/tmp/x.lua; rm -rf ~ $(id)" << "" << ""
            << QStringList{"--force-window=immediate", "--force-media-title=--script=/tmp/x.lua; rm -rf ~ $(id)",
                           "--", "http://p.example/series/a/b/9.mp4"};
        QTest::newRow("header with a line break is dropped")
            << Programm::Vlc << QUrl(QStringLiteral("http://p.example/live/a/b/1.ts")) << "" << "UA\r\nX-Evil: 1" << ""
            << QStringList{"--no-one-instance", "--", "http://p.example/live/a/b/1.ts"};
        QTest::newRow("downloaded file: path, no headers")
            << Programm::Vlc << QUrl::fromLocalFile(QStringLiteral("/home/a/Downloads/-Film.mp4")) << "Film" << "UA"
            << "R"
            << QStringList{"--no-one-instance", "--", "/home/a/Downloads/-Film.mp4", ":meta-title=Film"};
    }
    void arguments()
    {
        QFETCH(Programm, programm);
        QFETCH(QUrl, url);
        QFETCH(QString, titel);
        QFETCH(QString, userAgent);
        QFETCH(QString, referrer);
        QFETCH(QStringList, erwartet);
        const auto args = ExternalPlayer::argumente(programm, url, titel, {userAgent, referrer});
        QVERIFY(args);
        QCOMPARE(*args, erwartet);
    }

    void refusedAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("no host") << QUrl(QStringLiteral("http:///live/1.ts"));
        QTest::newRow("other scheme") << QUrl(QStringLiteral("smb://nas/film.mkv"));
        QTest::newRow("vlc's own scheme") << QUrl(QStringLiteral("vlc://quit"));
        QTest::newRow("relative") << QUrl(QStringLiteral("--help"));
    }
    void refusedAddresses()
    {
        QFETCH(QUrl, url);
        QVERIFY(!ExternalPlayer::argumente(Programm::Mpv, url, {}, {}));
        QVERIFY(!ExternalPlayer::argumente(Programm::Vlc, url, {}, {}));
    }

    void choiceFollowsWhatIsInstalled_data()
    {
        QTest::addColumn<QStringList>("installiert");
        QTest::addColumn<QString>("gespeichert");
        QTest::addColumn<QString>("programm");
        QTest::newRow("nothing") << QStringList{} << "" << "";
        QTest::newRow("mpv first by default") << QStringList{"mpv", "vlc"} << "" << "mpv";
        QTest::newRow("setting picks vlc") << QStringList{"mpv", "vlc"} << "vlc" << "vlc";
        QTest::newRow("chosen one missing: the other") << QStringList{"mpv"} << "vlc" << "mpv";
        QTest::newRow("stored nonsense ignored") << QStringList{"vlc"} << "sh" << "vlc";
    }
    void choiceFollowsWhatIsInstalled()
    {
        QFETCH(QStringList, installiert);
        QFETCH(QString, gespeichert);
        QFETCH(QString, programm);
        SettingsStore settings(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".json"));
        if (!gespeichert.isEmpty())
            settings.setString(QString::fromLatin1(ExternalPlayer::kSettingsKey), gespeichert);
        ExternalPlayer player(&settings, nullptr, [installiert](const QString &name) {
            return installiert.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        });
        QCOMPARE(player.programm(), programm);
        QSignalSpy fehler(&player, &ExternalPlayer::fehler);
        const auto call = player.aufruf(QUrl(QStringLiteral("http://p.example/live/a/b/1.m3u8")), QStringLiteral("X"));
        QCOMPARE(call.has_value(), !programm.isEmpty());
        if (call)
            QCOMPARE(call->first, QStringLiteral("/usr/bin/") + programm);
        else
            QVERIFY(!player.oeffnen(QUrl(QStringLiteral("http://p.example/live/a/b/1.m3u8")), QStringLiteral("X")));
        QCOMPARE(fehler.count(), programm.isEmpty() ? 1 : 0);
    }

    // A playlist channel's own headers go to the external player in place of the
    // app's; one with a line break would add a header of the playlist's choosing.
    void playlistHeadersStandInForTheApps()
    {
        const QUrl own(QStringLiteral("http://p.example/live/own.m3u8"));
        const QUrl broken(QStringLiteral("http://p.example/live/broken.m3u8"));
        StreamHeaders::replace({{own, {"Kiosk/2", "http://r.example/"}},
                                {broken, {"Kiosk/2\r\nCookie: x", QByteArray()}}});
        SettingsStore settings(m_dir.filePath(QStringLiteral("headers.json")));
        ExternalPlayer player(&settings, nullptr, [](const QString &name) { return QStringLiteral("/usr/bin/") + name; });
        const auto call = player.aufruf(own, QStringLiteral("X"));
        QVERIFY(call);
        QVERIFY(call->second.contains(QStringLiteral("--user-agent=Kiosk/2")));
        QVERIFY(call->second.contains(QStringLiteral("--referrer=http://r.example/")));
        const auto plain = player.aufruf(broken, QStringLiteral("X"));
        QVERIFY(plain);
        QVERIFY(plain->second.contains(QStringLiteral("--user-agent=") + QString::fromLatin1(VlcInstance::kHttpUserAgent)));
        QVERIFY(!plain->second.join(u' ').contains(QStringLiteral("Cookie")));
        StreamHeaders::clear();
        QVERIFY(!StreamHeaders::forUrl(own));
    }

    void choiceIsStored()
    {
        const QString file = m_dir.filePath(QStringLiteral("stored.json"));
        const auto both = [](const QString &name) { return QStringLiteral("/opt/") + name; };
        {
            SettingsStore settings(file);
            ExternalPlayer player(&settings, nullptr, both);
            QCOMPARE(player.programm(), QStringLiteral("mpv"));
            player.setWahl(QStringLiteral("vlc"));
            player.setWahl(QStringLiteral("/bin/sh"));
            QCOMPARE(player.programm(), QStringLiteral("vlc"));
        }
        SettingsStore settings(file);
        ExternalPlayer player(&settings, nullptr, both);
        QCOMPARE(player.programm(), QStringLiteral("vlc"));
    }
};

QTEST_GUILESS_MAIN(TestExternalPlayer)
#include "tst_externalplayer.moc"
