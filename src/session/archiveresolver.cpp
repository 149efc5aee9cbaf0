/*
 * Finds an address form under which a line's panel delivers an archived programme. resolve() first
 * needs the panel's clock, from memory or by a login, then uses the form remembered for the line
 * without probing it, or else probes the forms in turn and stores the first that brings media.
 * Clocks stay in memory and forms go to the settings, both under the same line key. The resolver
 * may be deleted during a wait, so its members are used again only after a check.
 */
#include "archiveresolver.h"

#include "platform/settingsstore.h"
#include "session/archiveprobe.h"
#include "xtream/xtreamclient.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>

#include <memory>

Q_LOGGING_CATEGORY(lcArchive, "orvanta.archive", QtWarningMsg)

namespace {

const QString kFormsKey = QStringLiteral("archive.forms.v1");

// Lines are told apart by a digest of server and account, so the settings file names neither.
QString lineKey(const XtreamCreds &line)
{
    // The line break keeps the parts apart: "ab" with "c" and "a" with "bc" give different
    // digests. Only the server ignores case.
    const QByteArray text = line.normalizedHost().toLower().toUtf8() + '\n' + line.username.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace

ArchiveResolver::ArchiveResolver(SettingsStore &settings, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(network)
{
    // As a child, a manager made here is deleted together with the resolver.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
}

ArchiveResolver::~ArchiveResolver() = default;

std::optional<ArchiveAddresses::Form> ArchiveResolver::rememberedForm(const XtreamCreds &line) const
{
    const QVariantMap forms = m_settings.dictionaryValue(kFormsKey).value_or(QVariantMap());
    return ArchiveAddresses::formFromName(forms.value(lineKey(line)).toString());
}

void ArchiveResolver::remember(const XtreamCreds &line, ArchiveAddresses::Form form)
{
    QVariantMap forms = m_settings.dictionaryValue(kFormsKey).value_or(QVariantMap());
    const QString name = ArchiveAddresses::formName(form);
    if (forms.value(lineKey(line)).toString() == name)
        return;
    // The whole dictionary is written back, so the entries of other lines must be kept in it.
    forms.insert(lineKey(line), name);
    m_settings.setDictionary(kFormsKey, forms);
}

void ArchiveResolver::setClock(const XtreamCreds &line, const PanelClock &clock)
{
    m_clocks.insert(lineKey(line), clock);
}

// `errorText` is written after the wait, so it must outlive the task; resolve() passes a local of
// its own waiting frame.
QCoro::Task<std::optional<PanelClock>> ArchiveResolver::clock(XtreamCreds line, QString *errorText)
{
    const QString key = lineKey(line);
    if (auto it = m_clocks.constFind(key); it != m_clocks.cend())
        co_return *it;
    QPointer<ArchiveResolver> self(this);
    XtreamClient client(line);
    const auto login = co_await client.login();
    if (!self)
        co_return std::nullopt;
    if (!login) {
        if (errorText)
            *errorText = login.errorDescription();
        co_return std::nullopt;
    }
    const PanelClock clock = PanelClock::fromLogin(login.value(), QDateTime::currentDateTimeUtc());
    m_clocks.insert(key, clock);
    co_return clock;
}

QCoro::Task<bool> ArchiveResolver::probe(QUrl url, bool playlist)
{
    // The wait can resume inside the probe's own signal, where a plain delete would destroy the
    // sender; deleteLater() puts that off to the event loop.
    std::unique_ptr<ArchiveProbe, void (*)(ArchiveProbe *)> p(
        new ArchiveProbe(m_network, url, playlist, m_probeTimeoutMs), [](ArchiveProbe *o) { o->deleteLater(); });
    // `decided` comes only once, so waiting for it after the decision would never end.
    if (!p->isDecided())
        co_await qCoro(p.get(), &ArchiveProbe::decided);
    co_return p->result();
}

QCoro::Task<ArchiveResolver::Outcome> ArchiveResolver::resolve(XtreamCreds line, ArchiveProgramme programme,
                                                               QString extension)
{
    using ArchiveAddresses::Form;
    QPointer<ArchiveResolver> self(this);
    QString clockError;
    const std::optional<PanelClock> panelClock = co_await clock(line, &clockError);
    if (!self)
        co_return Outcome{};
    if (!panelClock)
        co_return Outcome{std::nullopt, clockError.isEmpty() ? unavailableText() : clockError};

    auto build = [&](Form form) {
        return ArchiveAddresses::address(form, line, *panelClock, programme, extension);
    };
    // A remembered form that yields no address for this programme falls through to the probes.
    if (const auto known = rememberedForm(line)) {
        if (const auto url = build(*known))
            co_return Outcome{url, {}};
    }
    const bool playlist = extension == u"m3u8";
    for (const Form form : {Form::Path, Form::Query}) {
        const auto url = build(form);
        if (!url)
            continue;
        // For "m3u8" the Path form must answer with a playlist, while Query passes with anything
        // that does not look like a message; for other extensions both are held to the looser
        // test.
        const bool media = co_await probe(*url, playlist && form == Form::Path);
        if (!self)
            co_return Outcome{};
        if (media) {
            remember(line, form);
            co_return Outcome{url, {}};
        }
        qCInfo(lcArchive) << "archive form" << ArchiveAddresses::formName(form) << "brought no media";
    }
    co_return Outcome{std::nullopt, unavailableText()};
}
