#include "probe.h"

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
    out << "Anmeldung: angenommen (" << clock.elapsed() << " ms)\n";
    out << "Status: " << info->status.value_or(QStringLiteral("—")) << ", gültig bis: " << info->exp_date.value_or(QStringLiteral("—"))
        << ", Verbindungen: " << info->active_cons.value_or(QStringLiteral("—")) << "/"
        << info->max_connections.value_or(QStringLiteral("—")) << "\n";

    bool ok = true;
    clock.restart();
    ok &= report(out, "Live-Kategorien", QCoro::waitFor(client.liveCategories()), clock.restart());
    ok &= report(out, "Sender", QCoro::waitFor(client.liveStreams()), clock.restart());
    ok &= report(out, "Film-Kategorien", QCoro::waitFor(client.vodCategories()), clock.restart());
    ok &= report(out, "Filme", QCoro::waitFor(client.vodStreams()), clock.restart());
    ok &= report(out, "Serien-Kategorien", QCoro::waitFor(client.seriesCategories()), clock.restart());
    ok &= report(out, "Serien", QCoro::waitFor(client.series()), clock.restart());
    out.flush();
    return ok ? 0 : 1;
}
