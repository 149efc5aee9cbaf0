#pragma once

#include <QStringList>

/// `orvanta-player --pair [--panel-url URL] [--security-password-file FILE] [--data-dir DIR]`:
/// pairs this device with the panel without a window (a TV box reached over SSH) and, given
/// the security password, stores the panel's line as the pairing screen would.
///
/// Prints the player ID, the pairing password and the pairing link first. Exit codes: 0 line
/// stored; 1 the panel or the unlock failed (the app's message is printed), or there is no
/// keychain to keep the line in; 2 wrong arguments, or encrypted lines without a password
/// file; 3 another Orvanta Player holds the data folder. Needs a Q(Core)Application.
int runPairCommand(const QStringList &arguments);
