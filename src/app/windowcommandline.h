#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

class LaunchOptions;

/// The window's command line: the login form's prefill (--server, --user,
/// --password-file), the data folder, the screenshot tour and the panel
/// address for this run. main() and the flow tests read a start the same way.
class WindowCommandLine
{
public:
    WindowCommandLine();

    /// The declared options; main() hands it to QCommandLineParser::process(),
    /// a test to parse().
    QCommandLineParser &parser() { return m_parser; }
    /// Reads the parsed options into `launch` and points AppPaths at the data
    /// folder; returns the German message for a start that cannot go on, else "".
    QString apply(LaunchOptions &launch) const;
    /// The --screenshot-tour folder; empty without a tour.
    QString tourDirectory() const;

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_server;
    QCommandLineOption m_user;
    QCommandLineOption m_passwordFile;
    QCommandLineOption m_dataDir;
    QCommandLineOption m_tour;
    QCommandLineOption m_panelUrl;
    QCommandLineOption m_pair;
    QCommandLineOption m_securityFile;
    QCommandLineOption m_matchGuide;
    QCommandLineOption m_streamUrl;
    QCommandLineOption m_at;
};
