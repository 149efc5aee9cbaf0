#pragma once

#include <QLoggingCategory>

// Categories for what the media libraries say. They print a great deal on a
// machine without a sound card (every sink they probe fails, at length);
// routed here, the terminal stays quiet unless asked, e.g. with
// QT_LOGGING_RULES="orvanta.lib.*=true". Their errors come at info level,
// everything else at debug; the app's own warnings are untouched.
Q_DECLARE_LOGGING_CATEGORY(lcLibAudio)          // ALSA, OpenAL, PulseAudio
Q_DECLARE_LOGGING_CATEGORY(lcLibGstreamer)      // GStreamer and GLib under it
Q_DECLARE_LOGGING_CATEGORY(lcLibQtMultimedia)   // Qt Multimedia's own messages
Q_DECLARE_LOGGING_CATEGORY(lcLibVlc)            // libVLC (routed by VlcInstance)

namespace LibraryMessages {

/// Routes the messages of ALSA, OpenAL, GStreamer/GLib and Qt Multimedia
/// into the categories above. Call first thing in main(), before a
/// QGuiApplication exists and before any media library is loaded.
/// Libraries that are not installed are left out; calling twice does nothing.
void route();

/// Whether a message of category `category` with text `message` is library
/// noise that route() sends to a category of its own (for tests).
bool isLibraryMessage(const char *category, const QString &message);

/// A library's message text fit for the log: addresses in it pass through redact().
QByteArray loggable(const char *text);

} // namespace LibraryMessages
