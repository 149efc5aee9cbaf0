#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

enum class Kind { Bool, Int, Double, String, Data, Array, Dictionary };

void write(SettingsStore &s, const QString &key, Kind kind, const QVariant &v)
{
    switch (kind) {
    case Kind::Bool: s.setBool(key, v.toBool()); break;
    case Kind::Int: s.setInt(key, v.toLongLong()); break;
    case Kind::Double: s.setDouble(key, v.toDouble()); break;
    case Kind::String: s.setString(key, v.toString()); break;
    case Kind::Data: s.setData(key, v.toByteArray()); break;
    case Kind::Array: s.setArray(key, v.toList()); break;
    case Kind::Dictionary: s.setDictionary(key, v.toMap()); break;
    }
}

/// Reads `key` with the getter of `kind`; an invalid QVariant means absent.
QVariant read(const SettingsStore &s, const QString &key, Kind kind)
{
    switch (kind) {
    case Kind::Bool: if (auto v = s.boolValue(key)) return *v; break;
    case Kind::Int: if (auto v = s.intValue(key)) return QVariant::fromValue<qint64>(*v); break;
    case Kind::Double: if (auto v = s.doubleValue(key)) return *v; break;
    case Kind::String: if (auto v = s.stringValue(key)) return *v; break;
    case Kind::Data: if (auto v = s.dataValue(key)) return *v; break;
    case Kind::Array: if (auto v = s.arrayValue(key)) return *v; break;
    case Kind::Dictionary: if (auto v = s.dictionaryValue(key)) return *v; break;
    }
    return {};
}

/// Exact equality including the element types of nested lists, NaN and -0.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i]))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!same(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

QVariant i64(qint64 n) { return QVariant::fromValue<qint64>(n); }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

Q_DECLARE_METATYPE(Kind)

