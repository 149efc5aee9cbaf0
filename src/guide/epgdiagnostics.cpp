#include "epgdiagnostics.h"

#include "epgschedule.h"
#include "xmltvparser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {
qint64 peakResidentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QString optionValue(const QStringList &args, const QString &name, bool *present)
{
    const qsizetype at = args.indexOf(name);
    *present = at >= 0;
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}
} // namespace

int runEpgDiagnostics(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runEpgDiagnostics(args, out, err);
}

int runEpgDiagnostics(const QStringList &args, QTextStream &out, QTextStream &err)
{
    bool hasFile = false, hasChannel = false;
    const QString path = optionValue(args, QStringLiteral("--epg"), &hasFile);
    const QString channel = optionValue(args, QStringLiteral("--channel"), &hasChannel);
    if (!hasFile || path.isEmpty() || path.startsWith(QLatin1String("--")) || (hasChannel && channel.isEmpty())) {
        err << "Aufruf: orvanta-player --epg DATEI [--channel KENNUNG]\n";
        err.flush();
        return 2;
    }
    if (!QFile::exists(path)) {
        err << "Datei nicht gefunden: " << path << '\n';
        err.flush();
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    const XmltvParser::Result result = XmltvParser::parseFile(path);
    const qint64 elapsedMs = timer.elapsed();
    if (!result.complete)
        err << "Warnung: Datei nur bis zu einem Fehler gelesen (" << result.error << "); "
            << "die Programme bis dorthin sind enthalten.\n";
    err.flush();

    if (hasChannel) {
        // The same lookup as the app: exact ID, then the normalised name.
        const EpgData &d = *result.data;
        QList<const EpgData::Group *> groups;
        if (const EpgData::Group *g = d.group(channel.trimmed()))
            groups.append(g);
        else
            groups = d.groupsForName(EpgData::normalise(channel));
        const EpgSchedule schedule(result.data, groups);
        for (qsizetype i = 0; i < schedule.size(); ++i) {
            const EpgProgramme p = schedule.at(i);
            QJsonObject line{{QStringLiteral("channelId"), p.channelId},
                             {QStringLiteral("start"), p.start.toUTC().toString(Qt::ISODate)},
                             {QStringLiteral("stop"), p.stop.toUTC().toString(Qt::ISODate)},
                             {QStringLiteral("title"), p.title}};
            if (p.desc)
                line.insert(QStringLiteral("desc"), *p.desc);
            out << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) << '\n';
        }
        out.flush();
        if (schedule.isEmpty()) {
            err << "Keine Programme für " << channel << '\n';
            err.flush();
            return 1;
        }
        return 0;
    }

    out << "Datei: " << path << (result.gzip ? " (gzip)" : "") << '\n'
        << "Sender: " << result.data->channelCount() << '\n'
        << "Programme: " << result.data->programmeCount() << '\n'
        << "Einlesezeit: " << elapsedMs << " ms\n"
        << "Spitzenspeicher: " << QString::number(peakResidentKiB() / 1024.0, 'f', 1) << " MB\n";
    out.flush();
    return result.data->programmeCount() > 0 ? 0 : 1;
}
