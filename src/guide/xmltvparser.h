#pragma once

#include "epgdata.h"
#include "guidematcher.h"

#include <QDateTime>
#include <QString>

class QIODevice;

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

/// Reads an XMLTV file (plain, or gzip by its first bytes) as a stream in fixed-size
/// chunks and gathers its programmes. Blocking; callers run it on a worker thread.
class XmltvParser
{
public:
    /// Bytes handed to expat per step; the file is never held whole in memory.
    static constexpr qsizetype kChunkSize = 256 * 1024;

    struct Result
    {
        std::shared_ptr<const EpgData> data; ///< never null; empty when nothing was usable
        bool complete = false; ///< the document was read to its end without an XML error
        bool gzip = false;
        QString error; ///< expat's or zlib's message when incomplete
        QList<GuideChannelNames> channels; ///< the <channel> elements with an id, in document order
    };

    /// `channels` followed by the channels only programmes name (by id alone, in
    /// index order): everything a matcher can point a channel at.
    static QList<GuideChannelNames> withUndeclared(const EpgData &data, QList<GuideChannelNames> channels);

    /// Parses the file at `path`; `bytesRead`, when given, follows the file position.
    static Result parseFile(const QString &path, std::atomic<qint64> *bytesRead = nullptr);
    /// Parses what `source` (open for reading) yields until a read returns nothing.
    /// Reads may come back shorter than asked, as from a pipe or a socket;
    /// `bytesRead`, when given, follows the bytes taken.
    static Result parse(QIODevice &source, std::atomic<qint64> *bytesRead = nullptr);

    /// XMLTV time ("20240101120000 +0200", "+02:00", or 14 digits read as UTC) in ms since 1970.
    static std::optional<qint64> parseTimeMs(std::string_view text);
    /// The same, as a date-time; an invalid QDateTime when absent.
    static QDateTime parseTime(const QString &text);
};
