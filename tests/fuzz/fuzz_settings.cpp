// The settings-file loader. Whatever a file holds, every key reads under every
// type without harm; a file that loads is written back on the next change and
// must load again with every value as it was; a file that does not load is
// kept aside, never dropped.
#include "fuzzsupport.h"

#include "platform/settingsstore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

// A value as text that tells every stored difference apart: NaN equals NaN,
// 0 and -0 differ, and a nested list or map is spelled out.
QString canonical(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("b:1") : QStringLiteral("b:0");
    case QMetaType::LongLong: return QStringLiteral("i:") + QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        return QStringLiteral("d:") + (std::signbit(d) ? QStringLiteral("-") : QString())
            + QString::number(std::fabs(d), 'g', 17);
    }
    case QMetaType::QString: return QStringLiteral("s:") + v.toString();
    case QMetaType::QByteArray: return QStringLiteral("x:") + QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::QVariantList: {
        QString out = QStringLiteral("[");
        for (const QVariant &e : v.toList())
            out += canonical(e) + u',';
        return out + u']';
    }
    case QMetaType::QVariantMap: {
        QString out = QStringLiteral("{");
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            out += it.key() + u'=' + canonical(it.value()) + u',';
        return out + u'}';
    }
    default:
        return v.isValid() ? QStringLiteral("?") + QString::fromLatin1(v.typeName()) : QStringLiteral("-");
    }
}

// Every typed reading of one key.
QStringList readings(const SettingsStore &s, const QString &key)
{
    QStringList out;
    const auto add = [&](const auto &v) { out.append(v ? canonical(QVariant::fromValue(*v)) : QStringLiteral("-")); };
    add(s.boolValue(key));
    add(s.intValue(key));
    add(s.doubleValue(key));
    add(s.stringValue(key));
    add(s.dataValue(key));
    add(s.arrayValue(key));
    add(s.dictionaryValue(key));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    const QString path = FuzzSupport::freshScratchDirectory() + QStringLiteral("/settings.json");
    {
        QFile f(path);
        FuzzSupport::check(f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
                           "scratch file written");
    }

    QHash<QString, QStringList> before;
    {
        SettingsStore store(path);
        if (!store.damagedFileBackup().isEmpty()) {
            FuzzSupport::check(!QFileInfo::exists(path), "a damaged file is moved, not copied");
            QFile kept(store.damagedFileBackup());
            FuzzSupport::check(kept.open(QIODevice::ReadOnly) && kept.readAll() == FuzzSupport::bytes(data, size),
                               "a damaged file is kept as it was");
            return 0;
        }
        for (const QString &key : store.keys())
            before.insert(key, readings(store, key));
        // One change makes the store write the whole file again.
        store.setString(QStringLiteral("fuzz.changed"), QStringLiteral("ja"));
        store.flush();
    }

    SettingsStore again(path);
    FuzzSupport::check(again.damagedFileBackup().isEmpty(), "the store reads its own file");
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == u"fuzz.changed")
            continue;
        FuzzSupport::check(again.contains(it.key()), "writing back keeps every key");
        FuzzSupport::check(readings(again, it.key()) == it.value(), "writing back keeps every value");
    }
    return 0;
}
