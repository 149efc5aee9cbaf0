#pragma once

#include "epgdata.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

/// The parsed guide as "epg.index.json": an object from channel ID to programmes,
/// each {"channelId", "start", "stop", "title", "desc"?}, times as seconds since 2001-01-01 UTC.
class EpgIndexFile
{
public:
    /// Seconds between 1970-01-01 and 2001-01-01, the reference date of the file's times.
    static constexpr double kReferenceOffset = 978307200.0;

    /// Writes `data` to `path`; false when the file cannot be written completely.
    static bool write(const EpgData &data, const QString &path);
    /// Reads the file; nullptr when it is missing, cannot be read or is not of this form.
    static std::shared_ptr<const EpgData> read(const QString &path);
    /// The same for the file's bytes already in memory.
    static std::shared_ptr<const EpgData> fromBytes(QByteArrayView bytes);
};
