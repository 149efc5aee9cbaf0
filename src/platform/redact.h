#pragma once

#include <QString>
#include <QUrl>

/// A loggable form of a URL (or of any text holding URLs) without user name
/// and password: the credential segments of stream paths ("/live/", "/movie/",
/// "/series/", "/timeshift/"), the values of the query items "username",
/// "password", "user" and "pass", and the user info of an address are
/// replaced by "***".
QString redact(const QString &text);
/// Same for a URL; the result is its percent-encoded text, redacted.
QString redact(const QUrl &url);
