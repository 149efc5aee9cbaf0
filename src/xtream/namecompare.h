#pragma once

#include <QCollator>
#include <QString>

/// The app's two orders for names. Both are German, case-insensitive and keep accents significant.
namespace NameCompare {

/// Order of provider categories: locale-aware and case-insensitive, digits compared as text
/// ("Sport 10" before "Sport 2"). Used for the category lists the client hands out.
QCollator categoryOrderCollator();
/// True when `a` sorts strictly before `b` in category order.
bool categoryOrderLess(const QString &a, const QString &b);

/// The "localized standard" order used wherever the app sorts names for the user:
/// case-insensitive, runs of digits compared by value ("Sport 2" before "Sport 10").
QCollator localizedStandardCollator();
/// True when `a` sorts strictly before `b` in localized standard order.
bool localizedStandardLess(const QString &a, const QString &b);

} // namespace NameCompare
