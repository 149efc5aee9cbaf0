#include "zapmodel.h"

#include "channellistmodel.h"
#include "guide/epgschedule.h"
#include "guide/xmltvepg.h"
#include "session/appstate.h"

ZapModel::ZapModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_eingabeTimer.setSingleShot(true);
    m_eingabeTimer.setInterval(kEingabeMs);
    connect(&m_eingabeTimer, &QTimer::timeout, this, &ZapModel::eingabeAbschliessen);
}

void ZapModel::setListe(ChannelListModel *liste)
{
    if (m_liste == liste)
        return;
    if (m_liste)
        disconnect(m_liste, nullptr, this, nullptr);
    m_liste = liste;
    if (liste) {
        // A reload or a changed filter while the player is open: the groups follow.
        connect(liste, &ChannelListModel::layoutRecomputed, this, &ZapModel::uebernimmListe);
        connect(liste, &ChannelListModel::sourcesChanged, this, &ZapModel::uebernimmListe);
    }
    uebernimmListe();
    emit listeChanged();
}

void ZapModel::uebernimmListe()
{
    if (!m_liste)
        return;
    QList<Eintrag> eintraege;
    for (const ChannelListModel::ShownRow &row : m_liste->shownRows()) {
        if (!row.needsPin)
            eintraege.append({row.stream, row.section});
    }
    setEintraege(eintraege);
}

void ZapModel::setEintraege(const QList<Eintrag> &eintraege)
{
    const std::optional<qint64> aktuell = m_aktuell ? std::optional(m_eintraege.at(*m_aktuell).stream.stream_id)
                                                    : m_aktuelleIdOhneEintrag;
    const QString alteGruppe = m_aktuell ? m_eintraege.at(*m_aktuell).gruppe : QString();
    m_eintraege = eintraege;
    m_aktuell.reset();
    if (aktuell) {
        // The same channel may now sit elsewhere; its old group is preferred.
        for (qsizetype i = 0; i < m_eintraege.size(); ++i) {
            if (m_eintraege.at(i).stream.stream_id != *aktuell)
                continue;
            if (!m_aktuell || m_eintraege.at(i).gruppe == alteGruppe)
                m_aktuell = i;
        }
        m_aktuelleIdOhneEintrag = m_aktuell ? std::nullopt : aktuell;
    }
    gruppeNeuBilden();
    emit aktuellChanged();
}

qint64 ZapModel::aktuelleId() const
{
    if (m_aktuell)
        return m_eintraege.at(*m_aktuell).stream.stream_id;
    return m_aktuelleIdOhneEintrag.value_or(0);
}

int ZapModel::aktuelleZeile() const
{
    return m_aktuell ? int(m_gruppe.indexOf(*m_aktuell)) : -1;
}

QString ZapModel::gruppe() const
{
    return m_aktuell ? ChannelListModel::sectionTitle(m_eintraege.at(*m_aktuell).gruppe) : QString();
}

qsizetype ZapModel::indexVon(qint64 streamId) const
{
    for (qsizetype i = 0; i < m_eintraege.size(); ++i) {
        if (m_eintraege.at(i).stream.stream_id == streamId)
            return i;
    }
    return -1;
}

void ZapModel::gruppeNeuBilden()
{
    beginResetModel();
    m_gruppe.clear();
    if (m_aktuell) {
        const QString &g = m_eintraege.at(*m_aktuell).gruppe;
        for (qsizetype i = 0; i < m_eintraege.size(); ++i) {
            if (m_eintraege.at(i).gruppe == g)
                m_gruppe.append(i);
        }
    }
    endResetModel();
}

void ZapModel::setzeAktuell(qint64 streamId)
{
    const qsizetype i = indexVon(streamId);
    m_aktuell = i >= 0 ? std::optional(i) : std::nullopt;
    m_aktuelleIdOhneEintrag = i >= 0 ? std::nullopt : std::optional(streamId);
    m_vorheriger.reset();
    eingabeVerwerfen();
    gruppeNeuBilden();
    emit aktuellChanged();
}

