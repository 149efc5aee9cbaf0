#pragma once

#include "offline/downloadentry.h"

#include <QString>
#include <QUrl>

/// How a download's file is named inside the downloads folder.
namespace DownloadFileNames {

/// The address's path extension as it stands; without one "m3u8" for live
/// streams and "mp4" for everything else.
QString extension(const QUrl &url, DownloadEntry::Kind kind);

/// The title with "/" and ":" turned into "-", trimmed, plus "." and the
/// extension; a random UUID stands in for a blank title. Titles too long for
/// a file name are shortened so that the name, a " (n)" and ".part" still fit.
QString fromTitle(const QString &title, const QUrl &url, DownloadEntry::Kind kind);

/// "Name (n).ext" for n ≥ 2, the name itself for n = 1.
QString numbered(const QString &fileName, int n);

/// Whether the name stands for an HLS playlist (extension m3u8, any case).
bool isHls(const QString &fileName);

/// The name the finished file gets: HLS is saved as MPEG-TS (".ts"), a plain
/// file keeps its name.
QString savedName(const QString &fileName);

/// The name a transfer writes to until it is complete.
QString partialName(const QString &fileName);

} // namespace DownloadFileNames
