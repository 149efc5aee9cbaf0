/*
 * Builds a repeatable ID from the machine's own files: vendorIdentifier() hashes the machine id
 * into a UUID, deviceSeed() joins it with the product name, and derivePlayerId() hashes that seed
 * and keeps six bytes for formatPlayerId(). No state is kept, so the same file contents give the
 * same ID.
 */
#include "playeridentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

namespace {

// Another app on this machine derives a different identifier from the same machine id.
constexpr char kVendorPrefix[] = "orvanta-player-vendor-id-v1|";
// Part of the hash input: changing it gives the same seed another player ID.
constexpr char kPlayerIdPrefix[] = "orvanta-iptv-player-id-v1|";

QString firstLine(const QString &path)
{
    QFile file(path);
    // An unreadable file gives the same empty text as a blank first line; the callers treat both
    // as no value.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(512)).trimmed();
}

} // namespace

PlayerIdentity::Sources PlayerIdentity::Sources::system()
{
    return {{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")},
            QStringLiteral("/sys/class/dmi/id/product_name")};
}

QString PlayerIdentity::vendorIdentifier(const Sources &sources)
{
    for (const QString &path : sources.machineIdFiles) {
        const QString machineId = firstLine(path);
        if (machineId.isEmpty())
            continue;
        QByteArray digest = QCryptographicHash::hash(QByteArray(kVendorPrefix) + machineId.toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .left(16);
        // Version 8 (custom) and the standard variant, so the text is a well-formed UUID.
        digest[6] = char((uchar(digest[6]) & 0x0F) | 0x80);
        // Only the top two bits change, to binary 10: 0xFF becomes 0xBF.
        digest[8] = char((uchar(digest[8]) & 0x3F) | 0x80);
        return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces).toUpper();
    }
    return {};
}

QString PlayerIdentity::modelName(const Sources &sources)
{
    if (sources.productNameFile.isEmpty())
        return {};
    return firstLine(sources.productNameFile);
}

QString PlayerIdentity::deviceSeed(const Sources &sources)
{
    QStringList parts;
    if (const QString idfv = vendorIdentifier(sources); !idfv.isEmpty())
        parts.append(QStringLiteral("idfv=") + idfv);
    if (const QString model = modelName(sources); !model.isEmpty())
        parts.append(QStringLiteral("model=") + model);
    // Order, labels and separator all enter the hash, so changing any of them changes the derived
    // ID.
    return parts.join(QLatin1Char('|'));
}

QString PlayerIdentity::derivePlayerId(const QString &seed)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(kPlayerIdPrefix) + seed.toUtf8(), QCryptographicHash::Sha256);
    return formatPlayerId(digest.left(6));
}

QString PlayerIdentity::formatPlayerId(QByteArray sixBytes)
{
    if (sixBytes.size() != 6)
        return {};
    // Locally administered (bit 1 set), unicast (bit 0 clear): never a real vendor's address.
    sixBytes[0] = char((uchar(sixBytes[0]) & 0xFC) | 0x02);
    // By now a first byte of 0xFF has become 0xFE, and 0x00 has become 0x02, printed as "02".
    return QString::fromLatin1(sixBytes.toHex(':').toUpper());
}
