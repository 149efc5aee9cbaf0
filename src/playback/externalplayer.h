#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;
class SettingsStore;

/// Opens a stream in mpv or VLC when one of them is installed (found on
/// PATH; the setting "player.external" picks which when both are), with the
/// headers the app's own players send. The program is started directly with
/// an argument list, never through a shell; the address never reaches a log.
class ExternalPlayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Programs found: "mpv", "vlc" (in this order of preference).
    Q_PROPERTY(QStringList verfuegbar READ verfuegbar NOTIFY verfuegbarChanged)
    /// The program used: the setting when it is installed, else the first found; empty without any.
    Q_PROPERTY(QString programm READ programm NOTIFY programmChanged)
    /// The user's choice ("mpv" or "vlc"); stored in the settings.
    Q_PROPERTY(QString wahl READ wahl WRITE setWahl NOTIFY programmChanged)

public:
    enum class Programm { Mpv, Vlc };
    Q_ENUM(Programm)
    /// What the app's own players send besides the address.
    struct Kopfzeilen
    {
        QString userAgent;
        QString referrer;
    };

    static constexpr auto kSettingsKey = "player.external";
    static constexpr auto kKeinPlayerText = "Kein externer Player gefunden. Installieren Sie mpv oder VLC.";

    /// `findExecutable` stands in for the PATH search (tests).
    explicit ExternalPlayer(SettingsStore *settings, QObject *parent = nullptr,
                            std::function<QString(const QString &)> findExecutable = {});

    static void setInstance(ExternalPlayer *player);
    static ExternalPlayer *create(QQmlEngine *engine, QJSEngine *);

    /// The arguments for `programm`; none for an address that is not http(s)
    /// or a local file (nothing else is handed on).
    static std::optional<QStringList> argumente(Programm programm, const QUrl &url, const QString &titel,
                                                const Kopfzeilen &kopfzeilen);
    static Kopfzeilen appKopfzeilen();

    QStringList verfuegbar() const;
    QString programm() const;
    QString wahl() const { return m_wahl; }
    void setWahl(const QString &wahl);

    /// Starts the chosen program on `url`; false (and `fehler` with the
    /// reason) when none is installed, the address is refused or it would not start.
    Q_INVOKABLE bool oeffnen(const QUrl &url, const QString &titel);
    /// Looks for the programs again (after an installation).
    Q_INVOKABLE void suchen();

    /// The program and arguments `oeffnen` would start, for tests.
    std::optional<std::pair<QString, QStringList>> aufruf(const QUrl &url, const QString &titel) const;

signals:
    void verfuegbarChanged();
    void programmChanged();
    /// Opening failed; the German reason.
    void fehler(const QString &text);

private:
    QString pfad(const QString &name) const;

    SettingsStore *m_settings;
    std::function<QString(const QString &)> m_find;
    QString m_mpv;
    QString m_vlc;
    QString m_wahl;
};
