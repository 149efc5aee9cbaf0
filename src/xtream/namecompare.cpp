#include "namecompare.h"

#include <QLocale>

namespace NameCompare {

QCollator categoryOrderCollator()
{
    QCollator c{QLocale(QLocale::German, QLocale::Germany)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
}

QCollator localizedStandardCollator()
{
    QCollator c{QLocale(QLocale::German, QLocale::Germany)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

// A collator is costly to build and not safe to share between threads: one per thread.
bool categoryOrderLess(const QString &a, const QString &b)
{
    thread_local const QCollator c = categoryOrderCollator();
    return c.compare(a, b) < 0;
}

bool localizedStandardLess(const QString &a, const QString &b)
{
    thread_local const QCollator c = localizedStandardCollator();
    return c.compare(a, b) < 0;
}

} // namespace NameCompare
