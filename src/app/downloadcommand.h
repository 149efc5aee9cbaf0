#pragma once

#include <QStringList>

class QTextStream;

/// `orvanta-player --download URL --title TITLE [--kind movie|series|live] [--data-dir DIR]`:
/// downloads one address through the app's downloads list, without a window,
/// and shows the progress on the terminal. Returns 0 when the download
/// finished, 1 when it failed or the app holds the data folder, 2 for a
/// wrong call. `args` starts with the program name.
int runDownloadCommand(const QStringList &args);
/// The same with its own streams; `terminal` draws a progress bar in place
/// of plain lines.
int runDownloadCommand(const QStringList &args, QTextStream &out, QTextStream &err, bool terminal);
