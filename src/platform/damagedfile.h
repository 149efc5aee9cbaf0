#pragma once

#include <QString>

/// Stored files that cannot be read are never deleted: they are renamed to
/// "<file>.damaged-<UTC timestamp>" beside the original, so nothing is lost
/// and the next write starts a fresh file.
namespace DamagedFile {

/// Renames `path` aside (a numbered name when the stamped one is taken);
/// the new path, or empty when the file could not be moved.
QString keepAside(const QString &path);

/// Removes the damaged copies of `path` kept earlier except the newest
/// `keep`; for caches, whose copies would otherwise pile up.
void pruneKept(const QString &path, int keep);

}