/// Values come back exactly as written, also from a fresh instance reading the
/// file; wrong-type reads are absent; unreadable files are kept aside.
class TestSettingsStore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private Q_SLOTS:
    void init() { QFile::remove(path()); }

    void defaultFileLivesInConfigFolder()
    {
        QCOMPARE(SettingsStore::defaultFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/orvanta-player/settings.json");
    }

    void roundTrip_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariant>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();

        QTest::newRow("bool true") << Kind::Bool << QVariant(true);
        QTest::newRow("bool false") << Kind::Bool << QVariant(false);
        QTest::newRow("int zero") << Kind::Int << i64(0);
        QTest::newRow("int above 2^53") << Kind::Int << i64((qint64(1) << 53) + 1);
        QTest::newRow("int max") << Kind::Int << i64(std::numeric_limits<qint64>::max());
        QTest::newRow("int min") << Kind::Int << i64(std::numeric_limits<qint64>::min());
        QTest::newRow("double 0.1") << Kind::Double << QVariant(0.1);
        QTest::newRow("double integral") << Kind::Double << QVariant(3.0);
        QTest::newRow("double huge") << Kind::Double << QVariant(1.7976931348623157e308);
        QTest::newRow("double denormal") << Kind::Double << QVariant(5e-324);
        QTest::newRow("double minus zero") << Kind::Double << QVariant(-0.0);
        QTest::newRow("double nan") << Kind::Double << QVariant(nan);
        QTest::newRow("double -inf") << Kind::Double << QVariant(-inf);
        QTest::newRow("string empty") << Kind::String << QVariant(QString());
        QTest::newRow("string unicode") << Kind::String << QVariant(QStringLiteral("Größe \"ß\" 📺\n\t\\"));
        QTest::newRow("data binary") << Kind::Data << QVariant(QByteArray("\x00\xff\x80{\"int\":1}", 13));
        QTest::newRow("data empty") << Kind::Data << QVariant(QByteArray());
        QTest::newRow("array empty") << Kind::Array << QVariant(QVariantList{});
        QTest::newRow("array mixed") << Kind::Array
            << QVariant(QVariantList{true, i64(-7), 2.5, QStringLiteral("x"), QByteArray("\x01", 1),
                                     QVariantList{i64(1), i64(2)}, QVariantMap{{"k", i64(9)}}});
        QTest::newRow("array of large ints") << Kind::Array
            << QVariant(QVariantList{i64(9007199254740993), i64(std::numeric_limits<qint64>::min())});
        QTest::newRow("dict nested") << Kind::Dictionary
            << QVariant(QVariantMap{{"movie:12", 81.5}, {"series:7", i64(3)}, {"", QString("leer")},
                                    {"inner", QVariantMap{{"a", QVariantList{false}}}}});
    }

    void roundTrip()
    {
        QFETCH(Kind, kind);
        QFETCH(QVariant, value);
        {
            SettingsStore store(path());
            write(store, QStringLiteral("k"), kind, value);
            QVERIFY2(same(read(store, QStringLiteral("k"), kind), value), "in memory");
        }
        SettingsStore reread(path());
        const QVariant back = read(reread, QStringLiteral("k"), kind);
        QVERIFY2(same(back, value), qPrintable(QStringLiteral("from file: %1").arg(back.toString())));
    }

    void otherTypeReadsAbsent()
    {
        const QList<QPair<Kind, QVariant>> samples = {
            {Kind::Bool, true}, {Kind::Int, i64(1)}, {Kind::Double, 1.0}, {Kind::String, QStringLiteral("1")},
            {Kind::Data, QByteArray("1")}, {Kind::Array, QVariantList{i64(1)}}, {Kind::Dictionary, QVariantMap{{"1", true}}},
        };
        SettingsStore store(path());
        for (const auto &[stored, value] : samples) {
            write(store, QStringLiteral("k"), stored, value);
            for (const auto &asked : samples) {
                const QVariant got = read(store, QStringLiteral("k"), asked.first);
                if (asked.first == stored)
                    QVERIFY(got.isValid());
                else
                    QVERIFY2(!got.isValid(), qPrintable(QStringLiteral("stored %1, asked %2")
                                                            .arg(int(stored)).arg(int(asked.first))));
            }
        }
        QVERIFY(!store.intValue(QStringLiteral("missing")));
        QVERIFY(!store.contains(QStringLiteral("missing")));
    }

    void changesSignalAndPersist()
    {
        SettingsStore store(path());
        QVERIFY(!QFile::exists(path()));
        QSignalSpy spy(&store, &SettingsStore::valueChanged);

        store.setInt(QStringLiteral("live.sortMode"), 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("live.sortMode"));
        QTRY_VERIFY(QFile::exists(path())); // at the end of this event-loop turn

        store.setInt(QStringLiteral("live.sortMode"), 1);
        QCOMPARE(spy.count(), 1); // same value: no signal

        store.setString(QStringLiteral("live.sortMode"), QStringLiteral("1"));
        QCOMPARE(spy.count(), 2); // same text, other type: a change

        store.setBool(QStringLiteral("parental.enabled"), true);
        store.remove(QStringLiteral("live.sortMode"));
        QCOMPARE(spy.count(), 4);
        store.remove(QStringLiteral("live.sortMode"));
        QCOMPARE(spy.count(), 4);

        store.flush();
        SettingsStore other(path());
        QVERIFY(!other.contains(QStringLiteral("live.sortMode")));
        QCOMPARE(other.boolValue(QStringLiteral("parental.enabled")), std::optional<bool>(true));
    }

    void changesOfOneTurnAreOneWrite()
    {
        {
            SettingsStore store(path());
            for (int i = 0; i < 200; ++i)
                store.setInt(QStringLiteral("k%1").arg(i), i);
            QVERIFY(!QFile::exists(path())); // nothing written in the middle of the work
            QTRY_VERIFY(QFile::exists(path()));
            QCOMPARE(SettingsStore(path()).keys().size(), 200);

            // Written once the turn is over, whatever was still pending when the store goes.
            store.setString(QStringLiteral("last"), QStringLiteral("x"));
            store.remove(QStringLiteral("k0"));
        }
        SettingsStore reread(path());
        QCOMPARE(reread.stringValue(QStringLiteral("last")), std::optional<QString>(QStringLiteral("x")));
        QVERIFY(!reread.contains(QStringLiteral("k0")));
        QCOMPARE(reread.keys().size(), 200);
    }

    void unsupportedArrayElementKeepsStoredValue()
    {
        SettingsStore store(path());
        store.setArray(QStringLiteral("a"), {i64(1)});
        QSignalSpy spy(&store, &SettingsStore::valueChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not written"));
        store.setArray(QStringLiteral("a"), {i64(2), QDateTime::currentDateTimeUtc()});
        QCOMPARE(spy.count(), 0);
        QCOMPARE(store.arrayValue(QStringLiteral("a")), std::optional<QVariantList>(QVariantList{i64(1)}));
    }

    void unknownEntriesSurviveWrites()
    {
        // A value written by a newer build reads as absent but is not lost.
        writeFile(path(), "{\"format\":\"orvanta-settings\",\"version\":1,\"values\":{"
                          "\"future\":{\"color\":\"#ff0000\"},"
                          "\"mixed\":{\"array\":[{\"int\":\"1\"},{\"color\":\"x\"}]},"
                          "\"ok\":{\"int\":\"5\"}}}");
        SettingsStore store(path());
        QCOMPARE(store.intValue(QStringLiteral("ok")), std::optional<qint64>(5));
        QVERIFY(!store.stringValue(QStringLiteral("future")));
        QVERIFY(!store.arrayValue(QStringLiteral("mixed"))); // never a shortened list
        store.setBool(QStringLiteral("new"), true);
        store.flush();

        const QJsonObject values = QJsonDocument::fromJson(readFile(path())).object().value("values").toObject();
        QCOMPARE(values.value("future").toObject().value("color").toString(), QStringLiteral("#ff0000"));
        QVERIFY(values.contains("mixed"));
    }

    void damagedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("{\"format\":\"orvanta-settings\",\"values\":{\"a\":");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("json array") << QByteArray("[1,2,3]");
        QTest::newRow("foreign json") << QByteArray("{\"live.sortMode\":1}");
        QTest::newRow("values not an object")
            << QByteArray("{\"format\":\"orvanta-settings\",\"version\":1,\"values\":[]}");
    }

    void damagedFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        for (const QString &old : QDir(m_dir.path()).entryList({"settings.json.damaged-*"}))
            QFile::remove(m_dir.filePath(old));
        writeFile(path(), content);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        SettingsStore store(path());
        QVERIFY(store.keys().isEmpty());
        QVERIFY(!QFile::exists(path()));

        const QStringList aside = QDir(m_dir.path()).entryList({"settings.json.damaged-*"});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression("^settings\\.json\\.damaged-\\d{8}T\\d{6}Z$").match(aside.first()).hasMatch(),
                 qPrintable(aside.first()));
        QCOMPARE(store.damagedFileBackup(), m_dir.filePath(aside.first()));
        QCOMPARE(readFile(store.damagedFileBackup()), content);

        store.setString(QStringLiteral("x"), QStringLiteral("neu"));
        store.flush();
        SettingsStore fresh(path());
        QCOMPARE(fresh.stringValue(QStringLiteral("x")), std::optional<QString>(QStringLiteral("neu")));
        QVERIFY(fresh.damagedFileBackup().isEmpty());
    }

    void sharedInstanceSeesOwnWrites()
    {
        // State objects share one store: a write by one is visible to the
        // other at once, with a signal per key.
        SettingsStore store(path());
        QSignalSpy spy(&store, &SettingsStore::valueChanged);
        store.setArray(QStringLiteral("parental.lockedChannels"), {i64(5), i64(7)});
        QCOMPARE(store.arrayValue(QStringLiteral("parental.lockedChannels"))->size(), 2);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
