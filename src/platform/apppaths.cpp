#include "apppaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kAppFolder = QStringLiteral("orvanta-player");
QString g_base;

QString xdg(QStandardPaths::StandardLocation location, const QString &sub)
{
    if (!g_base.isEmpty())
        return g_base + QLatin1Char('/') + sub;
    return QStandardPaths::writableLocation(location) + QLatin1Char('/') + kAppFolder;
}
}

void AppPaths::setBaseDirectory(const QString &dir)
{
    g_base = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

QString AppPaths::ensure(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

QString AppPaths::configDirectory()
{
    return ensure(xdg(QStandardPaths::GenericConfigLocation, QStringLiteral("config")));
}

QString AppPaths::dataDirectory()
{
    return ensure(xdg(QStandardPaths::GenericDataLocation, QStringLiteral("data")));
}

QString AppPaths::cacheDirectory()
{
    return ensure(xdg(QStandardPaths::GenericCacheLocation, QStringLiteral("cache")));
}

QString AppPaths::tempDirectory()
{
    return QDir::tempPath();
}

QString AppPaths::privateTempDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString path = runtime.isEmpty()
        ? QDir::tempPath() + QStringLiteral("/orvanta-player-%1").arg(getuid())
        : runtime + QLatin1Char('/') + kAppFolder;
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    // A folder at a predictable name may have been planted by someone else;
    // use it only when it is ours, a real folder (no symlink) and private.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    if ((st.st_mode & 0077) != 0)
        ::chmod(native.constData(), 0700);
    return path;
}
