#pragma once

#include "xtream/panelclock.h"
#include "xtream/xtreamcreds.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

/// One programme to replay from a channel's archive: the channel, its true start and its length.
struct ArchiveProgramme
{
    qint64 streamId = 0;
    QDateTime start;
    qint64 durationSecs = 0;
};

/// Addresses of a channel's archive (catch-up). Panels offer one or both forms.
namespace ArchiveAddresses {

enum class Form {
    Path,  ///< base/timeshift/user/pass/minutes/yyyy-MM-dd:HH-mm/id.ext
    Query, ///< base/streaming/timeshift.php?username=…&password=…&stream=…&start=…&duration=…
};

/// Minutes added after a programme's planned end: broadcasts overrun, and a cut-off
/// ending is worse than a minute of the next programme.
constexpr int kEndMarginMinutes = 5;

/// The `minutes` of an address: the length rounded up to whole minutes, plus the margin.
int minutes(qint64 durationSecs);

/// The address of `programme` in one form; `extension` ("ts" or "m3u8") applies to the path form.
/// Absent when the line's address is no address or the programme has no start.
std::optional<QUrl> address(Form form, const XtreamCreds &creds, const PanelClock &clock,
                            const ArchiveProgramme &programme, const QString &extension = QStringLiteral("ts"));

/// "path" / "query", for storing the form that worked.
QString formName(Form form);
std::optional<Form> formFromName(const QString &name);

} // namespace ArchiveAddresses
