#pragma once

#include "live/channellistmodel.h"
#include "xtream/livestream.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>


/// Zapping in the live player: the playing channel's group in the list's
/// order (the mini-guide's rows, with now/next), the neighbour up and down,
/// channel numbers typed digit by digit and the toggle to the channel before.
/// It decides where to go; the player does the switching when `umschalten` fires.
class ZapModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    /// The channel list whose rows (and their groups) the zapping follows;
    /// channels behind the PIN are left out, so zapping never bypasses it.
    Q_PROPERTY(ChannelListModel *liste READ liste WRITE setListe NOTIFY listeChanged)
    Q_PROPERTY(qint64 aktuelleId READ aktuelleId NOTIFY aktuellChanged)
    /// Row of the playing channel in this model (its group), -1 when it is not in it.
    Q_PROPERTY(int aktuelleZeile READ aktuelleZeile NOTIFY aktuellChanged)
    Q_PROPERTY(QString gruppe READ gruppe NOTIFY aktuellChanged)
    /// The digits typed so far; empty when no number is being entered.
    Q_PROPERTY(QString eingabe READ eingabe NOTIFY eingabeChanged)
    Q_PROPERTY(bool hatVorherigen READ hatVorherigen NOTIFY aktuellChanged)
    /// The playing channel's logo address; empty when it has none.
    Q_PROPERTY(QString aktuellesLogo READ aktuellesLogo NOTIFY aktuellChanged)
    /// How long a number that a further digit could extend waits (the tour holds it longer).
    Q_PROPERTY(int eingabeMs READ eingabeMs WRITE setEingabeMs NOTIFY eingabeChanged)

public:
    enum Role {
        StreamIdRole = Qt::UserRole + 1,
        NameRole,
        LogoRole,
        NummerRole,
        JetztRole,
        DanachRole,
        AktuellRole,
        StreamRole,
    };
    Q_ENUM(Role)

    /// One channel of the list with the group (section) it is shown in.
    struct Eintrag
    {
        LiveStream stream;
        QString gruppe;
    };

    /// What the digits typed so far call for.
    enum class Eingabe {
        Sofort,    ///< exactly one channel can be meant: switch now
        Warten,    ///< a channel matches, but a longer number could follow
        Ungueltig, ///< no channel number starts with these digits
    };
    struct EingabeErgebnis
    {
        Eingabe art = Eingabe::Ungueltig;
        /// Index into the numbers of the channel meant (for Sofort, and for
        /// Warten when the digits already name one).
        qsizetype index = -1;
        bool operator==(const EingabeErgebnis &) const = default;
    };

    /// How long a number that a further digit could extend waits.
    static constexpr int kEingabeMs = 1500;

    explicit ZapModel(QObject *parent = nullptr);

    ChannelListModel *liste() const { return m_liste; }
    void setListe(ChannelListModel *liste);
    /// The channels in list order with their groups (tests, or a list without model).
    void setEintraege(const QList<Eintrag> &eintraege);
    /// How a channel's address is made (the default asks the list's session).
    void setAdressquelle(std::function<QUrl(const LiveStream &)> quelle) { m_adresse = std::move(quelle); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    qint64 aktuelleId() const;
    int aktuelleZeile() const;
    QString gruppe() const;
    QString eingabe() const { return m_eingabe; }
    int eingabeMs() const { return m_eingabeTimer.interval(); }
    void setEingabeMs(int ms)
    {
        if (ms > 0 && ms != m_eingabeTimer.interval()) {
            m_eingabeTimer.setInterval(ms);
            emit eingabeChanged();
        }
    }
    bool hatVorherigen() const { return m_vorheriger.has_value(); }
    QString aktuellesLogo() const { return m_aktuell ? m_eintraege.at(*m_aktuell).stream.streamIconText() : QString(); }

    /// Marks the channel the player opened with; no switch is asked for.
    Q_INVOKABLE void setzeAktuell(qint64 streamId);
    /// The next (+1) or previous (-1) channel of the group, wrapping at its ends.
    Q_INVOKABLE void nachbar(int schritt);
    /// Back to the channel played before the last switch (and again forth).
    Q_INVOKABLE void zurueck();
    /// A digit typed: switches at once when the number can mean only one
    /// channel, else after kEingabeMs without a further digit.
    Q_INVOKABLE void ziffer(int ziffer);
    /// Ends the number entry now (Enter, or the wait has passed).
    Q_INVOKABLE void eingabeAbschliessen();
    Q_INVOKABLE void eingabeVerwerfen();
    /// Switches to row `row` of the group (the mini-guide).
    Q_INVOKABLE void waehle(int row);

    /// The rule behind number entry, on the channels' numbers (none for a
    /// channel without one).
    static EingabeErgebnis pruefeEingabe(const QString &ziffern, const QList<std::optional<qint64>> &nummern);
    /// Current and next programme of a channel from the guide, as
    /// {title, start, stop} maps (seconds since 1970), for the player to show
    /// before its own guide answer arrives.
    QVariantList vorschau(const LiveStream &stream) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void listeChanged();
    void aktuellChanged();
    void eingabeChanged();
    /// The player is to switch to this channel now.
    void umschalten(const QString &name, const QUrl &adresse, qint64 streamId, const QVariantList &vorschau);

private:
    void uebernimmListe();
    void wechsle(qsizetype index);
    void gruppeNeuBilden();
    qsizetype indexVon(qint64 streamId) const;
    struct JetztDanach
    {
        QString jetzt;
        QString danach;
    };
    JetztDanach jetztDanach(const LiveStream &stream) const;

    QPointer<ChannelListModel> m_liste;
    QList<Eintrag> m_eintraege;
    QList<qsizetype> m_gruppe; // into m_eintraege, in list order
    std::optional<qsizetype> m_aktuell;
    std::optional<qint64> m_aktuelleIdOhneEintrag;
    std::optional<qint64> m_vorheriger; // stream id
    QString m_eingabe;
    QTimer m_eingabeTimer;
    std::function<QUrl(const LiveStream &)> m_adresse;
    std::function<QDateTime()> m_clock;
};
