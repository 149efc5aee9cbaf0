#pragma once

#include "platform/retrypolicy.h"

#include <QObject>
#include <QTimer>

/// RetryPolicy on the main thread's clock: after broke() it emits
/// tryAgain() once the wait is over, or gaveUp() when the policy says so.
/// cancel() stops a pending try at once.
class RetryTimer : public QObject
{
    Q_OBJECT
public:
    explicit RetryTimer(RetryPolicy::Limits limits = RetryPolicy::streams(), QObject *parent = nullptr);

    void setLimits(const RetryPolicy::Limits &limits) { m_policy.setLimits(limits); }
    const RetryPolicy &policy() const { return m_policy; }

    /// The stream broke or a try failed: schedules the next try, or gives up.
    void broke();
    /// The stream works again: no try pending, the next break starts afresh.
    void recovered();
    /// Closing or switching: no try pending, nothing emitted, the count starts afresh.
    void cancel();

    bool isWaiting() const { return m_timer.isActive(); }
    bool isBroken() const { return m_policy.isBroken(); }
    /// Tries started since the break (the one pending included).
    int tries() const { return m_policy.tries(); }
    /// Milliseconds since the break; 0 when not broken.
    qint64 brokenForMs() const;

signals:
    /// Time for try number `tryNumber`.
    void tryAgain(int tryNumber);
    void gaveUp();

private:
    RetryPolicy m_policy;
    QTimer m_timer;
};
