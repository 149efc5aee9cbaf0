#include "keychainstore.h"

#include "logging.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>

#include <future>
#include <type_traits>

#include <memory>

// glib's headers use `signals` as an identifier, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

// Availability must be decided quickly even on a machine whose bus hangs;
// activation of gnome-keyring normally answers within a few hundred ms.
constexpr int kProbeTimeoutMs = 3000;

struct GErrorFree { void operator()(GError *e) const { g_error_free(e); } };
struct SecretValueUnref { void operator()(SecretValue *v) const { secret_value_unref(v); } };
struct GObjectUnref { void operator()(gpointer o) const { g_object_unref(o); } };
struct GVariantUnref { void operator()(GVariant *v) const { g_variant_unref(v); } };

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using BusPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

const SecretSchema *schema()
{
    static const SecretSchema s = [] {
        SecretSchema schema{};
        schema.name = "de.orvanta.player.KeychainItem";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return &s;
}

QString describe(const GError *error)
{
    return error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
}

/// A session bus address that can answer, without glib's X11 autolaunch
/// (which can stall for a long time on a machine without a desktop).
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool probeSecretService()
{
    if (!sessionBusConfigured())
        return false;
    GError *raw = nullptr;
    BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!bus) {
        qCInfo(lcPlatform) << "No session bus for the keychain:" << describe(error.get());
        return false;
    }
    // Asking for the default collection also starts an activatable service;
    // a service without one (no login keyring) cannot keep anything.
    raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &raw));
    error.reset(raw);
    if (!reply) {
        qCInfo(lcPlatform) << "No Secret Service answers:" << describe(error.get());
        return false;
    }
    const gchar *path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    if (!path || qstrcmp(path, "/") == 0) {
        qCInfo(lcPlatform) << "The Secret Service has no default collection";
        return false;
    }
    return true;
}

KeychainStore::Read lookup(const QByteArray &service, const QString &key)
{
    using Status = KeychainStore::Read::Status;
    const QByteArray account = key.toUtf8();
    GError *raw = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(schema(), nullptr, &raw,
                                                      "service", service.constData(),
                                                      "account", account.constData(), nullptr));
    ErrorPtr error(raw);
    if (error) {
        qCWarning(lcPlatform) << "Keychain read of" << key << "failed:" << describe(error.get());
        return {Status::Failed, {}};
    }
    if (!value)
        return {Status::Absent, {}};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError()) {
        qCWarning(lcPlatform) << "Keychain item" << key << "does not hold UTF-8 text";
        return {Status::Failed, {}};
    }
    return {Status::Found, text};
}

void store(const QByteArray &service, const QString &text, const QString &key)
{
    const QByteArray account = key.toUtf8();
    const QByteArray label = QStringLiteral("Orvanta Player: %1").arg(key).toUtf8();
    const QByteArray bytes = text.toUtf8();
    ValuePtr value(secret_value_new(bytes.constData(), gssize(bytes.size()), "text/plain"));
    GError *raw = nullptr;
    // The service replaces an item with the same attributes, so a key never
    // has two items; a failed write leaves the old one in place.
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                      value.get(), nullptr, &raw,
                                      "service", service.constData(),
                                      "account", account.constData(), nullptr);
    ErrorPtr error(raw);
    if (error)
        qCWarning(lcPlatform) << "Keychain write of" << key << "failed:" << describe(error.get());
}

void clear(const QByteArray &service, const QString &key)
{
    const QByteArray account = key.toUtf8();
    GError *raw = nullptr;
    secret_password_clear_sync(schema(), nullptr, &raw,
                               "service", service.constData(),
                               "account", account.constData(), nullptr);
    ErrorPtr error(raw);
    if (error)
        qCWarning(lcPlatform) << "Keychain delete of" << key << "failed:" << describe(error.get());
}
} // namespace

QThreadPool *KeychainStore::worker()
{
    // One thread for every store of the process: the calls run in the order
    // they were made, also across stores, and libsecret is never entered twice
    // at once.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

namespace {
// Runs `f` on the worker after everything queued before it and waits for its
// result. Not a QFuture: waiting on one may run the task on the waiting thread
// at once, ahead of the writes still queued.
template<typename F>
auto waitOn(QThreadPool *pool, F f) -> std::invoke_result_t<F>
{
    std::promise<std::invoke_result_t<F>> promise;
    auto result = promise.get_future();
    pool->start([&promise, &f] { promise.set_value(f()); });
    return result.get();
}
}

KeychainStore::KeychainStore(const QString &service)
    : m_service(service)
{
}

KeychainStore::~KeychainStore()
{
    // A line removed at logout just before quitting must really be gone.
    worker()->waitForDone();
}

bool KeychainStore::probe() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_available)
        m_available = probeSecretService();
    return *m_available;
}

void KeychainStore::probeInBackground() const
{
    worker()->start([this] { (void)probe(); });
}

bool KeychainStore::available() const
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_available)
            return *m_available;
    }
    return waitOn(worker(), [this] { return probe(); });
}

KeychainStore::Read KeychainStore::read(const QString &key) const
{
    const QByteArray service = m_service.toUtf8();
    return waitOn(worker(), [this, service, key]() -> Read {
        return probe() ? lookup(service, key) : Read{};
    });
}

std::optional<QString> KeychainStore::string(const QString &key) const
{
    Read r = read(key);
    if (!r.found())
        return std::nullopt;
    return std::move(r.text);
}

void KeychainStore::set(const QString &text, const QString &key)
{
    const QByteArray service = m_service.toUtf8();
    worker()->start([this, service, text, key] {
        if (probe())
            store(service, text, key);
    });
}

void KeychainStore::remove(const QString &key)
{
    const QByteArray service = m_service.toUtf8();
    worker()->start([this, service, key] {
        if (probe())
            clear(service, key);
    });
}
