#pragma once

#include <QByteArray>

#include <functional>

struct AVFormatContext;

/// The remux engine's work on a source that is already open: keeps one variant
/// of a master playlist and the streams worth keeping, copies their packets
/// into an MPEG-TS file with each stream's timestamps kept rising, and closes
/// the file cleanly. Blocking; RemuxJob runs it on its worker thread, the fuzz
/// tests on sources held in memory.
class RemuxCopy
{
public:
    struct Outcome
    {
        int error = 0;           ///< 0 when the source ended, else the FFmpeg error that ended the copy
        bool fromWriting = false; ///< the error came from the file, not from the source
        bool copied = false;     ///< the copy loop ran (the file was set up)
        double seconds = 0;      ///< length of media written, from the timestamps
        bool wroteMedia = false;
    };

    /// Copies `in` (opened, stream info found) into `output` (an FFmpeg URL, "file:…").
    /// `minimumBitrate` as in RemuxJob::setMinimumVariantBitrate(); `progress` gets
    /// the seconds written every half second of media.
    static Outcome run(AVFormatContext *in, const QByteArray &output, qint64 minimumBitrate,
                       const std::function<void(double)> &progress);
};
