#include "xtreamerror.h"

#include <QRegularExpression>

#include <simdjson.h>

XtreamError XtreamError::http(int statusCode) { return {Kind::Http, statusCode, {}}; }
XtreamError XtreamError::api(const QString &message) { return {Kind::Api, 0, message}; }
XtreamError XtreamError::decoding(const QString &detail) { return {Kind::Decoding, 0, detail}; }
namespace {
bool valid(const QByteArray &utf8)
{
    return simdjson::validate_utf8(utf8.constData(), size_t(utf8.size()));
}
}

QString XtreamError::maskPasswords(const QString &text)
{
    // A login answer carries the account's password in user_info; the answer
    // preview must never put it on screen. The value may be cut off by the
    // preview's end, or be a number.
    static const QRegularExpression member(
        QStringLiteral(R"(("password"\s*:\s*)("(?:[^"\\]|\\.?)*"?|[^,}\]\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(member, QStringLiteral("\\1\"•••\""));
    return out;
}

XtreamError XtreamError::decodingFailure(const QString &failure, const QByteArray &answer)
{
    // The answer's first 200 bytes as text, so the user sees what came back instead of JSON.
    const QByteArray head = answer.left(200);
    const QString preview = valid(head) ? maskPasswords(QString::fromUtf8(head)) : QStringLiteral("<kein UTF-8>");
    return decoding(failure + QStringLiteral(" · Antwort: ") + preview);
}

XtreamError XtreamError::badURL() { return {Kind::BadUrl, 0, {}}; }

QString XtreamError::errorDescription() const
{
    switch (m_kind) {
    case Kind::Http:
        return QStringLiteral("Das Panel antwortet mit HTTP %1.").arg(m_code);
    case Kind::Api:
        return m_text;
    case Kind::Decoding:
        return QStringLiteral("Die Antwort des Panels konnte nicht gelesen werden. (%1)").arg(m_text);
    case Kind::BadUrl:
        return QStringLiteral("Die Panel-Adresse ist ungültig.");
    }
    return {};
}
