#pragma once

#include <QString>

#include <optional>

/// When the demo provider's network is "cut" and how the cut looks to a client.
/// Text form (`--faults`): "outage=START+LENGTH/PERIOD[*COUNT]" in seconds
/// (decimals allowed) followed by an optional manner, comma-separated:
/// "outage=30+15/35" is a 15-s outage every 35 s from 30 s on;
/// "outage=2+3/8*2,http503" two 3-s outages answered with 503.
struct OutageSchedule
{
    /// What a client meets during an outage.
    enum class Manner {
        Drop,     ///< connections close without an answer; running transfers are cut
        Http503,  ///< every request is answered "503 Service Unavailable"; running transfers are cut
        Stall,    ///< requests get no answer until the outage ends; paced transfers pause
        Truncate, ///< streams announce their length and break off half-way; running transfers are cut
    };

    qint64 startMs = 0;
    qint64 lengthMs = 0;
    qint64 periodMs = 0; ///< 0: a single outage
    int count = -1;      ///< outages in all; -1: without end
    Manner manner = Manner::Drop;

    /// Reads the text form; none for text it does not understand.
    static std::optional<OutageSchedule> parse(const QString &text);

    /// Whether `elapsedMs` after the schedule began falls into an outage.
    bool inOutage(qint64 elapsedMs) const;
    /// Number (from 0) of the outage at or after `elapsedMs`; -1 when none is left.
    int outageIndexFrom(qint64 elapsedMs) const;
    qint64 outageStartMs(int index) const { return startMs + qint64(index) * periodMs; }
    qint64 outageEndMs(int index) const { return outageStartMs(index) + lengthMs; }
};
