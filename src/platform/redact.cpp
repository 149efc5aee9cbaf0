#include "redact.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kHidden = QStringLiteral("***");

/// Replaces the credential segments of a stream path tail (what follows
/// "/live/" and its siblings). User name and password are put into stream
/// addresses verbatim, so a password may itself hold slashes: everything
/// before the trailing `keep` segments counts as credentials once there are
/// enough segments; with fewer, the first two are hidden.
QString redactStreamTail(const QString &tail, int keep)
{
    QStringList segments = tail.split(QLatin1Char('/'));
    const int count = int(segments.size());
    if (count >= 2 + keep) {
        const QStringList kept = segments.mid(count - keep);
        return kHidden + QLatin1Char('/') + kHidden + QLatin1Char('/') + kept.join(QLatin1Char('/'));
    }
    for (int i = 0; i < qMin(2, count); ++i)
        segments[i] = kHidden;
    return segments.join(QLatin1Char('/'));
}

} // namespace

QString redact(const QString &text)
{
    // A stream path segment, not a host name ("http://live/..." is left alone).
    static const QRegularExpression streamPath(
        QStringLiteral(R"((?<!/)/(live|movie|series|timeshift)/([^\s"'<>]*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#\s@"'<>]+@)"));
    static const QRegularExpression queryItem(
        QStringLiteral(R"(((?:^|[?&;])(?:username|password|user|pass)=)[^&#\s"'<>]*)"),
        QRegularExpression::CaseInsensitiveOption);

    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (auto it = streamPath.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int keep = m.captured(1).compare(QLatin1String("timeshift"), Qt::CaseInsensitive) == 0 ? 3 : 1;
        out += QStringView(text).mid(last, m.capturedStart(2) - last);
        out += redactStreamTail(m.captured(2), keep);
        last = m.capturedEnd(2);
    }
    out += QStringView(text).mid(last);

    out.replace(userInfo, QStringLiteral("\\1***@"));
    out.replace(queryItem, QStringLiteral("\\1***"));
    return out;
}

QString redact(const QUrl &url)
{
    // Fully encoded the address is one token without blanks, which is what
    // the text patterns expect of an address.
    return redact(url.toString(QUrl::FullyEncoded));
}
