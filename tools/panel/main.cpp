// The reference panel as a command: `make demo` and manual checks.
#include "panel/referencepanel.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-panel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference Orvanta panel (pairing, lines, film metadata, ratings) on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port, 0 = any free port."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption films(QStringLiteral("films"), QStringLiteral("Films with metadata (TMDB ids from 10000)."),
                                   QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption slowMs(QStringLiteral("slow-ms"), QStringLiteral("Delay of the slow fixture answers."),
                                    QStringLiteral("MS"), QStringLiteral("2500"));
    const QCommandLineOption provider(QStringLiteral("provider"), QStringLiteral("Address of the demo provider the lines point to."),
                                      QStringLiteral("URL"));
    const QCommandLineOption user(QStringLiteral("provider-user"), QStringLiteral("Account name of the lines."),
                                  QStringLiteral("NAME"), QStringLiteral("demo"));
    const QCommandLineOption password(QStringLiteral("provider-password"), QStringLiteral("Account password of the lines (demo account only)."),
                                      QStringLiteral("TEXT"), QStringLiteral("demo"));
    parser.addOptions({port, films, slowMs, provider, user, password});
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
    ReferencePanel::Options options;
    options.films = number(films);
    options.slowMs = number(slowMs);
    options.providerURL = QUrl(parser.value(provider));
    options.providerUser = parser.value(user);
    options.providerPassword = parser.value(password);

    ReferencePanel panel(options);
    const int wantedPort = number(port);
    if (wantedPort > 65535 || !panel.listen(quint16(wantedPort))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", wantedPort);
        return 1;
    }
    std::printf("%s\n", qPrintable(panel.baseUrl().toString()));
    std::fflush(stdout);
    return app.exec();
}