void ZapModel::wechsle(qsizetype index)
{
    if (index < 0 || index >= m_eintraege.size())
        return;
    const Eintrag ziel = m_eintraege.at(index);
    const qint64 vorher = aktuelleId();
    if (vorher == ziel.stream.stream_id && m_aktuell)
        return;
    const bool andereGruppe = !m_aktuell || m_eintraege.at(*m_aktuell).gruppe != ziel.gruppe;
    if (vorher > 0)
        m_vorheriger = vorher;
    m_aktuell = index;
    m_aktuelleIdOhneEintrag.reset();
    if (andereGruppe) {
        gruppeNeuBilden();
    } else if (!m_gruppe.isEmpty()) {
        emit dataChanged(this->index(0), this->index(int(m_gruppe.size()) - 1), {AktuellRole});
    }
    emit aktuellChanged();
    const QUrl adresse = m_adresse ? m_adresse(ziel.stream)
                                   : (m_liste && m_liste->appState() ? m_liste->appState()->liveAddress(ziel.stream)
                                                                     : QUrl());
    emit umschalten(ziel.stream.name, adresse, ziel.stream.stream_id, vorschau(ziel.stream));
}

void ZapModel::nachbar(int schritt)
{
    if (m_gruppe.isEmpty() || schritt == 0)
        return;
    eingabeVerwerfen();
    const qsizetype n = m_gruppe.size();
    const qsizetype hier = m_aktuell ? m_gruppe.indexOf(*m_aktuell) : -1;
    qsizetype ziel = hier < 0 ? 0 : ((hier + schritt) % n + n) % n;
    wechsle(m_gruppe.at(ziel));
}

void ZapModel::zurueck()
{
    eingabeVerwerfen();
    if (!m_vorheriger)
        return;
    const qsizetype i = indexVon(*m_vorheriger);
    if (i < 0) {
        // The channel before is no longer in the list (hidden, filtered, locked).
        m_vorheriger.reset();
        emit aktuellChanged();
        return;
    }
    wechsle(i);
}

void ZapModel::waehle(int row)
{
    if (row < 0 || row >= m_gruppe.size())
        return;
    eingabeVerwerfen();
    wechsle(m_gruppe.at(row));
}

ZapModel::EingabeErgebnis ZapModel::pruefeEingabe(const QString &ziffern, const QList<std::optional<qint64>> &nummern)
{
    bool ok = false;
    const qint64 wert = ziffern.toLongLong(&ok);
    // "0", "007": numbers are shown and typed without leading zeros.
    if (ziffern.isEmpty() || !ok || wert <= 0 || ziffern.startsWith(u'0'))
        return {};
    qsizetype treffer = -1;
    bool laenger = false;
    for (qsizetype i = 0; i < nummern.size(); ++i) {
        if (!nummern.at(i) || *nummern.at(i) <= 0)
            continue;
        const QString text = QString::number(*nummern.at(i));
        if (text == ziffern) {
            if (treffer < 0)
                treffer = i;
        } else if (text.startsWith(ziffern)) {
            laenger = true;
        }
    }
    if (laenger)
        return {Eingabe::Warten, treffer};
    if (treffer >= 0)
        return {Eingabe::Sofort, treffer};
    return {};
}

namespace {
QList<std::optional<qint64>> nummernVon(const QList<ZapModel::Eintrag> &eintraege)
{
    QList<std::optional<qint64>> out;
    out.reserve(eintraege.size());
    for (const auto &e : eintraege)
        out.append(e.stream.num);
    return out;
}
} // namespace

void ZapModel::ziffer(int ziffer)
{
    if (ziffer < 0 || ziffer > 9)
        return;
    const QString neu = m_eingabe + QString::number(ziffer);
    const EingabeErgebnis e = pruefeEingabe(neu, nummernVon(m_eintraege));
    switch (e.art) {
    case Eingabe::Sofort:
        eingabeVerwerfen();
        wechsle(e.index);
        return;
    case Eingabe::Warten:
        m_eingabe = neu;
        emit eingabeChanged();
        m_eingabeTimer.start();
        return;
    case Eingabe::Ungueltig:
        // A digit that leads nowhere ends the entry; the number shown so far
        // stays until the wait has passed, so the user sees what was typed.
        m_eingabe = neu;
        emit eingabeChanged();
        m_eingabeTimer.start();
        return;
    }
}

