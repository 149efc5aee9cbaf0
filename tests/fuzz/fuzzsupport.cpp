/*
 * Keeps the process-wide state of the fuzz targets in function-local statics, so it is set up on
 * first use and shared by later inputs. A fatal Qt message, an unusable scratch folder and a
 * broken property all end in std::abort() after a line on stderr.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

namespace FuzzSupport {

void init()
{
    // QCoreApplication holds on to argc and argv by reference, so both must live as long as it
    // does.
    static int argc = 1;
    static char name[] = "orvanta-fuzz";
    static char *argv[] = {name, nullptr};
    static const bool done = [] {
        qInstallMessageHandler(quietHandler);
        new QCoreApplication(argc, argv); // lives as long as the process
        return true;
    }();
    (void)done;
}

QString freshScratchDirectory()
{
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        std::abort();
    }
    QDir d(dir.path());
    for (const QString &entry : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFileInfo info(d.filePath(entry));
        // A link to a folder is removed as a link; removeRecursively() would follow it and empty
        // the folder it points to.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            d.remove(entry);
    }
    return dir.path();
}

uint64_t hash(const uint8_t *data, size_t size)
{
    // FNV-1a: cheap, and stable across builds and machines.
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace FuzzSupport
