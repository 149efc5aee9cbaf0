/*
 * Gets a playlist from a local file or over HTTP and has it parsed on a worker thread. load()
 * chooses by the URL's scheme; for a network address it awaits download(), then parses the copy in
 * the cache folder, be it new or left from an earlier run. download() replaces that copy only
 * after a complete transfer. Both coroutines test a QPointer to the loader after waiting, since it
 * may be deleted meanwhile.
 */
#include "m3uloader.h"

#include "platform/logging.h"
#include "platform/redact.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <QCoroSignal>

#include <cstdio>
#include <unistd.h>

namespace {

QString cachePathIn(const QString &dir)
{
    return dir + QStringLiteral("/playlist.m3u");
}

// The download's own copy is read with the network address as its base: relative
// entries resolve against it, and it may not name local files.
M3uParser::Result parseCopy(const QString &path, const QUrl &base)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Parsing an empty device gives a playlist that is empty but not null; load() asks for its
        // size without a null check.
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        M3uParser::Result r = M3uParser::parse(nothing, base);
        r.complete = false;
        r.error = M3uLoader::unreadableText();
        return r;
    }
    return M3uParser::parse(file, base);
}

} // namespace

M3uLoader::M3uLoader(QNetworkAccessManager *network, QString cacheDirectory, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_cacheDirectory(std::move(cacheDirectory))
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
}

QString M3uLoader::staleText(const QString &cachePath)
{
    return QStringLiteral("Playlist nicht erreichbar – Stand vom %1")
        .arg(QFileInfo(cachePath).lastModified().toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
}

QUrl M3uLoader::addressUrl(const QString &address)
{
    return QUrl::fromUserInput(address.trimmed(), QDir::currentPath(), QUrl::AssumeLocalFile);
}

QCoro::Task<M3uLoader::Loaded> M3uLoader::load(QString address)
{
    // Everything the coroutine keeps across a suspension lives at function scope, and
    // awaited futures are named: g++ 12 loses block-scoped locals of a coroutine frame.
    QPointer<M3uLoader> self(this);
    Loaded out;
    const QUrl url = addressUrl(address);
    const bool local = url.isLocalFile();
    const bool network = url.scheme() == u"http" || url.scheme() == u"https";
    const QString copy = cachePathIn(m_cacheDirectory);
    bool fresh = true;
    QFuture<M3uParser::Result> parsing;
    if (local) {
        parsing = M3uParser::parseFileInBackground(url.toLocalFile());
    } else if (network) {
        QDir().mkpath(m_cacheDirectory);
        fresh = co_await download(url, copy);
        if (!self)
            co_return out;
        // A failed download ends the load only when there is no earlier copy; otherwise that copy
        // is parsed and marked as cached below.
        if (!fresh && !QFileInfo::exists(copy)) {
            out.message = unreachableText();
            co_return out;
        }
        parsing = QtConcurrent::run([copy, url] { return parseCopy(copy, url); });
    } else {
        out.message = unreachableText();
        co_return out;
    }
    M3uParser::Result parsed = co_await parsing;
    if (!self)
        co_return out;
    if (!fresh) {
        out.fromCache = true;
        out.message = staleText(copy);
    }
    out.skipped = parsed.skipped;
    // A read that broke off still yields the entries found before the break. `complete` only picks
    // the message when there are none, and that message replaces the stale note set above.
    if (parsed.playlist->size() == 0) {
        out.message = parsed.complete ? noEntriesText() : unreadableText();
        co_return out;
    }
    out.playlist = std::move(parsed.playlist);
    co_return out;
}

QCoro::Task<bool> M3uLoader::download(QUrl url, QString target)
{
    QPointer<M3uLoader> self(this);
    auto file = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX.part"));
    if (!file->open() || !m_network)
        co_return false;
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    bool writeFailed = false;
    // The handler reaches into this coroutine's frame, so `file` and `writeFailed` have to live
    // until the reply has finished. A short write, as on a full disk, aborts the reply, which also
    // ends the wait below.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, f = file.get(), &writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (!writeFailed && f->write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    co_await qCoro(reply, &QNetworkReply::finished);
    reply->deleteLater();
    if (!self)
        co_return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other success codes, such as 204, are refused as well, or their body would replace the last
    // good copy.
    if (reply->error() != QNetworkReply::NoError || status != 200 || writeFailed) {
        // The address usually carries the account: only its redacted form is logged.
        qCWarning(lcPlatform) << "playlist download failed:" << status << reply->error() << redact(url);
        co_return false;
    }
    // The data has to reach the disk before the rename, or a power cut could leave the cache name
    // on an incomplete file.
    if (!file->flush() || ::fdatasync(file->handle()) != 0)
        co_return false;
    file->close();
    // std::rename() replaces an existing target in one step, where QFile::rename() would refuse.
    // The temporary file lies in the target's folder, so no move between file systems is needed.
    if (std::rename(QFile::encodeName(file->fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        co_return false;
    // Auto-removal stays on until here, so the failing paths above delete the partial file.
    file->setAutoRemove(false);
    co_return true;
}
