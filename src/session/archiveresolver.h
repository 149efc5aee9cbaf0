#pragma once

#include "xtream/archiveaddresses.h"
#include "xtream/panelclock.h"
#include "xtream/xtreamcreds.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class SettingsStore;

/// Finds a playable archive address for a programme. The panel's clock comes from its login
/// answer (once per line and run). Of the two address forms the path form is tried first and
/// the query form when the panel answers the first with an HTTP error or no media; the form
/// that worked is remembered per line and used straight away from then on.
class ArchiveResolver : public QObject
{
    Q_OBJECT
public:
    /// Longest wait for a panel's first bytes of an archive address.
    static constexpr int kDefaultProbeTimeoutMs = 8000;

    static QString unavailableText() { return QStringLiteral("Diese Sendung ist im Archiv nicht abrufbar."); }

    /// `network` is the app's shared session; without one the resolver makes its own.
    explicit ArchiveResolver(SettingsStore &settings, QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~ArchiveResolver() override;

    /// A playable address, or the German reason there is none.
    struct Outcome
    {
        std::optional<QUrl> url;
        QString errorText;
    };

    /// `extension` is the line's stream container ("m3u8" or "ts") for the path form; by default
    /// the one live addresses use.
    QCoro::Task<Outcome> resolve(XtreamCreds line, ArchiveProgramme programme,
                                 QString extension = QStringLiteral("m3u8"));
    /// The panel's clock; asks the panel on first use per line. Absent when the login failed
    /// (`errorText` then says why).
    QCoro::Task<std::optional<PanelClock>> clock(XtreamCreds line, QString *errorText = nullptr);

    /// The form that worked last time on this line, if any.
    std::optional<ArchiveAddresses::Form> rememberedForm(const XtreamCreds &line) const;
    void setProbeTimeoutMs(int ms) { m_probeTimeoutMs = ms; }
    /// Sets a line's clock without asking its panel (a caller that already holds the login).
    void setClock(const XtreamCreds &line, const PanelClock &clock);

private:
    QCoro::Task<bool> probe(QUrl url, bool playlist);
    void remember(const XtreamCreds &line, ArchiveAddresses::Form form);

    SettingsStore &m_settings;
    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, PanelClock> m_clocks;
    int m_probeTimeoutMs = kDefaultProbeTimeoutMs;
};
