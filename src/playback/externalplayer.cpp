/*
 * Finds mpv and VLC, settles which of them to use and starts that one detached with an argument
 * list built for the given address. A search fills the two stored paths; the list of found
 * programs and the program in use are computed from those paths and the stored choice on every
 * call, so they cannot drift apart. Opening runs in one line: pick the program, merge the app's
 * headers with the channel's own, build the arguments, start the process. Each step that fails
 * ends the attempt with a signal carrying the reason.
 */
#include "externalplayer.h"

#include "platform/logging.h"
#include "platform/streamheaders.h"
#include "platform/settingsstore.h"
#include "vlcinstance.h"

#include <QJSEngine>
#include <QProcess>
#include <QQmlEngine>
#include <QStandardPaths>

namespace {
// A QPointer turns null when the object is destroyed, so `create` never hands out a dangling
// instance.
QPointer<ExternalPlayer> g_instance;
const QString kMpv = QStringLiteral("mpv");
const QString kVlc = QStringLiteral("vlc");
}

ExternalPlayer::ExternalPlayer(SettingsStore *settings, QObject *parent,
                               std::function<QString(const QString &)> findExecutable)
    : QObject(parent)
    , m_settings(settings)
    , m_find(findExecutable ? std::move(findExecutable)
                            : [](const QString &name) { return QStandardPaths::findExecutable(name); })
{
    if (m_settings) {
        const QString stored = m_settings->stringValue(QString::fromLatin1(kSettingsKey)).value_or(QString());
        // Any other stored text is ignored; the choice then stays empty and `programm()` takes the
        // first program found.
        if (stored == kMpv || stored == kVlc)
            m_wahl = stored;
    }
    suchen();
}

void ExternalPlayer::setInstance(ExternalPlayer *player)
{
    g_instance = player;
}

ExternalPlayer *ExternalPlayer::create(QQmlEngine *engine, QJSEngine *)
{
    if (g_instance) {
        // Without this the QML engine would take ownership of the singleton and delete it along
        // with itself.
        QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
        return g_instance;
    }
    // With no settings store, a choice made on this instance lasts only as long as the object.
    return new ExternalPlayer(nullptr, engine);
}

void ExternalPlayer::suchen()
{
    // Both values derive from the paths overwritten below, so they must be read first. Example:
    // only VLC was found and no choice is set; once mpv is found too, the list grows and the
    // program changes from "vlc" to "mpv", so both signals fire. With "vlc" chosen, only the
    // list's signal does.
    const QString before = programm();
    const QStringList foundBefore = verfuegbar();
    m_mpv = m_find(kMpv);
    m_vlc = m_find(kVlc);
    if (foundBefore != verfuegbar())
        emit verfuegbarChanged();
    if (before != programm())
        emit programmChanged();
}

QStringList ExternalPlayer::verfuegbar() const
{
    QStringList out;
    if (!m_mpv.isEmpty())
        out << kMpv;
    if (!m_vlc.isEmpty())
        out << kVlc;
    return out;
}

QString ExternalPlayer::programm() const
{
    const QStringList found = verfuegbar();
    // A choice that is not installed is kept, not cleared: it applies again as soon as a search
    // finds it.
    if (!m_wahl.isEmpty() && found.contains(m_wahl))
        return m_wahl;
    // `value(0)` gives an empty string for an empty list, which callers read as "no player".
    return found.value(0);
}

void ExternalPlayer::setWahl(const QString &wahl)
{
    if ((wahl != kMpv && wahl != kVlc) || wahl == m_wahl)
        return;
    m_wahl = wahl;
    if (m_settings)
        m_settings->setString(QString::fromLatin1(kSettingsKey), wahl);
    // Emitted even if the program in use stays the same, because `wahl` shares this notify signal.
    emit programmChanged();
}

QString ExternalPlayer::pfad(const QString &name) const
{
    return name == kMpv ? m_mpv : (name == kVlc ? m_vlc : QString());
}

