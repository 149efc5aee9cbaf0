#include "librarymessages.h"

#include "redact.h"

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcLibAudio, "orvanta.lib.audio", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibGstreamer, "orvanta.lib.gstreamer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibQtMultimedia, "orvanta.lib.qtmultimedia", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibVlc, "orvanta.lib.vlc", QtWarningMsg)

namespace {

QtMessageHandler previousHandler = nullptr;

// ALSA's error handler: snd_lib_error_handler_t. Called on whichever thread
// opened the device; Qt's logging is thread-safe.
void alsaMessage(const char *file, int line, const char *function, int err, const char *fmt, ...)
{
    if (!lcLibAudio().isDebugEnabled())
        return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    qCDebug(lcLibAudio, "ALSA %s:%d (%s) %s%s%s", file, line, function, LibraryMessages::loggable(text).constData(),
            err ? ": " : "", err ? std::strerror(err < 0 ? -err : err) : "");
}

// GLib's GLogFunc; the level flags are GLib's (error 1<<2, critical 1<<3, warning 1<<4).
void glibMessage(const char *domain, int level, const char *message, void *)
{
    constexpr int kCritical = 1 << 3;
    constexpr int kError = 1 << 2;
    const bool error = level & (kError | kCritical);
    if (error ? !lcLibGstreamer().isInfoEnabled() : !lcLibGstreamer().isDebugEnabled())
        return;
    const QByteArray text = LibraryMessages::loggable(message);
    if (error)
        qCInfo(lcLibGstreamer, "%s: %s", domain ? domain : "GLib", text.constData());
    else
        qCDebug(lcLibGstreamer, "%s: %s", domain ? domain : "GLib", text.constData());
}

void qtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && LibraryMessages::isLibraryMessage(context.category, message)) {
        const bool audio = message.startsWith(QLatin1String("PulseAudioService"));
        const QLoggingCategory &category = audio ? lcLibAudio() : lcLibQtMultimedia();
        const QtMsgType routed = type == QtWarningMsg || type == QtCriticalMsg ? QtInfoMsg : QtDebugMsg;
        // Handed straight on: Qt prints a message logged from inside a
        // handler to the terminal, which is what this is here to prevent.
        if (category.isEnabled(routed) && previousHandler)
            previousHandler(routed, QMessageLogContext(context.file, context.line, context.function,
                                                       category.categoryName()), redact(message));
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

template<typename F>
F symbol(void *library, const char *name)
{
    return reinterpret_cast<F>(dlsym(library, name));
}

} // namespace

QByteArray LibraryMessages::loggable(const char *text)
{
    // Stream addresses in these messages carry the line's user name and password.
    return redact(QString::fromUtf8(text ? text : "")).toUtf8();
}

bool LibraryMessages::isLibraryMessage(const char *category, const QString &message)
{
    const QLatin1String name(category ? category : "");
    if (name.startsWith(QLatin1String("qt.multimedia")))
        return true;
    // Qt Multimedia's PulseAudio backend logs without a category.
    return name == QLatin1String("default") && message.startsWith(QLatin1String("PulseAudioService:"));
}

void LibraryMessages::route()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    // OpenAL Soft (loaded by a GStreamer sink) reads its log level once, at load.
    if (!qEnvironmentVariableIsSet("ALSOFT_LOGLEVEL"))
        qputenv("ALSOFT_LOGLEVEL", lcLibAudio().isDebugEnabled() ? "3" : "0");

    // The process's one libasound: the handler covers libVLC's and GStreamer's
    // use of it too. Loading it this early costs little and stays loaded.
    if (void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
        using SetHandler = int (*)(void (*)(const char *, int, const char *, int, const char *, ...));
        if (auto set = symbol<SetHandler>(alsa, "snd_lib_error_set_handler"))
            set(&alsaMessage);
    }

    // GStreamer reports through GLib's log under these domains.
    if (void *glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        using GLogFunc = void (*)(const char *, int, const char *, void *);
        using SetHandler = unsigned (*)(const char *, int, GLogFunc, void *);
        if (auto set = symbol<SetHandler>(glib, "g_log_set_handler")) {
            // Every level except the fatal and recursion flags.
            constexpr int kLevels = 0xfc;
            for (const char *domain : {"GStreamer", "GStreamer-Base", "GStreamer-Video", "GStreamer-Audio",
                                       "GStreamer-GL"})
                set(domain, kLevels, &glibMessage, nullptr);
        }
    }

    previousHandler = qInstallMessageHandler(&qtMessage);
}
