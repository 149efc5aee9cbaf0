/*
 * Sends one GET for an address and judges from the status, headers and first bytes whether media
 * come back. Arriving data and the end of the reply both run evaluate(), while the timer goes
 * straight to decide(false). Whichever reaches decide() first fixes the result, and later calls
 * return early.
 */
#include "archiveprobe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Enough bytes to tell a playlist or a video from an error text.
constexpr qint64 kSniffBytes = 16;

bool looksLikeMessage(const QByteArray &type, const QByteArray &head)
{
    // The type may carry a suffix, as in "Text/HTML; charset=utf-8", so it is lowercased and
    // matched by prefix.
    const QByteArray t = type.toLower();
    if (t.startsWith("text/html") || t.startsWith("application/json") || t.startsWith("text/plain")
        || t.startsWith("application/xml") || t.startsWith("text/xml"))
        return true;
    const QByteArray start = head.trimmed();
    return start.startsWith('<') || start.startsWith('{') || start.startsWith('[');
}

} // namespace

ArchiveProbe::ArchiveProbe(QNetworkAccessManager *network, const QUrl &url, bool expectPlaylist, int timeoutMs,
                           QObject *parent)
    : QObject(parent)
    , m_expectPlaylist(expectPlaylist)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { evaluate(false); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { evaluate(true); });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { decide(false); });
    // One deadline covers the whole probe. Arriving data does not restart it, so a server that
    // stalls after a few bytes still ends in false.
    m_timer.start(timeoutMs);
}

ArchiveProbe::~ArchiveProbe()
{
    if (m_reply) {
        // abort() emits finished at once, so the connections are cut first; otherwise evaluate()
        // could run and emit decided from a probe being destroyed.
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

void ArchiveProbe::evaluate(bool finished)
{
    if (m_decided || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400)
        return decide(false);
    if (finished && m_reply->error() != QNetworkReply::NoError)
        return decide(false);
    // Ten bytes of an open reply wait for more; ten bytes of a finished one are judged as they
    // are.
    if (!finished && m_reply->bytesAvailable() < kSniffBytes)
        return;
    const QByteArray head = m_reply->peek(kSniffBytes);
    if (head.isEmpty())
        return decide(false);
    // Sixteen bytes leave room for the seven of the tag after up to nine leading blanks.
    if (m_expectPlaylist)
        return decide(head.trimmed().startsWith("#EXTM3U"));
    decide(!looksLikeMessage(m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), head));
}

void ArchiveProbe::decide(bool media)
{
    if (m_decided)
        return;
    m_decided = true;
    m_result = media;
    m_timer.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        // Only the first bytes of media were wanted; the rest of a programme stays on the server.
        // An error page is short: it may end on its own (aborting a reply that is reporting an
        // HTTP error upsets Qt's bookkeeping).
        const bool errorPage = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
        if (!m_reply->isFinished() && !errorPage)
            m_reply->abort();
        if (m_reply->isFinished() || !errorPage)
            m_reply->deleteLater();
        else
            connect(m_reply, &QNetworkReply::finished, m_reply, &QObject::deleteLater);
    }
    Q_EMIT decided(media);
}
