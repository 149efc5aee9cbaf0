/*
 * Opens a file, reads one line and decodes it as UTF-8; an empty file gives empty text.
 */
#include "secretfile.h"

#include <QFile>

std::optional<QString> readSecretLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
