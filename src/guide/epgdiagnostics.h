#pragma once

#include <QStringList>

class QTextStream;

/// `--epg FILE [--channel ID]`: reads an XMLTV file (plain or gzip) with the app's
/// parser and prints its channel and programme counts, the parse time and peak memory;
/// with `--channel ID`, that channel's programmes as JSON lines instead.
/// `args` are the program's arguments; returns the process exit code.
int runEpgDiagnostics(const QStringList &args);
/// The same, writing to the given streams.
int runEpgDiagnostics(const QStringList &args, QTextStream &out, QTextStream &err);
