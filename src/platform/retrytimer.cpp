/*
 * Joins the retry policy, which decides whether and how long to wait, to a single-shot timer that
 * does the waiting.
 */
#include "retrytimer.h"

RetryTimer::RetryTimer(RetryPolicy::Limits limits, QObject *parent)
    : QObject(parent)
    , m_policy(limits)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { emit tryAgain(m_policy.tries()); });
}

void RetryTimer::broke()
{
    // Stopped first, so giving up leaves no earlier try pending.
    m_timer.stop();
    const auto wait = m_policy.broke(RetryPolicy::Clock::now());
    if (!wait) {
        emit gaveUp();
        return;
    }
    m_timer.start(int(wait->count()));
}

void RetryTimer::recovered()
{
    m_timer.stop();
    m_policy.recovered();
}

void RetryTimer::cancel()
{
    recovered();
}

qint64 RetryTimer::brokenForMs() const
{
    return m_policy.brokenFor(RetryPolicy::Clock::now()).count();
}
