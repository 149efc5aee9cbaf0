#pragma once

#include "offline/downloadsstore.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

/// The rows and storage figures of the Downloads screen: one row per entry
/// of the store with the texts it shows, and the storage block's figures,
/// which are read again only when the screen asks or the number of entries
/// changes.
class DownloadsListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DownloadsStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

    /// The storage block; false until the figures were read once.
    Q_PROPERTY(bool hatSpeicher READ hatSpeicher NOTIFY speicherChanged)
    /// Less than 3,000,000,000 bytes free.
    Q_PROPERTY(bool speicherWenig READ speicherWenig NOTIFY speicherChanged)
    /// Used share of the volume, 0…1 (full when the total is unknown).
    Q_PROPERTY(double belegtAnteil READ belegtAnteil NOTIFY speicherChanged)
    /// Free and total as byte-count texts, "12,5 GB von 64 GB".
    Q_PROPERTY(QString freiText READ freiText NOTIFY speicherChanged)
    /// Used and total bytes as plain numbers, "51500000000 von 64000000000".
    Q_PROPERTY(QString belegtText READ belegtText NOTIFY speicherChanged)
    /// Bytes in the downloads folder as a text; empty when there are none.
    Q_PROPERTY(QString downloadsBelegtText READ downloadsBelegtText NOTIFY speicherChanged)

public:
    /// Free bytes below this make storage count as low.
    static constexpr qint64 kWenigSpeicher = 3'000'000'000;

    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        TitleRole,
        FileExistsRole,
        ErrorTextRole,
        /// Shown under the title when no error is: the file's size, or the transfer's progress.
        SizeTextRole,
        /// 0…1, the bar of a running transfer.
        ProgressRole,
        LocalUrlRole,
    };
    Q_ENUM(Role)

    explicit DownloadsListModel(QObject *parent = nullptr);

    DownloadsStore *store() const { return m_store; }
    void setStore(DownloadsStore *store);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Size or progress text of a running entry: received bytes, with " von "
    /// and the total when it is known; HLS progress as a percentage.
    static QString groessenText(const DownloadEntry &entry);

    bool hatSpeicher() const { return m_speicher.has_value(); }
    bool speicherWenig() const;
    double belegtAnteil() const;
    QString freiText() const;
    QString belegtText() const;
    QString downloadsBelegtText() const;

    /// Reads the storage figures again.
    Q_INVOKABLE void refreshSpeicher();
    /// Deletes the entry of `row` and reads the figures again.
    Q_INVOKABLE void removeRow(int row);
    Q_INVOKABLE void removeFailed();
    Q_INVOKABLE void retry(int row);

signals:
    void storeChanged();
    void countChanged();
    void speicherChanged();

private:
    struct Row {
        QString id;
        QString title;
        bool fileExists = false;
        QString errorText;
        QString sizeText;
        double progress = 0;
        QUrl localUrl;
        bool operator==(const Row &) const = default;
    };
    Row rowFor(const DownloadEntry &entry) const;
    void sync();

    QPointer<DownloadsStore> m_store;
    QList<Row> m_rows;
    std::optional<SpeicherInfo> m_speicher;
};
