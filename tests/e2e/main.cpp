#include "e2eapp.h"
#include "platform/librarymessages.h"
#include "qmlplugins.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextStream>

#include <memory>

// `tst_e2e <flow> [Qt Test options]` runs one flow: each in a process of its
// own, as the app only starts once in a process.
int main(int argc, char *argv[])
{
    LibraryMessages::route();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvanta Player"));
    QGuiApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QStringList arguments = QCoreApplication::arguments();
    const QString name = arguments.size() > 1 ? arguments.takeAt(1) : QString();
    std::unique_ptr<QObject> flow(makeE2eFlow(name));
    if (!flow) {
        QTextStream(stderr) << "usage: tst_e2e FLOW [Qt Test options]; flows: " << e2eFlowNames().join(u' ') << Qt::endl;
        return 2;
    }
    return QTest::qExec(flow.get(), arguments);
}
