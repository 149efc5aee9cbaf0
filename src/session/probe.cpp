#include "probe.h"

#include "xtream/accountstatus.h"
#include "xtream/streamaddresses.h"
#include "xtream/xtreamclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <optional>

namespace {

struct ProbeArgs
{
    QString server;
    QString user;
    QString passwordFile;
};

std::optional<ProbeArgs> parse(const QStringList &args, QString &error)
{
    ProbeArgs a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &name = args[i];
        QString *target = name == u"--server" ? &a.server
            : name == u"--user"                ? &a.user
            : name == u"--password-file"       ? &a.passwordFile
                                               : nullptr;
        if (!target || i + 1 >= args.size()) {
            error = QStringLiteral("Unbekanntes oder unvollständiges Argument: %1").arg(name);
            return std::nullopt;
        }
        *target = args[++i];
    }
    if (a.server.isEmpty() || a.user.isEmpty() || a.passwordFile.isEmpty()) {
        error = QStringLiteral("Aufruf: orvanta-player --probe --server URL --user NAME --password-file DATEI");
        return std::nullopt;
    }
    return a;
}

// The password sits on the file's first line; a line break after it is not part of it.
std::optional<QString> readPassword(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = f.readAll();
    const qsizetype newline = data.indexOf('\n');
    if (newline >= 0)
        data.truncate(newline);
    if (data.endsWith('\r'))
        data.chop(1);
    return QString::fromUtf8(data);
}

template<typename T>
bool report(QTextStream &out, const char *what, const XtreamResult<QList<T>> &r, qint64 ms)
{
    if (!r) {
        out << what << ": " << r.errorDescription() << " (" << ms << " ms)\n";
        return false;
    }
    out << what << ": " << r.value().size() << " (" << ms << " ms)\n";
    return true;
}

// Each call is timed on its own: the clock starts after the previous report
// and stops when this call's answer is in.
template<typename Call>
bool timed(QTextStream &out, const char *what, Call call)
{
    QElapsedTimer clock;
    clock.start();
    const auto result = QCoro::waitFor(call());
    const qint64 ms = clock.elapsed();
    return report(out, what, result, ms);
}

} // namespace

int runProbe(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error;
    const auto a = parse(args, error);
    if (!a) {
        err << error << "\n";
        return 2;
    }
    const auto password = readPassword(a->passwordFile);
    if (!password) {
        err << QStringLiteral("Die Passwort-Datei kann nicht gelesen werden: %1").arg(a->passwordFile) << "\n";
        return 2;
    }

    XtreamClient client({a->server, a->user, *password});
    QElapsedTimer clock;
    clock.start();
    const auto login = QCoro::waitFor(client.login());
    out << "Server: " << XtreamCreds{a->server, a->user, QString()}.normalizedHost() << "\n";
    if (!login) {
        out << "Anmeldung: " << login.errorDescription() << " (" << clock.elapsed() << " ms)\n";
        return 1;
    }
    const auto &info = login.value().user_info;
    if (!info || info->auth != 1) {
        out << "Anmeldung: Login abgelehnt — Zugangsdaten prüfen. (" << clock.elapsed() << " ms)\n";
        return 1;
    }
    const AccountStatus account(*info);
    const QString statusLine = QStringLiteral("Status: %1, gültig bis: %2, Verbindungen: %3/%4\n")
                                   .arg(info->status.value_or(QStringLiteral("—")), account.expiryText(),
                                        info->active_cons.value_or(QStringLiteral("—")),
                                        info->max_connections.value_or(QStringLiteral("—")));
    if (const auto refusal = account.refusalText()) {
        out << "Anmeldung: " << *refusal << " (" << clock.elapsed() << " ms)\n" << statusLine;
        return 1;
    }
    out << "Anmeldung: angenommen (" << clock.elapsed() << " ms)\n" << statusLine;
    if (account.connectionLimitReached())
        out << account.connectionLimitText() << "\n";
    const auto allowed = info->allowed_output_formats;
    if (const auto format = StreamAddresses::preferredLiveFormat(allowed))
        out << "Live-Format: " << *format << " (erlaubt: " << allowed->join(QStringLiteral(", ")) << ")\n";
    else
        out << "Live-Format: vom Anbieter nicht genannt, m3u8 wird zuerst versucht\n";

    bool ok = true;
    ok &= timed(out, "Live-Kategorien", [&] { return client.liveCategories(); });
    ok &= timed(out, "Sender", [&] { return client.liveStreams(); });
    ok &= timed(out, "Film-Kategorien", [&] { return client.vodCategories(); });
    ok &= timed(out, "Filme", [&] { return client.vodStreams(); });
    ok &= timed(out, "Serien-Kategorien", [&] { return client.seriesCategories(); });
    ok &= timed(out, "Serien", [&] { return client.series(); });
    out.flush();
    return ok ? 0 : 1;
}
