/*
 * Registers the options of a start with their German help texts and copies the parsed values into
 * a LaunchOptions. The constructor only declares options, so the caller has to run the parser from
 * parser() before apply() or tourDirectory() can give values. apply() works from top to bottom and
 * stops at the first value it cannot use, so options handled before that point have already taken
 * effect when a message comes back.
 */
#include "windowcommandline.h"
#include "secretfile.h"

#include "launchoptions.h"
#include "panel/panelconfig.h"
#include "platform/apppaths.h"

#include <QDir>

WindowCommandLine::WindowCommandLine()
    : m_server(QStringLiteral("server"), QStringLiteral("Serveradresse für das Anmeldeformular."), QStringLiteral("URL"))
    , m_user(QStringLiteral("user"), QStringLiteral("Benutzername für das Anmeldeformular."), QStringLiteral("NAME"))
    , m_passwordFile(QStringLiteral("password-file"),
                     QStringLiteral("Datei, deren erste Zeile das Passwort ist (nie auf der Befehlszeile angeben)."),
                     QStringLiteral("FILE"))
    , m_dataDir(QStringLiteral("data-dir"),
                QStringLiteral("Einstellungen, Daten und Cache in diesem Ordner statt in den XDG-Ordnern ablegen."),
                QStringLiteral("DIR"))
    , m_tour(QStringLiteral("screenshot-tour"),
             QStringLiteral("Alle Bildschirme durchlaufen, je ein PNG in DIR schreiben und beenden."), QStringLiteral("DIR"))
    , m_panelUrl(QStringLiteral("panel-url"), QStringLiteral("Panel-Adresse nur für diesen Start (statt der gespeicherten)."),
                 QStringLiteral("URL"))
    // Handled before the window starts (runPairCommand); listed here for --help.
    , m_pair(QStringLiteral("pair"), QStringLiteral("Ohne Fenster mit dem Panel koppeln und die Line speichern (siehe README)."))
    , m_securityFile(QStringLiteral("security-password-file"),
                     QStringLiteral("Mit --pair: Datei, deren erste Zeile das Sicherheits-Passwort ist."), QStringLiteral("FILE"))
    // Handled before the window starts; listed here for --help.
    , m_matchGuide(QStringLiteral("match-guide"),
                   QStringLiteral("Ohne Fenster: jedem Eintrag der M3U-Playlist seinen EPG-Sender zuordnen und ausgeben "
                                  "(orvanta-player --match-guide PLAYLIST GUIDE [GUIDE …])."),
                   QStringLiteral("PLAYLIST"))
    // Handled before the window starts (runStreamUrlCommand); listed here for --help.
    , m_streamUrl(QStringLiteral("stream-url"),
                  QStringLiteral("Ohne Fenster die abspielbare Adresse eines Senders ausgeben (mit --at: aus dem Archiv)."),
                  QStringLiteral("SENDER"))
    , m_at(QStringLiteral("at"),
           QStringLiteral("Mit --stream-url: die Sendung, die zu dieser Ortszeit lief (\"JJJJ-MM-TT HH:MM\")."),
           QStringLiteral("ZEIT"))
{
    m_parser.setApplicationDescription(QStringLiteral("Orvanta Player – IPTV für Xtream-Codes-Anbieter"));
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    // An option has to be registered before parsing: an unregistered one on the command line is a
    // parse error, and asking for its value gives only a warning and an empty text.
    m_parser.addOptions({m_server, m_user, m_passwordFile, m_dataDir, m_tour, m_panelUrl, m_pair, m_securityFile, m_matchGuide,
                         m_streamUrl, m_at});
}

QString WindowCommandLine::apply(LaunchOptions &launch) const
{
    if (m_parser.isSet(m_dataDir)) {
        // Made absolute against the current working directory, so AppPaths and the launch options
        // hold the same folder even if that directory changes later: "data" given in /home/u
        // becomes /home/u/data.
        const QString dir = QDir(m_parser.value(m_dataDir)).absolutePath();
        AppPaths::setBaseDirectory(dir);
        launch.setDataDirectory(dir);
    }
    // Set without isSet(): an option that was not given has no default here, so its value is an
    // empty text.
    launch.setServer(m_parser.value(m_server));
    launch.setUser(m_parser.value(m_user));
    // Without the option the password in `launch` is left as it was.
    if (m_parser.isSet(m_passwordFile)) {
        const auto password = readSecretLine(m_parser.value(m_passwordFile));
        if (!password)
            return QStringLiteral("Passwortdatei kann nicht gelesen werden: %1").arg(m_parser.value(m_passwordFile));
        launch.setPassword(*password);
    }
    // Only the fact of a tour goes into the launch options; the folder is read through
    // tourDirectory().
    launch.setTour(m_parser.isSet(m_tour));
    if (m_parser.isSet(m_panelUrl)) {
        // The normalized address is what gets stored, while the message below quotes the text as
        // typed.
        const auto url = PanelConfig::normalized(m_parser.value(m_panelUrl));
        if (!url)
            return QStringLiteral("Ungültige Panel-Adresse (erwartet http:// oder https:// mit Host): %1")
                .arg(m_parser.value(m_panelUrl));
        launch.setPanelURL(*url);
    }
    return {};
}

QString WindowCommandLine::tourDirectory() const
{
    return m_parser.isSet(m_tour) ? m_parser.value(m_tour) : QString();
}
