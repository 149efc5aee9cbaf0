#include "damagedfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kMarker = QStringLiteral(".damaged-");
}

QString DamagedFile::keepAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString backup = path + kMarker + stamp;
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = path + kMarker + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, backup) ? backup : QString();
}

void DamagedFile::pruneKept(const QString &path, int keep)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    // The stamp sorts by time; newest first.
    const QStringList kept = dir.entryList({info.fileName() + kMarker + QLatin1Char('*')}, QDir::Files | QDir::Hidden,
                                           QDir::Name | QDir::Reversed);
    for (qsizetype i = keep; i < kept.size(); ++i)
        dir.remove(kept.at(i));
}
