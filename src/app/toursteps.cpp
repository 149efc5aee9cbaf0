#include "toursteps.h"

#include "launchoptions.h"

#include <QQuickWindow>

// Steps find the screens by objectName; each screen's root item carries the
// name used here. Steps that cannot run in this start (a screen behind a login
// that was not given) leave themselves out through `applies`.
QList<TourStep> tourSteps(const LaunchOptions &launch)
{
    const QString server = launch.server();
    const QString user = launch.user();
    const QString password = launch.password();
    const bool hasLogin = launch.hasLogin();
    QList<TourStep> steps;

    const auto exposed = [](const TourContext &c) { return c.window()->isExposed(); };
    const auto onLogin = [](const TourContext &c) { return c.isShown(QStringLiteral("loginView")); };
    const auto fill = [](const QString &h, const QString &u, const QString &p) {
        return [h, u, p](const TourContext &c) {
            c.invoke(QStringLiteral("loginView"), "fill", {h, u, p});
        };
    };

    // Without a session screen the window shows its placeholder.
    steps.append({.name = QStringLiteral("start"),
                  .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("placeholderPage")); },
                  .enter = {},
                  .ready = exposed});

    // Login screen: empty, filled, refused (a wrong password against the
    // given server), then the real login that opens the tabs.
    steps.append({.name = QStringLiteral("login-leer"),
                  .applies = onLogin,
                  .enter = fill({}, {}, {}),
                  .ready = exposed});
    steps.append({.name = QStringLiteral("login-ausgefuellt"),
                  .applies = [hasLogin, onLogin](const TourContext &c) { return hasLogin && onLogin(c); },
                  .enter = fill(server, user, password),
                  .ready = exposed});
    steps.append({.name = QStringLiteral("login-fehler"),
                  .applies = [hasLogin, onLogin](const TourContext &c) { return hasLogin && onLogin(c); },
                  .enter = [=](const TourContext &c) {
                      fill(server, user, password + QStringLiteral("-falsch"))(c);
                      c.invoke(QStringLiteral("loginView"), "submit");
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("errorLabel")); }});
    steps.append({.name = QStringLiteral("tab-live"),
                  .applies = [hasLogin, onLogin](const TourContext &c) {
                      return c.isShown(QStringLiteral("tabScreen")) || (hasLogin && onLogin(c));
                  },
                  .enter = [=](const TourContext &c) {
                      if (!c.isShown(QStringLiteral("loginView")))
                          return;
                      fill(server, user, password)(c);
                      c.invoke(QStringLiteral("loginView"), "submit");
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("tabLive")); },
                  .timeoutMs = 30000});

    // The other tabs, each as its screen first appears.
    const QStringList tabs = {QStringLiteral("Filme"), QStringLiteral("Serien"),
                              QStringLiteral("Downloads"), QStringLiteral("Konto")};
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const QString tab = tabs.at(i);
        steps.append({.name = QStringLiteral("tab-") + tab.toLower(),
                      .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("tabScreen")); },
                      .enter = [i](const TourContext &c) {
                          c.invoke(QStringLiteral("tabScreen"), "showTab", {int(i + 1)});
                      },
                      .ready = [tab](const TourContext &c) { return c.isShown(QStringLiteral("tab") + tab); }});
    }

    return steps;
}
