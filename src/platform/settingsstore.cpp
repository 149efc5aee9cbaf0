/*
 * Keeps settings in memory as type-tagged JSON and converts them at the edges: setters encode and
 * pass through put(), getters check the tag and decode on each read. The constructor loads the
 * file once. A change updates m_values, queues one flush() for the event loop and then emits
 * valueChanged(); flush() calls save() only while m_savePending is set. Encoders and decoders
 * return nullopt for what they can't represent, and that travels up through nested lists and maps,
 * so a container is converted whole or not at all.
 */
#include "settingsstore.h"

#include "apppaths.h"
#include "damagedfile.h"
#include "logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <limits>

// File layout:
//   { "format": "orvanta-settings", "version": 1, "values": { key: tagged } }
// A tagged value is an object with exactly one member naming its type:
//   {"bool": true}  {"int": "-9007199254740993"}  {"double": 0.1}
//   {"string": "..."}  {"data": "<base64>"}  {"array": [tagged, ...]}
//   {"dict": {name: tagged, ...}}
// Integers are kept as decimal text because JSON readers hold numbers as
// doubles and would round anything beyond 2^53. Non-finite doubles have no
// JSON form and are written as the texts "nan", "inf" and "-inf"; minus zero
// as "-0".

namespace {

const QString kFormat = QStringLiteral("orvanta-settings");
constexpr int kVersion = 1;

const QString kBool = QStringLiteral("bool");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kString = QStringLiteral("string");
const QString kData = QStringLiteral("data");
const QString kArray = QStringLiteral("array");
const QString kDict = QStringLiteral("dict");

// Builds the one-member object that untag() takes apart, so setBool with true stores {"bool":
// true}.
QJsonObject tag(const QString &type, const QJsonValue &value)
{
    QJsonObject o;
    o.insert(type, value);
    return o;
}

QJsonValue encodeDouble(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // QJsonValue keeps integral doubles as integers and would lose the sign.
    if (d == 0 && std::signbit(d))
        return QStringLiteral("-0");
    return d;
}

// Takes a JSON number or exactly one of the four texts encodeDouble() writes; a text such as "1.5"
// is refused, not parsed.
std::optional<double> decodeDouble(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    const QString s = v.toString();
    if (s == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (s == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (s == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    if (s == QLatin1String("-0"))
        return -0.0;
    return std::nullopt;
}

// Declared ahead because lists and maps encode their elements through it, and it calls back into
// them for nested containers.
std::optional<QJsonValue> encodeVariant(const QVariant &v);

std::optional<QJsonValue> encodeList(const QVariantList &list)
{
    QJsonArray out;
    for (const QVariant &element : list) {
        const auto encoded = encodeVariant(element);
        // Nothing partial is returned, so setArray() can keep the old value when a single element
        // doesn't fit.
        if (!encoded)
            return std::nullopt;
        out.append(*encoded);
    }
    return tag(kArray, out);
}

std::optional<QJsonValue> encodeMap(const QVariantMap &map)
{
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const auto encoded = encodeVariant(it.value());
        if (!encoded)
            return std::nullopt;
        out.insert(it.key(), *encoded);
    }
    return tag(kDict, out);
}

std::optional<QJsonValue> encodeVariant(const QVariant &v)
{
    // The switch goes by the exact stored type, not by what the variant could be converted to, so
    // a type with no case of its own is refused.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return tag(kBool, v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // These types all fit in a signed 64-bit integer, so one text form serves them; the
        // original width is not recorded.
        return tag(kInt, QString::number(v.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // The reader parses into qint64, so 9223372036854775807 is the largest value accepted; one
        // more would turn negative in the cast below.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return tag(kInt, QString::number(qint64(u)));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        // A float is widened first and comes back as a double: 0.1f reads as about 0.100000001,
        // not 0.1.
        return tag(kDouble, encodeDouble(v.toDouble()));
    case QMetaType::QString:
        return tag(kString, v.toString());
    case QMetaType::QByteArray:
        return tag(kData, QString::fromLatin1(v.toByteArray().toBase64()));
    case QMetaType::QStringList: {
        // Stored as an ordinary array of tagged strings, so ("a", "b") becomes {"array":
        // [{"string": "a"}, {"string": "b"}]} and is read back as a QVariantList.
        QVariantList list;
        for (const QString &s : v.toStringList())
            list.append(s);
        return encodeList(list);
    }
    case QMetaType::QVariantList:
        return encodeList(v.toList());
    case QMetaType::QVariantMap:
        return encodeMap(v.toMap());
    // An invalid QVariant ends up here too, so a list with an unset element can't be stored.
    default:
        return std::nullopt;
    }
}

/// The single (type, payload) member of a tagged value.
std::optional<std::pair<QString, QJsonValue>> untag(const QJsonValue &tagged)
{
    if (!tagged.isObject())
        return std::nullopt;
    const QJsonObject o = tagged.toObject();
    // With two members there would be no telling which names the type, and with none begin() below
    // would have nothing to point at.
    if (o.size() != 1)
        return std::nullopt;
    return std::make_pair(o.begin().key(), o.begin().value());
}

std::optional<qint64> decodeInt(const QJsonValue &payload)
{
    // A bare JSON number is refused even when whole, since it may already have been rounded when
    // it was parsed.
    if (!payload.isString())
        return std::nullopt;
    bool ok = false;
    // The ok flag turns false for trailing text such as "12x" and for numbers outside the 64-bit
    // range, which would otherwise read as 0.
    const qint64 n = payload.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QByteArray> decodeData(const QJsonValue &payload)
{
    if (!payload.isString())
        return std::nullopt;
    // Without the abort option Qt skips invalid characters and returns whatever bytes remain, so
    // damaged text would pass as data.
    const auto result = QByteArray::fromBase64Encoding(payload.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// Declared ahead for the same mutual recursion as on the encoding side.
std::optional<QVariant> decodeVariant(const QJsonValue &tagged);

std::optional<QVariantList> decodeList(const QJsonValue &payload)
{
    if (!payload.isArray())
        return std::nullopt;
    QVariantList out;
    const QJsonArray array = payload.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element this build cannot read makes the whole list unreadable:
        // handing back a shortened list would let the caller save it and lose
        // the rest.
        const auto decoded = decodeVariant(element);
        if (!decoded)
            return std::nullopt;
        out.append(*decoded);
    }
    return out;
}

std::optional<QVariantMap> decodeMap(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    QVariantMap out;
    const QJsonObject object = payload.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto decoded = decodeVariant(it.value());
        // As with lists, one unreadable entry makes the whole map absent, at whatever depth it
        // sits.
        if (!decoded)
            return std::nullopt;
        out.insert(it.key(), *decoded);
    }
    return out;
}

std::optional<QVariant> decodeVariant(const QJsonValue &tagged)
{
    const auto t = untag(tagged);
    if (!t)
        return std::nullopt;
    // These names refer into t, which therefore has to outlive the comparisons below.
    const auto &[type, payload] = *t;
    if (type == kBool) {
        if (!payload.isBool())
            return std::nullopt;
        return QVariant(payload.toBool());
    }
    if (type == kInt) {
        // The type is spelled out so that integers come back as qint64, whichever integer type was
        // stored.
        if (const auto n = decodeInt(payload))
            return QVariant::fromValue<qint64>(*n);
        return std::nullopt;
    }
    if (type == kDouble) {
        if (const auto d = decodeDouble(payload))
            return QVariant(*d);
        return std::nullopt;
    }
    if (type == kString) {
        if (!payload.isString())
            return std::nullopt;
        return QVariant(payload.toString());
    }
    if (type == kData) {
        if (const auto d = decodeData(payload))
            return QVariant(*d);
        return std::nullopt;
    }
    if (type == kArray) {
        if (const auto l = decodeList(payload))
            return QVariant(*l);
        return std::nullopt;
    }
    if (type == kDict) {
        if (const auto m = decodeMap(payload))
            return QVariant(*m);
        return std::nullopt;
    }
    // A tag this build doesn't know reads as absent; the entry itself stays in m_values and is
    // written out again.
    return std::nullopt;
}

/// The payload of `key` when it is stored with `type`.
std::optional<QJsonValue> payloadOf(const QJsonObject &values, const QString &key, const QString &type)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    const auto t = untag(it.value());
    // Types are compared by tag and never converted: a key stored as {"int": "5"} is absent for
    // doubleValue().
    if (!t || t->first != type)
        return std::nullopt;
    return t->second;
}

} // namespace

QString SettingsStore::defaultFilePath()
{
    return AppPaths::configDirectory() + QStringLiteral("/settings.json");
}

SettingsStore::SettingsStore(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath.isEmpty() ? defaultFilePath() : filePath)
{
    // Values are in place before anyone can connect to the object, so loading emits no
    // valueChanged().
    load();
}

SettingsStore::~SettingsStore()
{
    // A flush() still queued is discarded together with the object, so pending changes have to be
    // written here.
    flush();
}

void SettingsStore::load()
{
    QFile file(m_filePath);
    // A missing file is the normal first start: no warning and no backup.
    if (!file.exists())
        return;

    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        // For a failed parse or a document that is not an object this is an empty object, so the
        // checks below can query it without harm.
        const QJsonObject root = doc.object();
        if (error.error != QJsonParseError::NoError)
            problem = error.errorString();
        else if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != kFormat)
            problem = QStringLiteral("not a settings file");
        else if (root.value(QStringLiteral("version")).toInt() != kVersion)
            problem = QStringLiteral("unknown version");
        else if (!root.value(QStringLiteral("values")).isObject())
            problem = QStringLiteral("no values");
        else {
            // Only the outer frame is checked. Single entries are judged when they are read, so
            // one odd value doesn't condemn the file.
            m_values = root.value(QStringLiteral("values")).toObject();
            return;
        }
    }

    // Never drop a file we cannot read: move it aside so nothing is lost and
    // the next write starts a fresh one.
    const QString backup = DamagedFile::keepAside(m_filePath);
    // An empty path means the move failed; damagedFileBackup() then stays empty and only the log
    // tells of it.
    if (!backup.isEmpty()) {
        m_damagedBackup = backup;
        qCWarning(lcPlatform) << "Settings file" << m_filePath << "is damaged (" << problem
                              << "); kept as" << backup << "and starting empty";
    } else {
        qCWarning(lcPlatform) << "Settings file" << m_filePath << "is damaged (" << problem
                              << ") and could not be moved aside; starting empty";
    }
}

void SettingsStore::scheduleSave()
{
    // Many changes in one event-loop turn (hiding fifty groups, a profile
    // switch) become one write at the end of that turn; the app never goes
    // back to waiting for input with a change only in memory.
    if (m_savePending)
        return;
    m_savePending = true;
    // Queued, so it runs after the current code has returned to the event loop, and later changes
    // in this turn find m_savePending set and join the same write.
    QMetaObject::invokeMethod(this, &SettingsStore::flush, Qt::QueuedConnection);
}

void SettingsStore::flush()
{
    // The queued call still arrives after an explicit flush() and ends here. If another change
    // came in between, two calls are queued: the first writes, the second finds nothing to do.
    if (!m_savePending)
        return;
    m_savePending = false;
    save();
}

void SettingsStore::save()
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("values"), m_values);

    const QString dir = QFileInfo(m_filePath).absolutePath();
    // QSaveFile doesn't create directories, and it needs this one for its temporary file as well.
    if (!QFileInfo::exists(dir))
        QDir().mkpath(dir);

    // Writes go to a temporary file beside the target, so the existing settings stay readable
    // until commit().
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform) << "Cannot write settings file" << m_filePath << file.errorString();
        return;
    }
    // Older versions kept lines and the pairing password here; whatever is
    // left of them is the user's alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    // commit() puts the new file in place of the old one, and it also fails when an earlier write
    // did, which is why the result of write() is not looked at above.
    if (!file.commit())
        qCWarning(lcPlatform) << "Cannot write settings file" << m_filePath << file.errorString();
}

