#pragma once

#include <QString>

#include <optional>

/// One short-guide entry; the title arrives Base64-encoded and is kept as received.
struct EpgListing
{
    std::optional<QString> idRaw;
    std::optional<QString> epg_id;
    std::optional<QString> title;
    std::optional<QString> lang;
    std::optional<QString> start;
    std::optional<QString> end;
    std::optional<QString> description;
    std::optional<QString> channel_id;
    std::optional<QString> start_timestamp;
    std::optional<QString> stop_timestamp;
    /// 1 when the archive holds the programme (the panel's full table only).
    std::optional<qint64> has_archive;

    /// The provider's id, or a fresh random one on every call when it sent none.
    QString id() const;

    bool operator==(const EpgListing &) const = default;
};
