#include "retrypolicy.h"

#include <algorithm>

RetryPolicy::Duration RetryPolicy::waitBefore(int tryNumber) const
{
    Duration wait = m_limits.firstWait;
    for (int n = 1; n < tryNumber && wait < m_limits.longestWait; ++n)
        wait *= 2;
    return std::min(wait, m_limits.longestWait);
}

std::optional<RetryPolicy::Duration> RetryPolicy::broke(Clock::time_point now)
{
    if (!m_brokenSince)
        m_brokenSince = now;
    if (m_limits.maxTries > 0 && m_tries >= m_limits.maxTries)
        return std::nullopt;
    Duration wait = waitBefore(m_tries + 1);
    if (m_limits.giveUpAfter.count() > 0) {
        const Duration spent = brokenFor(now);
        if (spent >= m_limits.giveUpAfter)
            return std::nullopt;
        // The last try starts when the time is up rather than a long wait later.
        wait = std::min(wait, m_limits.giveUpAfter - spent);
    }
    ++m_tries;
    return wait;
}

void RetryPolicy::recovered()
{
    m_brokenSince.reset();
    m_tries = 0;
}

RetryPolicy::Duration RetryPolicy::brokenFor(Clock::time_point now) const
{
    if (!m_brokenSince)
        return Duration(0);
    return std::chrono::duration_cast<Duration>(now - *m_brokenSince);
}
