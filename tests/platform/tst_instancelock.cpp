#include "platform/instancelock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace {
// The test runs itself as the second process. Exit codes of that child:
constexpr int kGotLock = 10;
constexpr int kRefusedHolderRaised = 11;
constexpr int kRefusedNoAnswer = 12;

int runChild(const QString &mode, const QString &folder)
{
    InstanceLock lock(folder);
    if (lock.tryLock()) {
        // "crash": leave without releasing, as a killed app would.
        if (mode == QLatin1String("crash"))
            std::_Exit(kGotLock);
        return kGotLock;
    }
    return lock.askHolderToRaise() ? kRefusedHolderRaised : kRefusedNoAnswer;
}

int startChild(const QString &mode, const QString &folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lock-child"), mode, folder});
    if (!child.waitForStarted())
        return -1;
    // The parent's event loop keeps running, so it can answer the child's call.
    if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 15000))
        return -2;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -3;
}
}

/// One app per data folder: a second process is refused and brings the first
/// to the front; a lock left by a dead process or on another folder does not
/// get in the way.
class TestInstanceLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondProcessIsRefusedAndRaisesTheHolder()
    {
        QTemporaryDir dir;
        InstanceLock holder(dir.path());
        QVERIFY(holder.tryLock());
        QVERIFY(holder.listenForRaise());
        QSignalSpy raised(&holder, &InstanceLock::raiseRequested);

        QCOMPARE(startChild(QStringLiteral("plain"), dir.path()), kRefusedHolderRaised);
        QTRY_COMPARE(raised.count(), 1);
        QVERIFY(holder.isLocked());

        // A second lock in this very process is refused too.
        InstanceLock again(dir.path());
        QVERIFY(!again.tryLock());
    }

    void holderWithoutWindowRefusesWithoutAnswer()
    {
        // A command-line mode holds the lock but does not listen.
        QTemporaryDir dir;
        InstanceLock holder(dir.path());
        QVERIFY(holder.tryLock());
        QCOMPARE(startChild(QStringLiteral("plain"), dir.path()), kRefusedNoAnswer);
    }

    void lockIsFreeAfterTheHolderEndsOrDies()
    {
        QTemporaryDir dir;
        {
            InstanceLock first(dir.path());
            QVERIFY(first.tryLock());
        }
        QCOMPARE(startChild(QStringLiteral("plain"), dir.path()), kGotLock);

        QCOMPARE(startChild(QStringLiteral("crash"), dir.path()), kGotLock);
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/.instance.lock")));
        InstanceLock next(dir.path());
        QVERIFY(next.tryLock());
    }

    void foldersAreIndependent()
    {
        QTemporaryDir a;
        QTemporaryDir b;
        InstanceLock first(a.path());
        InstanceLock second(b.path());
        QVERIFY(first.tryLock());
        QVERIFY(first.listenForRaise());
        QVERIFY(second.tryLock());
        QVERIFY(second.listenForRaise());
        QVERIFY(InstanceLock::busName(a.path()) != InstanceLock::busName(b.path()));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--lock-child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestInstanceLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instancelock.moc"