ExternalPlayer::Kopfzeilen ExternalPlayer::appKopfzeilen()
{
    return {QString::fromLatin1(VlcInstance::kHttpUserAgent), QString()};
}

std::optional<QStringList> ExternalPlayer::argumente(Programm programm, const QUrl &url, const QString &titel,
                                                     const Kopfzeilen &kopfzeilen)
{
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool datei = url.isLocalFile();
    if (!datei && !((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()))
        return std::nullopt;
    // Each value is one argument of its own: a title or header with blanks,
    // quotes or dashes stays a value and never becomes an option or a command.
    const QString adresse = datei ? url.toLocalFile() : QString::fromLatin1(url.toEncoded());
    if (adresse.isEmpty())
        return std::nullopt;
    // Header values with line breaks would split the request.
    const auto sauber = [](const QString &v) { return !v.isEmpty() && !v.contains(u'\r') && !v.contains(u'\n'); };
    QStringList args;
    if (programm == Programm::Mpv) {
        args << QStringLiteral("--force-window=immediate");
        // Headers belong to a network request, so a local file gets none.
        if (!datei && sauber(kopfzeilen.userAgent))
            args << QStringLiteral("--user-agent=") + kopfzeilen.userAgent;
        if (!datei && sauber(kopfzeilen.referrer))
            args << QStringLiteral("--referrer=") + kopfzeilen.referrer;
        if (!titel.isEmpty())
            args << QStringLiteral("--force-media-title=") + titel;
        // Everything after "--" is a file or address, whatever it starts with.
        args << QStringLiteral("--") << adresse;
    } else {
        // VLC takes per-item options (":name=value") after the item they belong to.
        args << QStringLiteral("--no-one-instance") << QStringLiteral("--") << adresse;
        if (!datei && sauber(kopfzeilen.userAgent))
            args << QStringLiteral(":http-user-agent=") + kopfzeilen.userAgent;
        if (!datei && sauber(kopfzeilen.referrer))
            args << QStringLiteral(":http-referrer=") + kopfzeilen.referrer;
        if (!titel.isEmpty())
            args << QStringLiteral(":meta-title=") + titel;
    }
    return args;
}

std::optional<std::pair<QString, QStringList>> ExternalPlayer::aufruf(const QUrl &url, const QString &titel) const
{
    const QString name = programm();
    if (name.isEmpty())
        return std::nullopt;
    // A playlist channel's own headers stand in for the app's.
    Kopfzeilen kopfzeilen = appKopfzeilen();
    // Each header is replaced on its own: a channel that sets only a referrer keeps the app's user
    // agent.
    if (const auto eigene = StreamHeaders::forUrl(url)) {
        if (!eigene->userAgent.isEmpty())
            kopfzeilen.userAgent = QString::fromUtf8(eigene->userAgent);
        if (!eigene->referrer.isEmpty())
            kopfzeilen.referrer = QString::fromUtf8(eigene->referrer);
    }
    const auto args = argumente(name == kMpv ? Programm::Mpv : Programm::Vlc, url, titel, kopfzeilen);
    if (!args)
        return std::nullopt;
    return std::pair{pfad(name), *args};
}

bool ExternalPlayer::oeffnen(const QUrl &url, const QString &titel)
{
    // Checked first because `aufruf` returns nothing in this case as well, and the two failures
    // need different messages.
    if (programm().isEmpty()) {
        emit fehler(QString::fromUtf8(kKeinPlayerText));
        return false;
    }
    const auto call = aufruf(url, titel);
    if (!call) {
        emit fehler(QStringLiteral("Diese Adresse lässt sich nicht extern öffnen."));
        return false;
    }
    // Success means only that the process started; whether it can play the stream is not known
    // here.
    if (!QProcess::startDetached(call->first, call->second)) {
        // The program's name only: the address carries the line's password.
        qCWarning(lcPlayback) << "external player did not start:" << call->first;
        emit fehler(QStringLiteral("%1 ließ sich nicht starten.").arg(programm() == kMpv ? QStringLiteral("mpv")
                                                                                          : QStringLiteral("VLC")));
        return false;
    }
    return true;
}
