#include "archiveaddresses.h"

#include "xtream/streamaddresses.h"

namespace ArchiveAddresses {

int minutes(qint64 durationSecs)
{
    const qint64 whole = durationSecs <= 0 ? 0 : (durationSecs + 59) / 60;
    return int(qMin<qint64>(whole, 7 * 24 * 60)) + kEndMarginMinutes;
}

std::optional<QUrl> address(Form form, const XtreamCreds &creds, const PanelClock &clock,
                            const ArchiveProgramme &programme, const QString &extension)
{
    if (!programme.start.isValid())
        return std::nullopt;
    const QString start = clock.startText(programme.start);
    const QString length = QString::number(minutes(programme.durationSecs));
    const QString id = QString::number(programme.streamId);
    QString text;
    if (form == Form::Path) {
        // User name and password go in verbatim, as in every other stream path.
        text = creds.normalizedHost() + QStringLiteral("/timeshift/") + creds.username + QLatin1Char('/')
            + creds.password + QLatin1Char('/') + length + QLatin1Char('/') + start + QLatin1Char('/') + id
            + QLatin1Char('.') + extension;
        QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    QUrl url(creds.normalizedHost(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    url.setPath(url.path() + QStringLiteral("/streaming/timeshift.php"));
    url.setQuery(StreamAddresses::encodedQuery({{QStringLiteral("username"), creds.username},
                                                {QStringLiteral("password"), creds.password},
                                                {QStringLiteral("stream"), id},
                                                {QStringLiteral("start"), start},
                                                {QStringLiteral("duration"), length}}),
                 QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString formName(Form form)
{
    return form == Form::Path ? QStringLiteral("path") : QStringLiteral("query");
}

std::optional<Form> formFromName(const QString &name)
{
    if (name == u"path")
        return Form::Path;
    if (name == u"query")
        return Form::Query;
    return std::nullopt;
}

} // namespace ArchiveAddresses
