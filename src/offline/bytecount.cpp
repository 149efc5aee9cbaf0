#include "bytecount.h"

#include <QLocale>

#include <cmath>

QString byteCountText(qint64 bytes)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    if (bytes < 1000 && bytes > -1000)
        return german.toString(bytes) + QStringLiteral(" Byte");
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB"};
    // Larger units show more digits: a gigabyte figure is useless without them.
    static const int decimals[] = {0, 1, 2, 2, 2};
    double value = double(bytes);
    int unit = -1;
    while (unit < 4 && std::abs(value) >= 1000) {
        value /= 1000;
        ++unit;
    }
    // Rounding may reach the next unit ("999,96 KB" would show as "1.000 KB").
    const double scale = std::pow(10.0, decimals[unit]);
    if (unit < 4 && std::round(std::abs(value) * scale) / scale >= 1000) {
        value /= 1000;
        ++unit;
    }
    QString text = german.toString(value, 'f', decimals[unit]);
    const QChar comma = german.decimalPoint().at(0);
    if (text.contains(comma)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(comma))
            text.chop(1);
    }
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}
