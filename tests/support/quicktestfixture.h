#pragma once

#include <QMap>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QtQuickTest>

/// The set-up every Qt Quick test runner shares: the app's controls style,
/// the modules' import path, a folder of the runner's own, and the runner's
/// objects handed to every test file as context properties.
///
/// A runner derives from it, makes its objects in prepare() (the application
/// exists by then) and names them with expose():
///
///     class Setup : public QuickTestFixture
///     {
///         Q_OBJECT
///     protected:
///         void prepare() override
///         {
///             m_settings = std::make_unique<SettingsStore>(filePath(QStringLiteral("settings.json")));
///             expose(QStringLiteral("testSettings"), m_settings.get());
///         }
///         void release() override { m_settings.reset(); }
///     private:
///         std::unique_ptr<SettingsStore> m_settings;
///     };
///     QUICK_TEST_MAIN_WITH_SETUP(tst_screen, Setup)
class QuickTestFixture : public QObject
{
    Q_OBJECT

protected:
    /// Process-wide settings before the first window: the app's Material
    /// style in its dark theme. A runner of the whole app's screens uses the
    /// app's own (CompositionRoot::applyProcessSettings) instead.
    virtual void applyProcessSettings()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    }
    /// Makes the runner's objects; runs once, when the first engine exists.
    virtual void prepare() {}
    /// After the last test file: the objects go while the application still exists.
    virtual void release() {}
    /// Every engine (one per test file), after the exposed objects are set.
    virtual void engineAvailable(QQmlEngine *) {}

    /// Hands `value` to every test file as the context property `name`.
    void expose(const QString &name, const QVariant &value) { m_exposed.insert(name, value); }
    void expose(const QString &name, QObject *object) { expose(name, QVariant::fromValue(object)); }
    /// A path in the runner's own temporary folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

public Q_SLOTS:
    void applicationAvailable() { applyProcessSettings(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!m_prepared) {
            m_prepared = true;
            prepare();
        }
        for (auto it = m_exposed.cbegin(); it != m_exposed.cend(); ++it)
            engine->rootContext()->setContextProperty(it.key(), it.value());
        engineAvailable(engine);
    }

    void cleanupTestCase() { release(); }

private:
    QTemporaryDir m_dir;
    QMap<QString, QVariant> m_exposed;
    bool m_prepared = false;
};
