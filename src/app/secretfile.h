#pragma once

#include <QString>

#include <optional>

/// The first line of a file that holds a password (--password-file and the like), without its
/// line break; absent when the file cannot be read. A password never stands on the command line,
/// where every user of the machine could read it.
std::optional<QString> readSecretLine(const QString &path);
