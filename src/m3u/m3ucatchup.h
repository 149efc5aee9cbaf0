#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

/// Replay addresses of playlist channels, in the catch-up modes playlists name:
/// - `default`: `catchup-source` is the whole address, with placeholders;
/// - `append`: `catchup-source` is added to the channel's address;
/// - `shift`/`timeshift`: the address gains `utc=` and `lutc=`;
/// - `flussonic`/`fs` (and `-hls`/`-ts`): the server's archive file names
///   (`index-START-DURATION.m3u8`, `timeshift_abs-START.ts`);
/// - `xc`: the panel's `/timeshift/user/pass/minutes/Y-m-d:H-M/id.ext` form.
/// Placeholders, in `{x}` or `${x}` form: `utc`/`start`, `end`/`utcend`,
/// `lutc`/`now`/`timestamp`, `duration` and `offset` (both optionally `:divisor`,
/// e.g. `{duration:60}` for minutes), and `Y m d H M S` of the start. Dates are
/// in UTC: a playlist names no time zone.
namespace M3uCatchup {

/// Whether `mode` (as the playlist writes it) can build replay addresses, given its
/// `catchup-source` (needed by `default` and `append`).
bool supports(const QString &mode, const QString &source);

/// Fills `{…}` placeholders of `text` for a programme from `start` lasting `durationSecs`.
QString fill(const QString &text, const QDateTime &start, qint64 durationSecs, const QDateTime &now);

/// The replay address of a programme, or none when the mode, source or channel
/// address give no usable one (only http and https come out).
std::optional<QUrl> address(const QString &mode, const QString &source, const QUrl &channel,
                            const QDateTime &start, qint64 durationSecs, const QDateTime &now);

} // namespace M3uCatchup
