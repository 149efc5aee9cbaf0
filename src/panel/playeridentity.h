#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Derives the device's player ID: six bytes in the form of a locally administered unicast MAC
/// address ("02:1A:…"), the same on every run on this machine.
class PlayerIdentity
{
public:
    /// Where the device values are read from; tests point these at their own files.
    struct Sources
    {
        /// Tried in order; the first readable, non-empty one names the machine.
        QStringList machineIdFiles;
        QString productNameFile;

        static Sources system();
    };

    /// "idfv=<vendor id>|model=<product name>" with the parts that exist; empty when neither does.
    static QString deviceSeed(const Sources &sources = Sources::system());
    /// The player ID for a seed: a digest of a fixed prefix and the seed, first byte made
    /// locally administered and unicast.
    static QString derivePlayerId(const QString &seed);
    /// Six bytes (the first one adjusted) as "XX:XX:XX:XX:XX:XX"; empty unless six bytes are given.
    static QString formatPlayerId(QByteArray sixBytes);

    /// This app's identifier for the machine, as an upper-case UUID text; empty without a
    /// machine id. A digest, so the machine id itself never leaves the machine.
    static QString vendorIdentifier(const Sources &sources = Sources::system());
    /// The machine's product name; empty when unknown.
    static QString modelName(const Sources &sources = Sources::system());
};
