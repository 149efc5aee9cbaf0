/*
 * Runs one command from arguments to a printed address, in a straight line with early returns. It
 * checks the arguments first, then takes the login from the options or the keychain, signs in, and
 * looks the channel up by name. Without a time it prints the live address; with one it finds the
 * programme in the guide, checks it against the archive and has the archive address resolved. Only
 * the address goes to `out` and messages go to `err`, so a script can read standard output as it
 * is.
 */
#include "streamurlcommand.h"
#include "secretfile.h"

#include "compositionroot.h"
#include "platform/apppaths.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/archiveresolver.h"
#include "session/credsstore.h"
#include "xtream/archivewindow.h"
#include "xtream/streamaddresses.h"
#include "xtream/xtreamclient.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// An unscoped enum, so the values convert to the int the command returns. Usage also covers a
// password file that cannot be read.
enum Exit { Printed = 0, NoAddress = 1, Usage = 2 };

// Quotes each name, so that names containing commas or spaces stay distinguishable in the message.
QString nameList(const QList<LiveStream> &channels)
{
    QStringList names;
    for (const LiveStream &c : channels)
        names.append(QStringLiteral("„%1“").arg(c.name));
    return names.join(QStringLiteral(", "));
}

} // namespace

// The text streams buffer their output and flush it when they are destroyed on return.
int runStreamUrlCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runStreamUrlCommand(args, out, err);
}

int runStreamUrlCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const QCommandLineOption streamUrl(QStringLiteral("stream-url"), QString(), QStringLiteral("SENDER"));
    const QCommandLineOption at(QStringLiteral("at"), QString(), QStringLiteral("ZEIT"));
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("URL"));
    const QCommandLineOption user(QStringLiteral("user"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    parser.addOptions({streamUrl, at, server, user, passwordFile, dataDir});
    const QString usage = QStringLiteral("Aufruf: orvanta-player --stream-url SENDER [--at \"JJJJ-MM-TT HH:MM\"] "
                                         "[--server URL --user NAME --password-file DATEI] [--data-dir DIR]");
    // parse() reports errors instead of ending the process as process() would, so they can become
    // exit code 2. It skips the first element of `args`, which must be the program name.
    if (!parser.parse(args)) {
        err << parser.errorText() << '\n' << usage << '\n';
        return Usage;
    }
    const QString wanted = parser.value(streamUrl).trimmed();
    // Stray words are refused, which catches a channel name without quotes: --stream-url Kanal
    // Eins gives the value "Kanal" and leaves "Eins" over.
    if (wanted.isEmpty() || !parser.positionalArguments().isEmpty()) {
        err << usage << '\n';
        return Usage;
    }
    std::optional<QDateTime> when;
    if (parser.isSet(at)) {
        QDateTime local = QDateTime::fromString(parser.value(at).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!local.isValid()) {
            err << QStringLiteral("Ungültige Zeit „%1“: erwartet JJJJ-MM-TT HH:MM (Ortszeit).\n").arg(parser.value(at));
            return Usage;
        }
        // Later comparisons are made in UTC. On a machine two hours ahead, 20:15 becomes 18:15
        // UTC.
        when = local.toUTC();
    }
    // All three or none: a lone --server must not be mixed with the stored login.
    const bool anyLinePart = parser.isSet(server) || parser.isSet(user) || parser.isSet(passwordFile);
    if (anyLinePart && !(parser.isSet(server) && parser.isSet(user) && parser.isSet(passwordFile))) {
        err << QStringLiteral("--server, --user und --password-file gehören zusammen.\n");
        return Usage;
    }
    QString dataDirectory;
    if (parser.isSet(dataDir)) {
        // Made absolute so that "data" and its full path give keychainService() the same text.
        // Without --data-dir it stays empty.
        dataDirectory = QDir(parser.value(dataDir)).absolutePath();
        AppPaths::setBaseDirectory(dataDirectory);
    }

    // The app may be running on the same folder: this command reads the settings but writes
    // only to a copy of its own, so it never overwrites the app's file.
    QTemporaryDir scratch;
    // The folder is deleted with `scratch`, which is declared before `settings` and therefore
    // outlives it.
    const QString settingsCopy = scratch.filePath(QStringLiteral("settings.json"));
    // The result is not checked: without a settings file there is nothing to copy, and the store
    // gets a path with no file behind it.
    QFile::copy(SettingsStore::defaultFilePath(), settingsCopy);
    SettingsStore settings(settingsCopy);

    XtreamCreds line;
    if (anyLinePart) {
        const auto password = readSecretLine(parser.value(passwordFile));
        if (!password) {
            err << QStringLiteral("Passwortdatei kann nicht gelesen werden: %1\n").arg(parser.value(passwordFile));
            return Usage;
        }
        line = XtreamCreds{parser.value(server), parser.value(user), *password};
    } else {
        KeychainStore keychain(CompositionRoot::keychainService(dataDirectory));
        CredsStore creds(keychain, settings);
        const auto stored = creds.load();
        if (!stored) {
            err << QStringLiteral("Keine gespeicherte Line: bitte in der App anmelden oder --server, --user und "
                                  "--password-file angeben.\n");
            return NoAddress;
        }
        line = *stored;
    }

    XtreamClient client(line);
    // waitFor() runs an event loop until the coroutine is done, which is why a QCoreApplication
    // must exist.
    const auto login = QCoro::waitFor(client.login());
    if (!login) {
        err << QStringLiteral("Anmeldung fehlgeschlagen: %1\n").arg(login.errorDescription());
        return NoAddress;
    }
    // The request can succeed and still carry a refusal, so a missing user_info or any `auth`
    // other than 1 ends the command here.
    if (!login.value().user_info || login.value().user_info->auth != 1) {
        err << QStringLiteral("Login abgelehnt — Zugangsdaten prüfen.\n");
        return NoAddress;
    }
    const auto streams = QCoro::waitFor(client.liveStreams());
    if (!streams) {
        err << QStringLiteral("Die Senderliste konnte nicht geladen werden: %1\n").arg(streams.errorDescription());
        return NoAddress;
    }

    // Exact names win, and letter case is ignored only if there are none. With channels "News" and
    // "NEWS", asking for "News" finds one, while "news" finds both and is reported as ambiguous.
    QList<LiveStream> matches;
    for (const LiveStream &c : streams.value()) {
        if (c.name == wanted)
            matches.append(c);
    }
    if (matches.isEmpty()) {
        for (const LiveStream &c : streams.value()) {
            if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
                matches.append(c);
        }
    }
    if (matches.isEmpty()) {
        err << QStringLiteral("Kein Sender heißt „%1“.\n").arg(wanted);
        return NoAddress;
    }
    // Two channels with exactly the same name end up here as well.
    if (matches.size() > 1) {
        err << QStringLiteral("Der Name „%1“ passt auf mehrere Sender: %2. Bitte genau schreiben.\n")
                   .arg(wanted, nameList(matches));
        return NoAddress;
    }
    const LiveStream channel = matches.first();

    if (!when) {
        const auto live = StreamAddresses::live(line, channel.stream_id);
        if (!live) {
            err << QStringLiteral("Aus der Serveradresse lässt sich keine Senderadresse bilden.\n");
            return NoAddress;
        }
        // Fully encoded, so special characters come out percent-encoded and the address stays one
        // word for a script.
        out << live->toString(QUrl::FullyEncoded) << '\n';
        return Printed;
    }

    const ArchiveWindow window(channel);
    // Taken once, so the future check, the archive check and the panel clock all use the same
    // moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!window.exists()) {
        err << QStringLiteral("Der Sender „%1“ hat kein Archiv.\n").arg(channel.name);
        return NoAddress;
    }
    if (*when > now) {
        err << QStringLiteral("Der Zeitpunkt liegt in der Zukunft; das Archiv hält nur, was schon lief.\n");
        return NoAddress;
    }
    // The programme running then, from the panel's own guide; without one, from --at until now.
    ArchiveProgramme programme{channel.stream_id, *when, when->secsTo(now)};
    const auto table = QCoro::waitFor(client.simpleDataTable(channel.stream_id));
    // A guide that fails to load is no error; the programme set above then stays in place.
    if (table) {
        for (const EpgListing &l : table.value()) {
            bool okStart = false, okStop = false;
            // A missing timestamp is read as empty text, which fails to convert, so that listing
            // is passed over.
            const qint64 start = l.start_timestamp.value_or(QString()).toLongLong(&okStart);
            const qint64 stop = l.stop_timestamp.value_or(QString()).toLongLong(&okStop);
            const qint64 t = when->toSecsSinceEpoch();
            // The end does not belong to the programme: at exactly 20:15 the one starting then is
            // chosen, not the one that just ended.
            if (okStart && okStop && start <= t && t < stop) {
                programme.start = QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc());
                // With start 1000, stop 4600 and a wanted time of 2000, the programme starts at
                // 1000 and lasts 3600 s.
                programme.durationSecs = stop - start;
                break;
            }
        }
    }
    // Tests the start of the programme, which can lie well before --at, so the guide has to be
    // searched first.
    if (!window.holds(programme.start, now)) {
        err << QStringLiteral("Der Zeitpunkt liegt außerhalb des Archivs von „%1“ (%2 Tage).\n")
                   .arg(channel.name)
                   .arg(window.days());
        return NoAddress;
    }

    ArchiveResolver resolver(settings);
    // The clock must be set before resolve() is called; it is built from the login reply and the
    // moment taken above.
    resolver.setClock(line, PanelClock::fromLogin(login.value(), now));
    const auto outcome = QCoro::waitFor(resolver.resolve(line, programme));
    if (!outcome.url) {
        err << outcome.errorText << '\n';
        return NoAddress;
    }
    out << outcome.url->toString(QUrl::FullyEncoded) << '\n';
    return Printed;
}
