#include "erinnerungenstore.h"

#include "platform/logging.h"
#include "platform/notificationcenter.h"
#include "platform/settingsstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {
void sortByStart(QList<Erinnerung> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const Erinnerung &a, const Erinnerung &b) { return a.start < b.start; });
}
}

ErinnerungenStore::ErinnerungenStore(SettingsStore *settings, NotificationCenter *center, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_center(center)
{
    if (m_center) {
        connect(m_center, &NotificationCenter::actionInvoked, this, [this](const QString &id, const QString &key) {
            const qsizetype bar = id.lastIndexOf(u'|');
            if (key == jetztAnsehenAktion() && bar > 0)
                emit jetztAnsehen(id.left(bar));
        });
    }
    laden();
    aufraeumen();
}

QCoro::Task<bool> ErinnerungenStore::plane(QString titel, QString sender, QDateTime start, int vorlaufMinuten)
{
    if (!m_center || !start.isValid())
        co_return false;
    QPointer<ErinnerungenStore> self(this);
    QPointer<NotificationCenter> center(m_center);
    const NotificationCenter::Authorization status = co_await center->authorizationStatus();
    if (!self || !center || status != NotificationCenter::Authorization::Authorized)
        co_return false;

    Erinnerung erinnerung{Erinnerung::makeId(sender, start), titel, sender, start, vorlaufMinuten};
    const QDateTime fire = start.addSecs(-qint64(vorlaufMinuten) * 60);
    if (fire <= center->now())
        co_return false;

    NotificationRequest request;
    request.identifier = erinnerung.id;
    request.title = QStringLiteral("Gleich: ") + titel;
    request.body = sender + QStringLiteral(" · ") + QLocale().toString(start.toLocalTime(), QStringLiteral("HH:mm"));
    request.triggerMinute = fire.toLocalTime();
    // Missed while the app was closed, it is still worth showing until the
    // programme begins.
    request.deliverBefore = start;
    request.actions = {jetztAnsehenAktion(), QStringLiteral("Jetzt ansehen")};
    if (!center->add(request))
        co_return false;

    m_geplant.removeIf([&](const Erinnerung &e) { return e.id == erinnerung.id; });
    m_geplant.append(erinnerung);
    sortByStart(m_geplant);
    sichern();
    emit geplantChanged();
    co_return true;
}

void ErinnerungenStore::planeAnfragen(const QString &titel, const QString &sender, const QDateTime &start, int vorlaufMinuten)
{
    const QString id = Erinnerung::makeId(sender, start);
    QPointer<ErinnerungenStore> self(this);
    plane(titel, sender, start, vorlaufMinuten).then([self, id](bool ok) {
        if (self)
            emit self->planeBeendet(id, ok);
    });
}

void ErinnerungenStore::abbrechen(const QString &id)
{
    if (m_center)
        m_center->removePending({id});
    const qsizetype removed = m_geplant.removeIf([&](const Erinnerung &e) { return e.id == id; });
    sichern();
    if (removed > 0)
        emit geplantChanged();
}

bool ErinnerungenStore::istGeplant(const QString &sender, const QDateTime &start) const
{
    const QString id = Erinnerung::makeId(sender, start);
    return std::any_of(m_geplant.cbegin(), m_geplant.cend(), [&](const Erinnerung &e) { return e.id == id; });
}

void ErinnerungenStore::laden()
{
    const auto data = m_settings ? m_settings->dataValue(speicherKey()) : std::nullopt;
    if (!data)
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        unlesbarAufheben(*data);
        return;
    }
    QList<Erinnerung> list;
    for (const QJsonValue &value : doc.array()) {
        // One bad record makes the whole list unreadable, as for any stored
        // value that does not decode: better empty than half right.
        const auto erinnerung = Erinnerung::fromJson(value);
        if (!erinnerung) {
            unlesbarAufheben(*data);
            return;
        }
        list.append(*erinnerung);
    }
    sortByStart(list);
    m_geplant = list;
}

void ErinnerungenStore::unlesbarAufheben(const QByteArray &data)
{
    qCWarning(lcGuide) << "the stored reminders cannot be read; kept under" << unlesbarKey() << "and starting empty";
    m_settings->setData(unlesbarKey(), data);
}

void ErinnerungenStore::sichern()
{
    if (!m_settings)
        return;
    QJsonArray array;
    for (const Erinnerung &e : std::as_const(m_geplant))
        array.append(e.toJson());
    m_settings->setData(speicherKey(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void ErinnerungenStore::aufraeumen()
{
    const QDateTime limit = (m_center ? m_center->now() : QDateTime::currentDateTime()).addSecs(-60);
    QList<Erinnerung> kept;
    for (const Erinnerung &e : std::as_const(m_geplant)) {
        if (e.start > limit)
            kept.append(e);
    }
    if (kept.size() == m_geplant.size())
        return;
    m_geplant = kept;
    sichern();
}
