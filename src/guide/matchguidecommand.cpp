#include "matchguidecommand.h"

#include "guidematcher.h"
#include "xmltvparser.h"

#include "m3u/m3uparser.h"
#include "platform/redact.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>

#include <memory>

namespace {

bool isAddress(const QString &arg)
{
    return arg.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || arg.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

/// An input as a local file: a path as given, an address fetched into a temporary file.
struct Input
{
    QString path;
    QUrl url; ///< where relative playlist addresses resolve against
    std::unique_ptr<QTemporaryFile> temp;
    QString error;
};

Input fetch(const QString &arg, QNetworkAccessManager &network)
{
    Input in;
    if (!isAddress(arg)) {
        const QString path = arg.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(arg).toLocalFile() : arg;
        if (!QFileInfo(path).isFile())
            in.error = QStringLiteral("Datei nicht gefunden: %1").arg(arg);
        in.path = path;
        in.url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        return in;
    }
    in.url = QUrl(arg);
    if (!in.url.isValid() || in.url.host().isEmpty()) {
        in.error = QStringLiteral("Ungültige Adresse: %1").arg(redact(arg));
        return in;
    }
    in.temp = std::make_unique<QTemporaryFile>();
    if (!in.temp->open()) {
        in.error = QStringLiteral("Zwischendatei kann nicht angelegt werden: %1").arg(in.temp->errorString());
        return in;
    }
    QNetworkRequest request(in.url);
    request.setTransferTimeout(60000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { in.temp->write(reply->readAll()); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    in.temp->write(reply->readAll());
    in.temp->flush();
    if (reply->error() != QNetworkReply::NoError) {
        // Qt's message names the whole address; the account in it stays out.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        in.error = status > 0 ? QStringLiteral("%1 antwortet mit HTTP %2").arg(redact(in.url)).arg(status)
                              : QStringLiteral("%1 ist nicht erreichbar").arg(redact(in.url));
        return in;
    }
    in.path = in.temp->fileName();
    return in;
}

QString oneLine(QString s)
{
    s.replace(u'\t', u' ');
    return s;
}

} // namespace

int runMatchGuide(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList inputs;
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("--")))
            break;
        inputs.append(a);
    }
    if (inputs.size() < 2) {
        err << "Aufruf: orvanta-player --match-guide PLAYLIST GUIDE [GUIDE …]\n"
               "PLAYLIST ist eine M3U-Datei oder -Adresse, jeder GUIDE eine XMLTV-Datei oder -Adresse "
               "(auch gzip), in der Reihenfolge ihres Vorrangs.\n";
        err.flush();
        return 2;
    }

    QNetworkAccessManager network;
    Input playlistInput = fetch(inputs.first(), network);
    if (!playlistInput.error.isEmpty()) {
        err << "Playlist kann nicht gelesen werden: " << playlistInput.error << '\n';
        err.flush();
        return 1;
    }
    M3uParser::Result playlist;
    {
        QFile file(playlistInput.path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "Playlist kann nicht gelesen werden: " << file.errorString() << '\n';
            err.flush();
            return 1;
        }
        playlist = M3uParser::parse(file, playlistInput.url);
    }
    if (!playlist.complete)
        err << "Warnung: Playlist nur bis zu einem Fehler gelesen (" << playlist.error << ").\n";
    if (playlist.skipped > 0)
        err << "Hinweis: " << playlist.skipped
            << (playlist.skipped == 1 ? " fehlerhafter Eintrag übersprungen.\n" : " fehlerhafte Einträge übersprungen.\n");

    QList<QList<GuideChannelNames>> sources;
    for (qsizetype i = 1; i < inputs.size(); ++i) {
        const Input guide = fetch(inputs[i], network);
        if (!guide.error.isEmpty()) {
            err << "Guide kann nicht gelesen werden: " << guide.error << '\n';
            err.flush();
            return 1;
        }
        XmltvParser::Result parsed = XmltvParser::parseFile(guide.path);
        if (!parsed.complete && parsed.channels.isEmpty() && parsed.data->programmeCount() == 0) {
            err << "Guide kann nicht gelesen werden: " << (isAddress(inputs[i]) ? redact(inputs[i]) : inputs[i])
                << " (" << parsed.error << ")\n";
            err.flush();
            return 1;
        }
        if (!parsed.complete)
            err << "Warnung: Guide " << (isAddress(inputs[i]) ? redact(inputs[i]) : inputs[i])
                << " nur bis zu einem Fehler gelesen (" << parsed.error << ").\n";
        // Programmes may name channels the guide never declares: those match by id.
        sources.append(XmltvParser::withUndeclared(*parsed.data, std::move(parsed.channels)));
    }
    err.flush();

    const GuideMatcher matcher(sources);
    const M3uPlaylist &p = *playlist.playlist;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const GuideMatcher::Match m = matcher.match({p.tvgId(i), p.tvgName(i), p.title(i), std::nullopt});
        out << oneLine(p.title(i)) << '\t' << m.channelId << '\t' << GuideMatcher::methodName(m.method) << '\n';
    }
    out.flush();
    return 0;
}
