#pragma once

// One of the app's command-line modes run as a child process, to its end.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

struct CommandRun
{
    int exitCode = -1; ///< -1: did not start or ran past the limit; -2: crashed
    QString out;
    QString err;
};

/// This process's event loop keeps running meanwhile, so servers in it (the demo
/// provider, the reference panel) go on answering the child.
inline CommandRun runCommand(const QString &program, const QStringList &args,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, args);
    CommandRun run;
    if (!child.waitForStarted())
        return run;
    if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}
