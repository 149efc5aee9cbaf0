#pragma once

#include <chrono>
#include <optional>

/// When to try a broken stream or transfer again: waits that double from
/// `firstWait` up to `longestWait`, until `giveUpAfter` has passed since the
/// break or `maxTries` tries have failed. The same rule serves the live and
/// on-demand players, the recorder and the downloads; only the limits differ.
class RetryPolicy
{
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    struct Limits
    {
        Duration firstWait{1000};
        Duration longestWait{30000};
        /// Measured from the break to the start of the next try; 0: no time limit.
        Duration giveUpAfter{5 * 60 * 1000};
        /// Tries after the break; 0: no count limit.
        int maxTries = 0;
    };

    /// Streams (live, on demand, recordings): 1, 2, 4 … 30 s for up to 5 minutes.
    static Limits streams() { return {}; }
    /// Plain and HLS downloads: the same waits, at most 5 tries.
    static Limits downloads()
    {
        Limits l;
        l.maxTries = 5;
        return l;
    }

    explicit RetryPolicy(Limits limits = streams())
        : m_limits(limits)
    {
    }

    const Limits &limits() const { return m_limits; }
    void setLimits(const Limits &limits) { m_limits = limits; }

    /// The wait before try `tryNumber` (1 for the first try after a break).
    Duration waitBefore(int tryNumber) const;

    /// The stream broke, or the last try failed, at `now`: the wait before the
    /// next try, or none when it is time to give up. Counts the try.
    std::optional<Duration> broke(Clock::time_point now);
    /// A try worked: the next break starts afresh.
    void recovered();

    bool isBroken() const { return m_brokenSince.has_value(); }
    /// Tries started since the break.
    int tries() const { return m_tries; }
    /// How long the stream has been broken at `now`; 0 when it is not.
    Duration brokenFor(Clock::time_point now) const;

private:
    Limits m_limits;
    std::optional<Clock::time_point> m_brokenSince;
    int m_tries = 0;
};
