#pragma once

#include "xtream/livestream.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "xmltvepg.h"

/// The guide grid's rows (one per channel, in the given order) and their geometry:
/// a window of `windowHours` from `start`, hour marks, and a block per programme.
class EpgGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(XmltvEpg *epg READ epg WRITE setEpg NOTIFY epgChanged)
    /// Channels as `LiveStream` values or maps with streamId, num, name, epgChannelId.
    Q_PROPERTY(QVariantList streams READ streamsVariant WRITE setStreamsVariant NOTIFY streamsChanged)
    /// Guide address for "Jetzt laden"; empty: the button does nothing.
    Q_PROPERTY(QString epgSource READ epgSource WRITE setEpgSource NOTIFY epgSourceChanged)
    /// Left edge of the time axis.
    Q_PROPERTY(QDateTime start READ start WRITE setStart NOTIFY startChanged)
    /// [{x, text}] for every hour from `start` to the window's end, both included.
    Q_PROPERTY(QVariantList hourMarks READ hourMarks NOTIFY startChanged)
    Q_PROPERTY(double pxPerMinute READ pxPerMinute CONSTANT)
    Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)
    Q_PROPERTY(double nameWidth READ nameWidth CONSTANT)
    Q_PROPERTY(int windowHours READ windowHours CONSTANT)
    Q_PROPERTY(double timelineWidth READ timelineWidth CONSTANT)

public:
    enum Role {
        StreamIdRole = Qt::UserRole + 1,
        NameRole,
        NumberTextRole,
        BlocksRole,
    };
    Q_ENUM(Role)

    /// Where one programme is drawn inside the timeline.
    struct Block
    {
        double left = 0;
        double width = 0;
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QString title;
        QString timeText; ///< "HH:mm–HH:mm" in local time
        bool past = false;     ///< ended before now
        bool archived = false; ///< past, and the channel's archive still holds it: it can play
    };

    static constexpr double kPxPerMinute = 3.2;
    static constexpr double kRowHeight = 62;
    static constexpr double kNameWidth = 132;
    static constexpr int kWindowHours = 6;
    static constexpr double kMinBlockWidth = 24;

    explicit EpgGridModel(QObject *parent = nullptr);

    XmltvEpg *epg() const { return m_epg; }
    void setEpg(XmltvEpg *epg);
    QList<LiveStream> streams() const { return m_streams; }
    void setStreams(const QList<LiveStream> &streams);
    QVariantList streamsVariant() const;
    void setStreamsVariant(const QVariantList &streams);
    QString epgSource() const { return m_epgSource; }
    void setEpgSource(const QString &source);
    QDateTime start() const { return m_start; }
    void setStart(const QDateTime &start);
    QVariantList hourMarks() const;

    double pxPerMinute() const { return kPxPerMinute; }
    double rowHeight() const { return kRowHeight; }
    double nameWidth() const { return kNameWidth; }
    int windowHours() const { return kWindowHours; }
    static constexpr double timelineWidth() { return kPxPerMinute * kWindowHours * 60; }

    /// `t` with minutes and seconds set to zero in the local time zone; `t` itself
    /// when that local time does not exist.
    static QDateTime roundToHour(const QDateTime &t);
    /// Horizontal position of `ms` on an axis starting at `windowStartMs`.
    static double x(qint64 ms, qint64 windowStartMs);
    /// The block of a programme, or nothing when it lies outside the window.
    static std::optional<Block> blockFor(qint64 startMs, qint64 stopMs, qint64 windowStartMs);

    /// The blocks of row `row`, in guide order.
    QList<Block> blocks(int row) const;

    /// Moves the axis to the current full hour ("Jetzt").
    Q_INVOKABLE void goToNow();
    /// Moves the axis by whole hours: back into the archive, or ahead.
    Q_INVOKABLE void shiftHours(int hours);
    /// The channel of row `row` as a `LiveStream`, for playing one of its programmes.
    Q_INVOKABLE QVariant streamAt(int row) const;
    /// The clock; tests pin it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); refreshBlocks(); }
    /// Starts loading the guide from `epgSource` ("Jetzt laden").
    Q_INVOKABLE void loadGuide();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void epgChanged();
    void streamsChanged();
    void epgSourceChanged();
    void startChanged();

private:
    void refreshBlocks();

    QPointer<XmltvEpg> m_epg;
    QList<LiveStream> m_streams;
    QString m_epgSource;
    QDateTime m_start;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};
