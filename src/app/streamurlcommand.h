#pragma once

#include <QStringList>

class QTextStream;

/// `--stream-url CHANNEL [--at "yyyy-MM-dd HH:mm"] [--server URL --user NAME --password-file FILE]
/// [--data-dir DIR]`: prints one playable address of a channel for scripts and outside players:
/// its live address, or with `--at` (this machine's local time) the archive address of the
/// programme running then. Uses the stored line unless a line is given. Exit codes: 0 address
/// printed, 1 no address (unknown or ambiguous channel, no archive, outside the archive, provider
/// failure), 2 bad arguments. Needs a QCoreApplication.
int runStreamUrlCommand(const QStringList &args);
int runStreamUrlCommand(const QStringList &args, QTextStream &out, QTextStream &err);
