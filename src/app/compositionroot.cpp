#include "compositionroot.h"

#include "imagenetworkfactory.h"
#include "platform/apppaths.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlPropertyMap>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {

/// The shared map refuses writes from QML: a screen must not swap out a state object.
class SharedMap : public QQmlPropertyMap
{
public:
    explicit SharedMap(QObject *parent)
        : QQmlPropertyMap(this, parent)
    {
    }

protected:
    QVariant updateValue(const QString &key, const QVariant &) override { return value(key); }
};

} // namespace

void CompositionRoot::applyProcessSettings()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's own messages (network errors above all) reach the user, so they are German too.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        qCWarning(lcApp) << "German Qt translations (qtbase_de.qm) not found";
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void CompositionRoot::registerShared(QQmlPropertyMap *map)
{
    qmlRegisterSingletonInstance("Orvanta.Shared", 1, 0, "Shared", map);
}

CompositionRoot::CompositionRoot(LaunchOptions *launch, QObject *parent)
    : QObject(parent)
    , m_launch(launch)
    , m_shared(new SharedMap(this))
{
    applyProcessSettings();
    createStateObjects();
    m_shared->freeze();
}

CompositionRoot::~CompositionRoot() = default;

void CompositionRoot::share(const char *name, QObject *object)
{
    m_shared->insert(QString::fromLatin1(name), QVariant::fromValue(object));
}

void CompositionRoot::createStateObjects()
{
    // The state objects join here as their areas land, in the order listed in
    // the header, each shared under its name, e.g.:
    //   m_app = std::make_unique<AppState>(...);  share("app", m_app.get());
}

bool CompositionRoot::load()
{
    LaunchOptions::setInstance(m_launch);
    registerShared(m_shared);

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_imageFactory = std::make_unique<ImageNetworkFactory>(AppPaths::cacheDirectory() + QStringLiteral("/images"));
    m_engine->setNetworkAccessManagerFactory(m_imageFactory.get());
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/App/Main.qml")));
    return window() != nullptr;
}

QQuickWindow *CompositionRoot::window() const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
}
