#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

/// What the command line asked of this run: the login form's prefill and
/// whether a screenshot tour drives the window. Read by the screens as the
/// QML singleton `Launch` (see LaunchSingleton).
class LaunchOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString server READ server CONSTANT)
    Q_PROPERTY(QString user READ user CONSTANT)
    /// Read from --password-file; never from the command line itself.
    Q_PROPERTY(QString password READ password CONSTANT)
    Q_PROPERTY(bool tour READ tour CONSTANT)

public:
    explicit LaunchOptions(QObject *parent = nullptr);

    QString server() const { return m_server; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    bool tour() const { return m_tour; }
    /// The --data-dir folder, absolute; empty for the XDG folders.
    QString dataDirectory() const { return m_dataDirectory; }
    /// The --panel-url address for this run, already checked; invalid for none.
    QUrl panelURL() const { return m_panelURL; }
    bool hasLogin() const { return !m_server.isEmpty() && !m_user.isEmpty() && !m_password.isEmpty(); }

    void setServer(const QString &v) { m_server = v; }
    void setUser(const QString &v) { m_user = v; }
    void setPassword(const QString &v) { m_password = v; }
    void setTour(bool v) { m_tour = v; }
    void setDataDirectory(const QString &v) { m_dataDirectory = v; }
    void setPanelURL(const QUrl &v) { m_panelURL = v; }

    /// The instance the composition root hands to QML; engines never own it.
    static LaunchOptions *instance();
    static void setInstance(LaunchOptions *options);

private:
    QString m_server;
    QString m_user;
    QString m_password;
    QString m_dataDirectory;
    QUrl m_panelURL;
    bool m_tour = false;
};

/// Registers the composition root's LaunchOptions as the QML singleton
/// `Launch`. A registration of its own: Qt 6.4 builds a singleton with its
/// default constructor whenever it has one, so LaunchOptions registered
/// directly reached the screens as a fresh, empty object and the login form
/// stayed empty whatever the command line said.
struct LaunchSingleton
{
    Q_GADGET
    QML_FOREIGN(LaunchOptions)
    QML_NAMED_ELEMENT(Launch)
    QML_SINGLETON

public:
    static LaunchOptions *create(QQmlEngine *, QJSEngine *);
};
