#pragma once

#include "m3uplaylist.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QIODevice;

/// Reads an M3U playlist (plain, or gzip by its first bytes) as a stream in fixed-size
/// chunks. Lenient as real playlists need: a missing #EXTM3U, a byte order mark, CRLF,
/// attributes without quotes, commas in titles. A broken entry is skipped and counted,
/// never the playlist. Blocking; the app runs it on a worker (parseFileInBackground).
class M3uParser
{
public:
    /// Bytes read per step; the playlist is never held whole in memory.
    static constexpr qsizetype kChunkSize = 256 * 1024;
    /// A longer line is a broken entry (and its bytes are not kept).
    static constexpr qsizetype kMaxLineLength = 1024 * 1024;

    struct Result
    {
        std::shared_ptr<const M3uPlaylist> playlist; ///< never null
        qsizetype skipped = 0; ///< broken entries left out
        bool complete = false; ///< read to the end without a read or gzip error
        bool gzip = false;
        QString error; ///< German, when incomplete
        int parts = 1; ///< pieces the file was read and parsed in at once (1: as one stream)
    };

    /// A plain local file from this size on is read in pieces on several cores at once.
    static constexpr qint64 kPiecesFrom = 8 * 1024 * 1024;
    /// Pieces are at least this large, one a thread, and up to kMaxThreads threads, the
    /// caller's among them.
    static constexpr qint64 kPieceMin = 4 * 1024 * 1024;
    static constexpr int kMaxThreads = 4;

    /// Parses the local file at `path`; relative addresses resolve against its folder.
    /// A large plain file is cut just before #EXTINF lines into pieces that are read and
    /// parsed on several threads at once, then joined; the playlist is the same as read
    /// as one stream. `parts`: 0 picks by size and cores, 1 reads as one stream, more asks
    /// for that many pieces whatever the size (benchmarks, tests).
    static Result parseFile(const QString &path, std::atomic<qint64> *bytesRead = nullptr, int parts = 0);
    /// What parseFile does with `parts` pieces, on bytes in memory: lets tests and the fuzz
    /// target hold the pieced reading against the stream on small inputs.
    static Result parseInParts(const QByteArray &bytes, const QUrl &base, int parts);
    /// Parses what `source` yields until a read returns nothing. `base` is where the
    /// playlist came from: relative addresses resolve against it (skipped when it is
    /// empty), and only a playlist that is itself a local file may name local files.
    static Result parse(QIODevice &source, const QUrl &base, std::atomic<qint64> *bytesRead = nullptr);
    /// parseFile on a worker thread.
    static QFuture<Result> parseFileInBackground(const QString &path);
};
