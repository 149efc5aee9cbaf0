#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

/// A provider or panel failure with the German message the user sees.
class XtreamError
{
public:
    enum class Kind { Http, Api, Decoding, BadUrl };

    static XtreamError http(int statusCode);
    static XtreamError api(const QString &message);
    static XtreamError decoding(const QString &detail);
    /// A decoding failure with the answer's first 200 bytes shown after it,
    /// the value of any "password" member masked.
    static XtreamError decodingFailure(const QString &failure, const QByteArray &answer);
    /// `text` with the value of every "password" member replaced by "•••".
    static QString maskPasswords(const QString &text);
    static XtreamError badURL();

    Kind kind() const { return m_kind; }
    /// HTTP status code; 0 for every other kind.
    int statusCode() const { return m_code; }
    /// The API message or the decoding detail; empty for the other kinds.
    QString payload() const { return m_text; }
    /// The message shown to the user.
    QString errorDescription() const;

    bool operator==(const XtreamError &) const = default;

private:
    XtreamError(Kind kind, int code, const QString &text) : m_kind(kind), m_code(code), m_text(text) {}

    Kind m_kind;
    int m_code = 0;
    QString m_text;
};
