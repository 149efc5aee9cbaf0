#pragma once

#include "guide/erinnerung.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class NotificationCenter;
class SettingsStore;

/// Programme reminders: schedules a notification some minutes before a
/// programme starts and keeps the planned reminders under "erinnerungen.v1".
class ErinnerungenStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ErinnerungenStore is created by the app")
    /// Planned reminders, by start ascending.
    Q_PROPERTY(QList<Erinnerung> geplant READ geplant NOTIFY geplantChanged)

public:
    static QString speicherKey() { return QStringLiteral("erinnerungen.v1"); }
    /// Where a stored list that cannot be read is kept, so that the next
    /// write does not overwrite it.
    static QString unlesbarKey() { return QStringLiteral("erinnerungen.v1.unlesbar"); }
    /// The notification's button that opens the channel.
    static QString jetztAnsehenAktion() { return QStringLiteral("jetzt-ansehen"); }

    /// Loads the stored reminders and drops those whose programme began more
    /// than a minute ago. A list that cannot be read is moved to unlesbarKey()
    /// with a warning, and the store starts empty.
    ErinnerungenStore(SettingsStore *settings, NotificationCenter *center, QObject *parent = nullptr);

    QList<Erinnerung> geplant() const { return m_geplant; }

    /// Schedules a reminder `vorlaufMinuten` before `start`; true when the
    /// notification is scheduled and the reminder recorded. A reminder for
    /// the same channel and start replaces the earlier one.
    QCoro::Task<bool> plane(QString titel, QString sender, QDateTime start, int vorlaufMinuten);
    /// plane() for QML: the answer arrives as planeBeendet().
    Q_INVOKABLE void planeAnfragen(const QString &titel, const QString &sender, const QDateTime &start, int vorlaufMinuten);
    /// Cancels the pending notification and forgets the reminder.
    Q_INVOKABLE void abbrechen(const QString &id);
    Q_INVOKABLE bool istGeplant(const QString &sender, const QDateTime &start) const;

signals:
    void geplantChanged();
    /// Answer to planeAnfragen(): `id` is the reminder key.
    void planeBeendet(const QString &id, bool geplant);
    /// The user chose "Jetzt ansehen" on a reminder for channel `sender`.
    void jetztAnsehen(const QString &sender);

private:
    void laden();
    void unlesbarAufheben(const QByteArray &data);
    void sichern();
    void aufraeumen();

    SettingsStore *m_settings;
    NotificationCenter *m_center;
    QList<Erinnerung> m_geplant;
};
