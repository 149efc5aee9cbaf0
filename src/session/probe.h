#pragma once

#include <QStringList>

/// The `--probe` diagnostics: logs in with `--server URL --user NAME --password-file FILE`,
/// prints the account status, the number of live, film and series categories and entries and
/// the time of each call, or the German error. Never prints the password.
/// `args` are the arguments after `--probe`. Needs a QCoreApplication; returns the exit code
/// (0 success, 1 refused or failed, 2 bad arguments).
int runProbe(const QStringList &args);