void ZapModel::eingabeAbschliessen()
{
    m_eingabeTimer.stop();
    if (m_eingabe.isEmpty())
        return;
    const EingabeErgebnis e = pruefeEingabe(m_eingabe, nummernVon(m_eintraege));
    m_eingabe.clear();
    emit eingabeChanged();
    if (e.index >= 0)
        wechsle(e.index);
}

void ZapModel::eingabeVerwerfen()
{
    m_eingabeTimer.stop();
    if (m_eingabe.isEmpty())
        return;
    m_eingabe.clear();
    emit eingabeChanged();
}

ZapModel::JetztDanach ZapModel::jetztDanach(const LiveStream &stream) const
{
    XmltvEpg *epg = m_liste ? m_liste->epg() : nullptr;
    if (!epg || !epg->isReady())
        return {};
    const EpgSchedule schedule
        = epg->schedule(stream.epg_channel_id.value_or(QString()), stream.name).shifted(stream.guide_shift_minutes);
    const qint64 nowMs = m_clock().toMSecsSinceEpoch();
    JetztDanach out;
    const auto zeile = [&](qsizetype i) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(schedule.entry(i).startMs).toLocalTime();
        return start.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + schedule.title(i);
    };
    std::optional<qsizetype> jetzt;
    for (qsizetype i = 0; i < schedule.size() && !jetzt; ++i) {
        if (schedule.entry(i).startMs <= nowMs && nowMs < schedule.entry(i).stopMs)
            jetzt = i;
    }
    const qint64 nach = jetzt ? schedule.entry(*jetzt).startMs : nowMs;
    for (qsizetype i = 0; i < schedule.size(); ++i) {
        if (schedule.entry(i).startMs > nach) {
            out.danach = zeile(i);
            break;
        }
    }
    if (jetzt)
        out.jetzt = zeile(*jetzt);
    return out;
}

QVariantList ZapModel::vorschau(const LiveStream &stream) const
{
    XmltvEpg *epg = m_liste ? m_liste->epg() : nullptr;
    if (!epg || !epg->isReady())
        return {};
    const EpgSchedule schedule
        = epg->schedule(stream.epg_channel_id.value_or(QString()), stream.name).shifted(stream.guide_shift_minutes);
    const qint64 nowMs = m_clock().toMSecsSinceEpoch();
    QVariantList out;
    for (qsizetype i = 0; i < schedule.size() && out.size() < 2; ++i) {
        const auto &e = schedule.entry(i);
        if (e.stopMs <= nowMs)
            continue;
        out.append(QVariantMap{{QStringLiteral("title"), schedule.title(i)},
                               {QStringLiteral("start"), e.startMs / 1000},
                               {QStringLiteral("stop"), e.stopMs / 1000}});
    }
    return out;
}

int ZapModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_gruppe.size());
}

QVariant ZapModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype i = m_gruppe.at(index.row());
    const LiveStream &s = m_eintraege.at(i).stream;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return s.name;
    case StreamIdRole: return s.stream_id;
    case LogoRole: return s.streamIconText();
    case NummerRole: return s.num ? QString::number(*s.num) : QString();
    case JetztRole: return jetztDanach(s).jetzt;
    case DanachRole: return jetztDanach(s).danach;
    case AktuellRole: return m_aktuell == i;
    case StreamRole: return QVariant::fromValue(s);
    default: return {};
    }
}

QHash<int, QByteArray> ZapModel::roleNames() const
{
    return {
        {StreamIdRole, "streamId"}, {NameRole, "name"},       {LogoRole, "logo"},         {NummerRole, "nummer"},
        {JetztRole, "jetzt"},       {DanachRole, "danach"},   {AktuellRole, "aktuell"},   {StreamRole, "stream"},
    };
}
