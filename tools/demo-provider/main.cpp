// The demo Xtream provider as a command: `make demo`, manual checks and benchmarks.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimeZone>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-demo-provider"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo IPTV provider speaking the Xtream Codes player API on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port, 0 = any free port."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generated data."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption channels(QStringLiteral("channels"), QStringLiteral("Live channels."), QStringLiteral("N"), QStringLiteral("300"));
    const QCommandLineOption films(QStringLiteral("films"), QStringLiteral("Films."), QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption series(QStringLiteral("series"), QStringLiteral("Series."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption epgDays(QStringLiteral("epg-days"), QStringLiteral("Days of guide."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Account name."), QStringLiteral("NAME"), QStringLiteral("demo"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Account password (demo account only)."), QStringLiteral("TEXT"), QStringLiteral("demo"));
    const QCommandLineOption mediaDir(QStringLiteral("media-dir"), QStringLiteral("Folder of the rendered media."), QStringLiteral("DIR"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("ACTION=FAULT, repeatable. FAULT: status:N, redirect[:URL], html, stall[:MS], "
                                                  "truncate, bare-number, each optionally with *COUNT."),
                                   QStringLiteral("ACTION=FAULT"));
    const QCommandLineOption faults(QStringLiteral("faults"),
                                    QStringLiteral("Network outages from the start: outage=START+LENGTH/PERIOD[*COUNT] in seconds, "
                                                   "optionally followed by ,drop (default) ,http503 ,stall or ,truncate. "
                                                   "Example: outage=30+15/35."),
                                    QStringLiteral("SCHEDULE"));
    const QCommandLineOption quirks(QStringLiteral("quirks"),
                                    QStringLiteral("Answer as real panels write it: numbers as text and back, booleans, "
                                                   "episodes as a list with specials, a Latin-1 name, a broken escape."));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("Account state: active, unlimited, expired, banned, disabled, full "
                                                    "(all connections in use) or any status text."),
                                     QStringLiteral("STATE"), QStringLiteral("active"));
    const QCommandLineOption formats(QStringLiteral("formats"),
                                     QStringLiteral("Live containers the line may use, e.g. ts or m3u8,ts."),
                                     QStringLiteral("LIST"), QStringLiteral("m3u8,ts,rtmp"));
    const QCommandLineOption unannounced(QStringLiteral("unannounced-formats"),
                                         QStringLiteral("Leave allowed_output_formats out of the login."));
    const QCommandLineOption writeXmltv(QStringLiteral("write-xmltv"),
                                        QStringLiteral("Write the guide to FILE and exit (no server)."), QStringLiteral("FILE"));
    const QCommandLineOption writeJson(QStringLiteral("write-json"),
                                       QStringLiteral("Write ACTION's answer to FILE and exit, e.g. get_vod_streams=films.json."),
                                       QStringLiteral("ACTION=FILE"));
    const QCommandLineOption latency(QStringLiteral("latency-ms"), QStringLiteral("Delay every answer by MS milliseconds."),
                                     QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption epgPastDays(QStringLiteral("epg-past-days"), QStringLiteral("Days of guide before today."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption panelTimezone(QStringLiteral("panel-timezone"),
                                           QStringLiteral("The panel's zone (IANA id): its clock and how it reads archive starts."),
                                           QStringLiteral("ZONE"), QStringLiteral("Europe/Berlin"));
    const QCommandLineOption hideTimezone(QStringLiteral("hide-panel-timezone"),
                                          QStringLiteral("Leave the zone out of the login; clients must go by time_now."));
    const QCommandLineOption noTimeshiftPath(QStringLiteral("no-timeshift-path"),
                                             QStringLiteral("Offer the archive only as /streaming/timeshift.php."));
    const QCommandLineOption noTimeshiftQuery(QStringLiteral("no-timeshift-php"),
                                              QStringLiteral("Offer the archive only as /timeshift/..."));
    parser.addOptions({port, seed, channels, films, series, epgDays, user, password, mediaDir, fault, faults, writeXmltv, writeJson,
                       epgPastDays, panelTimezone, hideTimezone, noTimeshiftPath, noTimeshiftQuery, quirks, account,
                       formats, unannounced, latency});
    parser.process(app);

    auto number = [&](const QCommandLineOption &o) {
        bool ok = false;
        const int value = parser.value(o).toInt(&ok);
        if (!ok || value < 0) {
            std::fprintf(stderr, "--%s: not a number: %s\n", qPrintable(o.names().first()), qPrintable(parser.value(o)));
            std::exit(2);
        }
        return value;
    };
    DemoProvider::Options options;
    options.seed = quint32(number(seed));
    options.channels = number(channels);
    options.films = number(films);
    options.series = number(series);
    options.epgDays = number(epgDays);
    options.user = parser.value(user);
    options.password = parser.value(password);
    options.mediaDir = parser.value(mediaDir);
    options.epgPastDays = qMax(1, number(epgPastDays));
    options.panelTimezone = parser.value(panelTimezone);
    if (!QTimeZone(options.panelTimezone.toUtf8()).isValid()) {
        std::fprintf(stderr, "--panel-timezone: unknown zone %s\n", qPrintable(options.panelTimezone));
        return 2;
    }
    options.announceTimezone = !parser.isSet(hideTimezone);
    options.timeshiftPath = !parser.isSet(noTimeshiftPath);
    options.timeshiftQuery = !parser.isSet(noTimeshiftQuery);
    options.latencyMs = number(latency);
    options.quirks = parser.isSet(quirks);
    options.account = parser.value(account);
    options.liveFormats = parser.value(formats).split(u',', Qt::SkipEmptyParts);
    options.announceFormats = !parser.isSet(unannounced);

    DemoProvider provider(options);

    if (parser.isSet(writeXmltv) || parser.isSet(writeJson)) {
        const DemoCatalogue &c = provider.catalogue();
        if (parser.isSet(writeXmltv)) {
            QFile out(parser.value(writeXmltv));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                return 1;
            }
            c.writeXmltv(&out);
        }
        for (const QString &item : parser.values(writeJson)) {
            const QString action = item.section(u'=', 0, 0);
            QFile out(item.section(u'=', 1));
            QByteArray body;
            if (action == u"get_live_categories") body = c.liveCategoriesJson();
            else if (action == u"get_live_streams") body = c.liveStreamsJson();
            else if (action == u"get_vod_categories") body = c.vodCategoriesJson();
            else if (action == u"get_vod_streams") body = c.vodStreamsJson();
            else if (action == u"get_series_categories") body = c.seriesCategoriesJson();
            else if (action == u"get_series") body = c.seriesJson();
            else {
                std::fprintf(stderr, "--write-json: unknown action %s\n", qPrintable(action));
                return 2;
            }
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(body) != body.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                return 1;
            }
        }
        return 0;
    }

    for (const QString &item : parser.values(fault)) {
        const qsizetype eq = item.indexOf(u'=');
        const DemoProvider::Fault f = DemoProvider::Fault::parse(eq < 0 ? QString() : item.mid(eq + 1));
        if (eq <= 0 || f.kind == DemoProvider::Fault::Kind::None) {
            std::fprintf(stderr, "--fault: cannot read %s\n", qPrintable(item));
            return 2;
        }
        provider.setFault(item.left(eq), f);
    }

    std::optional<OutageSchedule> outages;
    if (parser.isSet(faults) && !parser.value(faults).trimmed().isEmpty()) {
        outages = OutageSchedule::parse(parser.value(faults));
        if (!outages) {
            std::fprintf(stderr, "--faults: cannot read %s\n", qPrintable(parser.value(faults)));
            return 2;
        }
    }

    const int wantedPort = number(port);
    if (wantedPort > 65535 || !provider.listen(quint16(wantedPort))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", wantedPort);
        return 1;
    }
    std::printf("%s\n", qPrintable(provider.baseUrl().toString()));
    std::fflush(stdout);
    if (outages)
        provider.setOutages(*outages);
    return app.exec();
}