void SettingsStore::put(const QString &key, const QJsonValue &tagged)
{
    const auto it = m_values.constFind(key);
    // The tagged forms are compared, so the integer 1 replaced by the double 1.0 counts as a
    // change, while NaN stored twice does not, because both are the text "nan".
    if (it != m_values.constEnd() && it.value() == tagged)
        return;
    // The value is stored before the signal goes out, so a slot reading the key sees the new one.
    // A slot that sets another key just joins the write already scheduled.
    m_values.insert(key, tagged);
    scheduleSave();
    Q_EMIT valueChanged(key);
}

bool SettingsStore::contains(const QString &key) const
{
    // Looks at the raw entries, so this can be true for a key whose typed getters all return
    // absent.
    return m_values.contains(key);
}

QStringList SettingsStore::keys() const
{
    return m_values.keys();
}

std::optional<bool> SettingsStore::boolValue(const QString &key) const
{
    const auto p = payloadOf(m_values, key, kBool);
    // The tag alone is not enough: for {"bool": "yes"} toBool() would give false, which a caller
    // couldn't tell from a stored false.
    if (!p || !p->isBool())
        return std::nullopt;
    return p->toBool();
}

std::optional<qint64> SettingsStore::intValue(const QString &key) const
{
    const auto p = payloadOf(m_values, key, kInt);
    // decodeInt() can still refuse the payload, so a value is returned only if both tag and
    // content fit.
    return p ? decodeInt(*p) : std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(const QString &key) const
{
    const auto p = payloadOf(m_values, key, kDouble);
    return p ? decodeDouble(*p) : std::nullopt;
}

std::optional<QString> SettingsStore::stringValue(const QString &key) const
{
    const auto p = payloadOf(m_values, key, kString);
    // Guards against a payload of another kind, which toString() would turn into an empty string
    // that looks like a stored one.
    if (!p || !p->isString())
        return std::nullopt;
    return p->toString();
}

std::optional<QByteArray> SettingsStore::dataValue(const QString &key) const
{
    const auto p = payloadOf(m_values, key, kData);
    return p ? decodeData(*p) : std::nullopt;
}

std::optional<QVariantList> SettingsStore::arrayValue(const QString &key) const
{
    const auto p = payloadOf(m_values, key, kArray);
    return p ? decodeList(*p) : std::nullopt;
}

std::optional<QVariantMap> SettingsStore::dictionaryValue(const QString &key) const
{
    const auto p = payloadOf(m_values, key, kDict);
    return p ? decodeMap(*p) : std::nullopt;
}

void SettingsStore::setBool(const QString &key, bool value)
{
    put(key, tag(kBool, value));
}

void SettingsStore::setInt(const QString &key, qint64 value)
{
    put(key, tag(kInt, QString::number(value)));
}

void SettingsStore::setDouble(const QString &key, double value)
{
    put(key, tag(kDouble, encodeDouble(value)));
}

void SettingsStore::setString(const QString &key, const QString &value)
{
    put(key, tag(kString, value));
}

void SettingsStore::setData(const QString &key, const QByteArray &value)
{
    put(key, tag(kData, QString::fromLatin1(value.toBase64())));
}

void SettingsStore::setArray(const QString &key, const QVariantList &value)
{
    // Encoded completely before put() is reached, so a refusal leaves the stored value, the file
    // and listeners alone.
    const auto encoded = encodeList(value);
    if (!encoded) {
        qCWarning(lcPlatform) << "Settings key" << key << "not written: array holds an unsupported value type";
        return;
    }
    put(key, *encoded);
}

void SettingsStore::setDictionary(const QString &key, const QVariantMap &value)
{
    const auto encoded = encodeMap(value);
    if (!encoded) {
        qCWarning(lcPlatform) << "Settings key" << key << "not written: dictionary holds an unsupported value type";
        return;
    }
    put(key, *encoded);
}

void SettingsStore::remove(const QString &key)
{
    // Removing an absent key neither schedules a write nor emits. Presence is all that counts, so
    // entries that can't be decoded can be removed too.
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    scheduleSave();
    Q_EMIT valueChanged(key);
}
