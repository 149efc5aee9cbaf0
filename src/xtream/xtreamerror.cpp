#include "xtreamerror.h"

XtreamError XtreamError::http(int statusCode) { return {Kind::Http, statusCode, {}}; }
XtreamError XtreamError::api(const QString &message) { return {Kind::Api, 0, message}; }
XtreamError XtreamError::decoding(const QString &detail) { return {Kind::Decoding, 0, detail}; }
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
