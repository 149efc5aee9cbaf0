#include "vlcinstance.h"

#include "platform/librarymessages.h"
#include "platform/logging.h"

#include <QByteArrayList>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdarg>
#include <cstdio>

#include <vlc/vlc.h>

namespace {

// libVLC's messages go to our category instead of the terminal; called on
// libVLC's threads, so it only formats and logs.
void vlcMessage(void *, int level, const libvlc_log_t *context, const char *fmt, va_list args)
{
    const bool error = level >= LIBVLC_ERROR;
    if (error ? !lcLibVlc().isInfoEnabled() : !lcLibVlc().isDebugEnabled())
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, args);
    const char *module = nullptr;
    libvlc_log_get_context(context, &module, nullptr, nullptr);
    const QByteArray loggable = LibraryMessages::loggable(text);
    if (error)
        qCInfo(lcLibVlc, "%s: %s", module ? module : "vlc", loggable.constData());
    else
        qCDebug(lcLibVlc, "%s: %s", module ? module : "vlc", loggable.constData());
}

VlcInstance::Handle create()
{
    // Kept alive for the process: libVLC's plugin cache and module loading
    // cost far more than a player, and tearing down modules at exit only
    // hides where their allocations came from.
    QByteArrayList args{
        "--no-xlib",               // we never hand libVLC a window, so it must not touch X
        "--no-video-title-show",   // no file name painted over the first frames
        "--no-snapshot-preview",
        "--no-osd",
        "--no-stats",
        "--no-lua",
    };
    if (!lcPlayback().isDebugEnabled())
        args << "--quiet";
    const QByteArray extra = qgetenv("ORVANTA_VLC_ARGS");
    for (const QByteArray &arg : extra.split(' ')) {
        if (!arg.trimmed().isEmpty())
            args << arg.trimmed();
    }
    std::vector<const char *> argv;
    argv.reserve(args.size());
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());

    libvlc_instance_t *instance = libvlc_new(int(argv.size()), argv.data());
    if (!instance) {
        qCWarning(lcPlayback) << "libVLC could not be started:" << libvlc_errmsg();
        return {};
    }
    libvlc_set_user_agent(instance, "Orvanta Player", VlcInstance::kHttpUserAgent);
    libvlc_log_set(instance, &vlcMessage, nullptr);
    return VlcInstance::Handle(instance, &libvlc_release);
}

} // namespace

VlcInstance::Handle VlcInstance::shared()
{
    static QMutex mutex;
    // Never destroyed: releasing the instance at exit unloads libVLC's plugins,
    // after which their allocations can no longer be attributed to anyone.
    static Handle *instance = new Handle;
    QMutexLocker lock(&mutex);
    if (!*instance)
        *instance = create();
    return *instance;
}

void VlcInstance::prepareInBackground()
{
    // The pool is waited for when the application ends, so a quick quit does
    // not leave libVLC half started.
    (void)QtConcurrent::run([] { (void)shared(); });
}
