#include "demo-provider/outageschedule.h"

#include <QRegularExpression>

#include <cmath>

namespace {

std::optional<qint64> millis(const QString &seconds)
{
    bool ok = false;
    const double v = seconds.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0 || v > 1e7)
        return std::nullopt;
    return qint64(std::llround(v * 1000));
}

} // namespace

std::optional<OutageSchedule> OutageSchedule::parse(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^outage=([0-9.]+)\+([0-9.]+)(?:/([0-9.]+))?(?:\*([0-9]+))?$)"));
    OutageSchedule s;
    bool haveSchedule = false;
    bool haveManner = false;
    for (const QString &raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        const auto m = form.match(item);
        if (m.hasMatch() && !haveSchedule) {
            const auto start = millis(m.captured(1));
            const auto length = millis(m.captured(2));
            const auto period = m.captured(3).isEmpty() ? std::optional<qint64>(0) : millis(m.captured(3));
            if (!start || !length || !period || *length <= 0 || (*period > 0 && *period <= *length))
                return std::nullopt;
            s.startMs = *start;
            s.lengthMs = *length;
            s.periodMs = *period;
            if (!m.captured(4).isEmpty()) {
                s.count = m.captured(4).toInt();
                if (s.count <= 0)
                    return std::nullopt;
            } else if (s.periodMs == 0) {
                s.count = 1;
            }
            haveSchedule = true;
            continue;
        }
        if (haveManner)
            return std::nullopt;
        haveManner = true;
        if (item == u"drop")
            s.manner = Manner::Drop;
        else if (item == u"http503")
            s.manner = Manner::Http503;
        else if (item == u"stall")
            s.manner = Manner::Stall;
        else if (item == u"truncate")
            s.manner = Manner::Truncate;
        else
            return std::nullopt;
    }
    if (!haveSchedule)
        return std::nullopt;
    return s;
}

int OutageSchedule::outageIndexFrom(qint64 elapsedMs) const
{
    int index = 0;
    if (elapsedMs > startMs && periodMs > 0)
        index = int((elapsedMs - startMs) / periodMs);
    if (elapsedMs >= outageEndMs(index))
        ++index;
    if (periodMs == 0 && index > 0)
        return -1;
    if (count >= 0 && index >= count)
        return -1;
    return index;
}

bool OutageSchedule::inOutage(qint64 elapsedMs) const
{
    const int index = outageIndexFrom(elapsedMs);
    return index >= 0 && elapsedMs >= outageStartMs(index) && elapsedMs < outageEndMs(index);
}
