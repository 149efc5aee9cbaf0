#pragma once

#include <QByteArray>
#include <QString>

/// Rewrites the demo provider's answers the way real panels write them: numbers where text is
/// usual and the other way round, booleans for flags, PHP lists for maps, an empty text for a
/// missing list, a channel name in Latin-1 bytes and a broken surrogate escape. The app must
/// read every one of them as it reads the tidy answers.
namespace DemoQuirks {

/// The answer of `action` ("login", "get_live_streams", …) rewritten; others unchanged.
/// `specialEpisodeId` is the playable episode a series answer puts into season 0.
QByteArray apply(const QString &action, const QByteArray &body, const QString &specialEpisodeId = {});

/// What the quirks make of the names of the second and third channel, as the app shows them.
QString latinChannelName();
QString brokenEscapeChannelName();

} // namespace DemoQuirks
