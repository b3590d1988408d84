/*
 * Presents a window of the rows' serials, m_count of them starting at m_first, as a Qt table.
 * Cells keep no copy of the text: a shown row number is added to m_first and looked up at the
 * moment of the read. Sync slides and extends the window, Reset empties it, and the two lookups
 * translate between shown rows and message numbers.
 */
#include "CAudioListModel.h"

#include <algorithm>

CAudioListModel::CAudioListModel(const CAudioRows& rows, QObject* parent) : QAbstractTableModel(parent), m_rows(rows) {}

int CAudioListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int CAudioListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant CAudioListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // A row can leave the source between two syncs; its cells then come back empty.
    const CAudioRows::Row row = m_rows.AtSerial(m_first + static_cast<uint64_t>(index.row()));
    if (!row)
        return {};
    // The order must match kColumns, since the column number picks the pointer.
    const std::string* texts[] = {&row->index, &row->ueTime, &row->message, &row->pcTime};
    return QString::fromStdString(*texts[index.column()]);
}

QVariant CAudioListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    return QString::fromStdString(kColumns[static_cast<size_t>(section)]);
}

void CAudioListModel::Sync(const CAudioRows::Span& span)
{
    const uint64_t shownEnd = m_first + static_cast<uint64_t>(m_count);
    // With serials 100 to 149 shown, a span starting at 150 keeps none of them.
    if (span.first >= shownEnd || span.first < m_first) {
        if (m_count > 0)
            Reset();
        m_first = span.first;
    } else if (span.first > m_first) {
        // A span starting at 120 removes rows 0 to 19, leaving 30 rows from serial 120.
        beginRemoveRows({}, 0, static_cast<int>(span.first - m_first) - 1);
        m_count -= static_cast<int>(span.first - m_first);
        m_first = span.first;
        endRemoveRows();
    }
    // An end below m_first would wrap the unsigned subtraction, so it counts as no rows.
    const uint64_t end = std::max(span.end, m_first);
    const int rows = static_cast<int>(end - m_first);
    if (rows <= m_count)
        return;
    // With 30 rows kept from 120 and an end of 160, rows 30 to 39 are added.
    beginInsertRows({}, m_count, rows - 1);
    m_count = rows;
    endInsertRows();
}

void CAudioListModel::Reset()
{
    beginResetModel();
    m_count = 0;
    endResetModel();
}

bool CAudioListModel::NumberAt(int row, uint64_t& number) const
{
    if (row < 0 || row >= m_count)
        return false;
    const CAudioRows::Row packet = m_rows.AtSerial(m_first + static_cast<uint64_t>(row));
    if (!packet)
        return false;
    number = packet->number;
    return true;
}

int CAudioListModel::RowOf(uint64_t number) const
{
    const int64_t serial = m_rows.LocateSerial(number);
    if (serial < 0 || static_cast<uint64_t>(serial) < m_first)
        return -1;
    const uint64_t row = static_cast<uint64_t>(serial) - m_first;
    return row < static_cast<uint64_t>(m_count) ? static_cast<int>(row) : -1;
}
