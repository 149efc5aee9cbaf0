#include "platform/retrypolicy.h"
#include "platform/retrytimer.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;


/// The one rule behind every reconnect: the waits, when to give up, and that
/// recovering or cancelling starts the count afresh.
class TstRetryPolicy : public QObject
{
    Q_OBJECT
private slots:
    void waitsGrowToTheCeiling_data()
    {
        QTest::addColumn<int>("maxTries");
        QTest::addColumn<QList<int>>("waitsMs");
        // Tries that fail at once: each wait follows straight on the last.
        QTest::newRow("streams: 1, 2, 4 … 30 s") << 0 << QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
        QTest::newRow("downloads: five tries, then none") << 5 << QList<int>{1000, 2000, 4000, 8000, 16000, -1};
    }

    void waitsGrowToTheCeiling()
    {
        QFETCH(int, maxTries);
        QFETCH(QList<int>, waitsMs);
        RetryPolicy::Limits limits;
        limits.maxTries = maxTries;
        RetryPolicy policy(limits);
        auto now = RetryPolicy::Clock::time_point{} + 1h;
        for (int i = 0; i < waitsMs.size(); ++i) {
            const auto wait = policy.broke(now);
            if (waitsMs[i] < 0) {
                QVERIFY2(!wait, qPrintable(QStringLiteral("try %1 should not come").arg(i + 1)));
                break;
            }
            QVERIFY(wait);
            QCOMPARE(int(wait->count()), waitsMs[i]);
            QCOMPARE(policy.tries(), i + 1);
            now += *wait;
        }
    }

    void givesUpFiveMinutesAfterTheBreak_data()
    {
        QTest::addColumn<int>("tryTakesMs");
        QTest::newRow("tries fail at once") << 0;
        QTest::newRow("tries take 10 s each") << 10000;
    }

    void givesUpFiveMinutesAfterTheBreak()
    {
        QFETCH(int, tryTakesMs);
        RetryPolicy policy;
        const auto broke = RetryPolicy::Clock::time_point{} + 1h;
        auto now = broke;
        Ms lastTryAt{-1};
        int tries = 0;
        while (const auto wait = policy.broke(now)) {
            now += *wait;
            lastTryAt = std::chrono::duration_cast<Ms>(now - broke);
            now += Ms(tryTakesMs);
            QVERIFY(++tries < 100);
        }
        // The last try starts when the five minutes are up, not a long wait later.
        QCOMPARE(lastTryAt, Ms(5min));
        QVERIFY(policy.brokenFor(now) >= 5min);
    }

    void recoveringStartsAfresh()
    {
        RetryPolicy policy;
        auto now = RetryPolicy::Clock::time_point{} + 1h;
        for (int i = 0; i < 4; ++i)
            now += *policy.broke(now);
        QCOMPARE(policy.tries(), 4);
        policy.recovered();
        QVERIFY(!policy.isBroken());
        QCOMPARE(policy.brokenFor(now), Ms(0));
        QCOMPARE(*policy.broke(now + 1min), Ms(1s));
        QCOMPARE(policy.brokenFor(now + 1min + 500ms), Ms(500));
    }

    void timerTriesAgainAndGivesUp()
    {
        RetryPolicy::Limits limits;
        limits.firstWait = 20ms;
        limits.longestWait = 40ms;
        limits.giveUpAfter = 300ms;
        RetryTimer timer(limits);
        QSignalSpy tries(&timer, &RetryTimer::tryAgain);
        QSignalSpy gaveUp(&timer, &RetryTimer::gaveUp);
        connect(&timer, &RetryTimer::tryAgain, &timer, &RetryTimer::broke); // every try fails
        timer.broke();
        QVERIFY(timer.isWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(gaveUp.size(), 1, 5000);
        QVERIFY(tries.size() >= 5);
        QCOMPARE(tries.first().first().toInt(), 1);
        QCOMPARE(tries.last().first().toInt(), tries.size());
        QVERIFY(!timer.isWaiting());
    }

    void cancelStopsThePendingTry()
    {
        RetryPolicy::Limits limits;
        limits.firstWait = 50ms;
        RetryTimer timer(limits);
        QSignalSpy tries(&timer, &RetryTimer::tryAgain);
        QSignalSpy gaveUp(&timer, &RetryTimer::gaveUp);
        timer.broke();
        timer.cancel();
        QVERIFY(!timer.isWaiting());
        QVERIFY(!timer.isBroken());
        QTest::qWait(200);
        QCOMPARE(tries.size(), 0);
        QCOMPARE(gaveUp.size(), 0);
        timer.broke(); // a later break counts from the first try again
        QCOMPARE(timer.tries(), 1);
        QTRY_COMPARE(tries.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstRetryPolicy)
#include "tst_retrypolicy.moc"
