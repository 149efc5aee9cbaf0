#pragma once

#include <QString>

/// Where the app keeps its files: config, data (the documents folder), caches
/// and temporary files. Follows the XDG folders unless a base folder is set.
class AppPaths
{
public:
    /// Puts config, data and cache under one folder (the --data-dir option).
    static void setBaseDirectory(const QString &dir);

    /// `$XDG_CONFIG_HOME/orvanta-player`, created on first use.
    static QString configDirectory();
    /// `$XDG_DATA_HOME/orvanta-player`: the documents folder ("Downloads", "Aufnahmen").
    static QString dataDirectory();
    /// `$XDG_CACHE_HOME/orvanta-player`, created on first use.
    static QString cacheDirectory();
    /// The system's temporary folder (shared with other users).
    static QString tempDirectory();
    /// A temporary folder only this user can enter (mode 0700), for files that
    /// would otherwise sit at a guessable fixed name in a shared temp folder.
    static QString privateTempDirectory();

private:
    static QString ensure(const QString &path);
};
