/*
 * Checks how a typed or stored panel address becomes the base URL in force, and which addresses
 * are built on it. A table feeds the same text to normalized() and problemWith(), so that the two
 * have to agree on what is refused. Another test puts several PanelConfig objects over one
 * SettingsStore, as successive starts of the program would, and follows the order override, stored
 * value, default. The address tests hand their base URL to the constructor, so neither the default
 * nor a stored value plays a part in them.
 */
#include "panel/panelconfig.h"
#include "platform/settingsstore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/// Which base URL is in force, how it is stored, and the addresses built from it.
class TestPanelConfig : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;

private Q_SLOTS:
    // Qt Test runs init() before each test function and each data row, so none of them sees
    // settings left by another. The old store is released first, so that it is gone before its
    // file is removed; on the first run there is no file and remove() just returns false.
    void init()
    {
        m_settings.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
    }

    // What the screen accepts, as what, and the sentence it shows for the rest.
    void normalized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::addColumn<QString>("problem");  // empty: accepted

        const QString scheme = QStringLiteral("Die Adresse muss mit http:// oder https:// beginnen.");
        const QString invalid = QStringLiteral("Das ist keine gültige Adresse, zum Beispiel https://panel.example.org.");
        QTest::newRow("plain") << "https://panel.example.org" << "https://panel.example.org" << "";
        QTest::newRow("trailing slashes") << "https://panel.example.org//" << "https://panel.example.org" << "";
        // Blanks around the text and the last slash go; the port and the path prefix stay.
        QTest::newRow("port and prefix") << " http://127.0.0.1:8080/orvanta/ " << "http://127.0.0.1:8080/orvanta" << "";
        QTest::newRow("query and fragment dropped") << "https://p.example/?x=1#y" << "https://p.example" << "";
        QTest::newRow("upper-case scheme") << "HTTPS://p.example" << "https://p.example" << "";
        QTest::newRow("IPv6 host") << "http://[::1]:9000" << "http://[::1]:9000" << "";
        QTest::newRow("no scheme") << "panel.example.org" << "" << scheme;
        // QUrl takes "localhost" for the scheme and "8080" for the path here, hence the sentence
        // about the scheme.
        QTest::newRow("host and port, no scheme") << "localhost:8080" << "" << scheme;
        QTest::newRow("other scheme") << "ftp://panel.example.org" << "" << scheme;
        QTest::newRow("file") << "file:///etc/passwd" << "" << scheme;
        QTest::newRow("script") << "javascript:alert(1)" << "" << scheme;
        QTest::newRow("credentials") << "https://user:pw@panel.example.org" << ""
                                     << "Die Adresse darf keinen Benutzernamen und kein Passwort enthalten.";
        QTest::newRow("no host") << "https://" << "" << invalid;
        // With a single slash QUrl finds a path but no host, so the scheme passes and the address
        // does not.
        QTest::newRow("one slash") << "http:/panel.example.org" << "" << invalid;
        QTest::newRow("blank in host") << "https://panel example.org" << "" << invalid;
        QTest::newRow("port out of range") << "https://panel.example.org:99999" << "" << invalid;
        QTest::newRow("empty") << "" << "" << "Bitte eine Panel-Adresse eingeben.";
        QTest::newRow("blanks only") << " \t " << "" << "Bitte eine Panel-Adresse eingeben.";
    }
    void normalized()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, problem);
        const auto url = PanelConfig::normalized(text);
        QCOMPARE(url.has_value(), !expected.isEmpty());
        if (url)
            QCOMPARE(url->toString(), expected);
        QCOMPARE(PanelConfig::problemWith(text), problem);
    }

    void overrideThenStoredThenDefault()
    {
        PanelConfig plain(*m_settings);
        QCOMPARE(plain.baseURLText(), PanelConfig::defaultBaseURL());

        // The spy is attached before the refused call, so the count of 1 below also shows that a
        // refused text sends no signal.
        QSignalSpy changed(&plain, &PanelConfig::baseURLChanged);
        QVERIFY(!plain.setBaseURL(QStringLiteral("not a url")));
        QVERIFY(!m_settings->contains(PanelConfig::settingsKey()));
        QVERIFY(plain.setBaseURL(QStringLiteral("https://mine.example/")));
        // Stored in normalized form: the trailing slash given above is gone.
        QCOMPARE(m_settings->stringValue(PanelConfig::settingsKey()), QStringLiteral("https://mine.example"));
        QCOMPARE(plain.baseURLText(), QStringLiteral("https://mine.example"));
        QCOMPARE(changed.count(), 1);

        // A later start reads it back; --panel-url wins for its run without being stored.
        PanelConfig stored(*m_settings);
        QCOMPARE(stored.baseURLText(), QStringLiteral("https://mine.example"));
        PanelConfig overridden(*m_settings, QUrl(QStringLiteral("http://127.0.0.1:9000")));
        QVERIFY(overridden.isOverridden());
        QCOMPARE(overridden.baseURLText(), QStringLiteral("http://127.0.0.1:9000"));
        // Setting succeeds and is stored for later starts, but this object goes on using its
        // override.
        QVERIFY(overridden.setBaseURL(QStringLiteral("https://other.example")));
        QCOMPARE(overridden.baseURLText(), QStringLiteral("http://127.0.0.1:9000"));
        QCOMPARE(m_settings->stringValue(PanelConfig::settingsKey()), QStringLiteral("https://other.example"));

        // Both objects work on the same store, so this removes the address that `overridden` wrote
        // last.
        plain.resetBaseURL();
        QCOMPARE(plain.baseURLText(), PanelConfig::defaultBaseURL());
        QVERIFY(!m_settings->contains(PanelConfig::settingsKey()));

        // A stored value that is no address (edited by hand) falls back to the default.
        m_settings->setString(PanelConfig::settingsKey(), QStringLiteral("javascript:alert(1)"));
        // setString() goes round the check in setBaseURL(), so the value has to be checked again
        // when it is read.
        QCOMPARE(PanelConfig(*m_settings).baseURLText(), PanelConfig::defaultBaseURL());
    }

    void fixedAddresses()
    {
        PanelConfig config(*m_settings, QUrl(QStringLiteral("http://127.0.0.1:9000/p")));
        QCOMPARE(config.pairURL().toString(), QStringLiteral("http://127.0.0.1:9000/p/api/v1/pair"));
        QCOMPARE(config.providersURL().toString(), QStringLiteral("http://127.0.0.1:9000/p/api/v1/providers"));
        // Both values hold characters with a meaning in a query: a bare & would end pw after
        // "a+b", and form decoders read + as a blank.
        const QUrl page = config.pairingPageURL(QStringLiteral("AB:CD 12"), QStringLiteral("a+b&c=d"));
        QCOMPARE(page.toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:9000/p/pair?mac=AB%3ACD%2012&pw=a%2Bb%26c%3Dd"));
    }

    // An id from the provider stays one path segment, whatever it holds.
    void idSegments_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // empty: no address

        QTest::newRow("digits") << "603" << "https://panel.example/api/v1/tmdb/movie/603";
        // With the slashes turned into %2F the dots are part of a longer segment and can't climb
        // out of movie/.
        QTest::newRow("dot-dot slash") << "../../admin" << "https://panel.example/api/v1/tmdb/movie/..%2F..%2Fadmin";
        QTest::newRow("query and fragment") << "603?x=1#f" << "https://panel.example/api/v1/tmdb/movie/603%3Fx%3D1%23f";
        // The percent sign is encoded too: %2F in the id becomes %252F, which decodes to the text
        // %2F and not to a slash.
        QTest::newRow("percent and blank") << "6%2F0 3" << "https://panel.example/api/v1/tmdb/movie/6%252F0%203";
        QTest::newRow("other host") << "//evil.example/x" << "https://panel.example/api/v1/tmdb/movie/%2F%2Fevil.example%2Fx";
        QTest::newRow("non-ASCII") << "ä" << "https://panel.example/api/v1/tmdb/movie/%C3%A4";
        // Dots are left alone by percent-encoding, so "." and ".." would be resolved as path
        // steps; such ids get no address at all.
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot-dot") << ".." << "";
        QTest::newRow("empty") << "" << "";
    }
    void idSegments()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        PanelConfig config(*m_settings, QUrl(QStringLiteral("https://panel.example")));
        const auto url = config.tmdbMovieURL(id);
        QCOMPARE(url.has_value(), !expected.isEmpty());
        if (!url)
            return;
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
        QCOMPARE(url->host(), QStringLiteral("panel.example"));
        QVERIFY(!url->hasQuery() && !url->hasFragment());
        // Ids have to be encoded the same way here, so the expected address is the movie one with
        // its path swapped: tmdb/movie/603 becomes ratings/603.
        QCOMPARE(config.ratingsURL(id)->toString(QUrl::FullyEncoded),
                 QString(expected).replace(QStringLiteral("tmdb/movie"), QStringLiteral("ratings")));
    }
};

QTEST_GUILESS_MAIN(TestPanelConfig)
#include "tst_panelconfig.moc"
