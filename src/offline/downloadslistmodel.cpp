/*
 * Turns the store's entries into rows for a QML list and keeps the last storage figures read
 * beside them. The store's itemsChanged signal drives sync, which builds fresh rows, compares them
 * with the shown ones and announces the smallest change that fits. User actions travel the other
 * way: a row number is turned into an entry id and handed to the store, whose signal then brings
 * the result back. So the rows change only in setStore and sync, never in the actions themselves.
 */
#include "downloadslistmodel.h"

#include "offline/bytecount.h"

#include <QFileInfo>

#include <algorithm>

DownloadsListModel::DownloadsListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void DownloadsListModel::setStore(DownloadsStore *store)
{
    if (m_store == store)
        return;
    // Without this the model would go on syncing on signals of a store it no longer shows.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &DownloadsStore::itemsChanged, this, &DownloadsListModel::sync);
    // Rows of two different stores have nothing in common, so the view is told to start over
    // instead of being given single changes.
    beginResetModel();
    m_rows.clear();
    if (m_store) {
        for (const DownloadEntry &e : m_store->entries())
            m_rows.append(rowFor(e));
    }
    endResetModel();
    emit storeChanged();
    emit countChanged();
    refreshSpeicher();
}

QString DownloadsListModel::groessenText(const DownloadEntry &entry)
{
    if (entry.isHls()) {
        const qint64 total = entry.bytesTotal.value_or(0);
        // Integer division rounds down: 437 of 1000 gives 43, and 100 appears only once the whole
        // is reached.
        const int percent = total < 1 ? 0 : int(std::min<qint64>(100, entry.bytesReceived * 100 / total));
        return QStringLiteral("%1 %").arg(percent);
    }
    if (!entry.bytesTotal || *entry.bytesTotal < 1)
        return byteCountText(entry.bytesReceived);
    return byteCountText(entry.bytesReceived) + QStringLiteral(" von ") + byteCountText(*entry.bytesTotal);
}

// Needs a store, as the path is built from its folder. Callers either check for one or run on its
// signal.
DownloadsListModel::Row DownloadsListModel::rowFor(const DownloadEntry &e) const
{
    Row row;
    row.id = e.idText();
    row.title = e.title;
    const QFileInfo file(m_store->downloadsDirectory() + QLatin1Char('/') + e.fileName);
    row.fileExists = file.isFile();
    row.localUrl = QUrl::fromLocalFile(file.absoluteFilePath());
    row.errorText = e.errorText.value_or(QString());
    const qint64 total = e.bytesTotal.value_or(0);
    row.progress = total < 1 ? 0.0 : std::min(1.0, double(e.bytesReceived) / double(total));
    // A file under the final name shows its real size on disk. Until then the data lies under the
    // partial name, so the text comes from the entry's counters.
    row.sizeText = row.fileExists ? byteCountText(std::max<qint64>(0, file.size())) : groessenText(e);
    return row;
}

// Compares ids first and contents second, so a progress tick only updates the rows that differ,
// while a changed set of ids also announces a new count.
void DownloadsListModel::sync()
{
    QList<Row> next;
    for (const DownloadEntry &e : m_store->entries())
        next.append(rowFor(e));
    auto ids = [](const QList<Row> &rows) {
        QStringList list;
        for (const Row &r : rows)
            list.append(r.id);
        return list;
    };
    const QStringList before = ids(m_rows), after = ids(next);
    const int oldCount = int(m_rows.size());
    if (before == after) {
        bool changed = false;
        for (int i = 0; i < next.size(); ++i) {
            if (!(m_rows.at(i) == next.at(i))) {
                m_rows[i] = next.at(i);
                emit dataChanged(index(i), index(i));
                changed = true;
            }
        }
        // A growing or finished file changes what the downloads occupy.
        if (changed)
            refreshSpeicher();
        return;
    }
    // Single additions and removals keep the other rows (and their swipe state).
    if (after.size() == before.size() + 1 && after.mid(0, before.size()) == before) {
        beginInsertRows({}, oldCount, oldCount);
        m_rows.append(next.last());
        endInsertRows();
    } else if (after.size() + 1 == before.size()) {
        // Finds the first place where the lists differ. With a, b, c before and a, c after it
        // stops at 1, and the rest behind it, c, matches, so row 1 went. If the last row went,
        // both rests are empty and match too.
        int gone = 0;
        while (gone < after.size() && before.at(gone) == after.at(gone))
            ++gone;
        if (before.mid(gone + 1) == after.mid(gone)) {
            beginRemoveRows({}, gone, gone);
            m_rows.removeAt(gone);
            endRemoveRows();
        }
    }
    // Still different here means a change that is neither one appended nor one removed row, such
    // as a new order.
    if (ids(m_rows) != after) {
        beginResetModel();
        m_rows = next;
        endResetModel();
    } else {
        // The remaining rows may have changed contents in the same step as the insertion or
        // removal.
        for (int i = 0; i < next.size(); ++i) {
            if (!(m_rows.at(i) == next.at(i))) {
                m_rows[i] = next.at(i);
                emit dataChanged(index(i), index(i));
            }
        }
    }
    emit countChanged();
    refreshSpeicher();
}

int DownloadsListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadsListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case EntryIdRole:
        return row.id;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case FileExistsRole:
        return row.fileExists;
    case ErrorTextRole:
        return row.errorText;
    case SizeTextRole:
        return row.sizeText;
    case ProgressRole:
        return row.progress;
    case LocalUrlRole:
        return row.localUrl;
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadsListModel::roleNames() const
{
    return {
        {EntryIdRole, "entryId"},       {TitleRole, "title"},       {FileExistsRole, "fileExists"},
        {ErrorTextRole, "errorText"},   {SizeTextRole, "sizeText"}, {ProgressRole, "progress"},
        {LocalUrlRole, "localUrl"},
    };
}

bool DownloadsListModel::speicherWenig() const
{
    return m_speicher && m_speicher->frei < kWenigSpeicher;
}

double DownloadsListModel::belegtAnteil() const
{
    if (!m_speicher || m_speicher->gesamt < 1)
        return 1.0;
    // With 16 GB free of 64 GB the free share is 0.25 and the used share 0.75.
    const double freeShare = std::clamp(double(m_speicher->frei) / double(m_speicher->gesamt), 0.0, 1.0);
    return 1.0 - freeShare;
}

QString DownloadsListModel::freiText() const
{
    if (!m_speicher)
        return {};
    return byteCountText(m_speicher->frei) + QStringLiteral(" von ") + byteCountText(m_speicher->gesamt);
}

QString DownloadsListModel::belegtText() const
{
    if (!m_speicher)
        return {};
    return QStringLiteral("%1 von %2").arg(byteCountText(m_speicher->gesamt - m_speicher->frei),
                                           byteCountText(m_speicher->gesamt));
}

QString DownloadsListModel::downloadsBelegtText() const
{
    if (!m_speicher || m_speicher->downloadsBelegt < 1)
        return {};
    return byteCountText(m_speicher->downloadsBelegt);
}

void DownloadsListModel::refreshSpeicher()
{
    // Without a store the old figures are dropped, and the signal is sent only if there were some.
    if (!m_store) {
        if (m_speicher) {
            m_speicher.reset();
            emit speicherChanged();
        }
        return;
    }
    m_speicher = m_store->speicherInfo();
    emit speicherChanged();
}

void DownloadsListModel::removeRow(int row)
{
    if (!m_store || row < 0 || row >= m_rows.size())
        return;
    // The id is passed by reference out of m_rows, which sync changes while this call runs. The
    // store must therefore be done with it before it signals.
    m_store->remove(m_rows.at(row).id);
    refreshSpeicher();
}

void DownloadsListModel::removeFailed()
{
    if (!m_store)
        return;
    // The store removes and signals entry by entry, so sync sees single removals.
    m_store->removeFailed();
    refreshSpeicher();
}

void DownloadsListModel::retry(int row)
{
    if (m_store && row >= 0 && row < m_rows.size())
        m_store->retry(m_rows.at(row).id);
}
