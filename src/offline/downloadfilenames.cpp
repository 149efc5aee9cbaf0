#include "downloadfilenames.h"

#include <QFileInfo>

namespace {
// File names end at 255 bytes on the usual Linux file systems.
constexpr qsizetype kMaxNameBytes = 255;
const QString kPartSuffix = QStringLiteral(".part");
// Room kept for " (999)", so that a numbered name fits too.
constexpr qsizetype kNumberRoom = 6;

QString shortened(QString base, qsizetype maxBytes)
{
    if (maxBytes < 1)
        maxBytes = 1;
    while (!base.isEmpty() && base.toUtf8().size() > maxBytes) {
        base.chop(1);
        // Never leave half of a surrogate pair behind.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base.trimmed();
}
}

namespace DownloadFileNames {

QString extension(const QUrl &url, DownloadEntry::Kind kind)
{
    const QString ext = QFileInfo(url.path()).suffix();
    if (!ext.isEmpty())
        return ext;
    return kind == DownloadEntry::Kind::Live ? QStringLiteral("m3u8") : QStringLiteral("mp4");
}

QString fromTitle(const QString &title, const QUrl &url, DownloadEntry::Kind kind)
{
    const QString ext = extension(url, kind);
    QString base = title;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.replace(QLatin1Char(':'), QLatin1Char('-'));
    // A NUL would end the name early at the system call.
    base.remove(QChar(0));
    base = base.trimmed();
    if (base.isEmpty())
        base = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const qsizetype room = kMaxNameBytes - kNumberRoom - 1 - ext.toUtf8().size() - kPartSuffix.size();
    if (base.toUtf8().size() > room)
        base = shortened(base, room);
    return base + QLatin1Char('.') + ext;
}

QString numbered(const QString &fileName, int n)
{
    if (n <= 1)
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    return stem + QStringLiteral(" (%1)").arg(n) + ext;
}

bool isHls(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
}

QString savedName(const QString &fileName)
{
    if (!isHls(fileName))
        return fileName;
    return fileName.chopped(5) + QStringLiteral(".ts");
}

QString partialName(const QString &fileName)
{
    return savedName(fileName) + kPartSuffix;
}

} // namespace DownloadFileNames
