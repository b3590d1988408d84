/*
 * Presents a bounded store of rows as a four-column table. Append adds a batch at the end and then
 * drops the oldest rows beyond the bound, while TakeBatches empties the table; both hand the
 * removed batches to the caller. Lookups go through Row, which data and RowColor check for null.
 */
#include "CNasAsListModel.h"

#include <QString>

#include <algorithm>
#include <array>
#include <climits>

namespace {
constexpr std::array<const char*, 4> kColumns = {"Index", "UE Time", "Message", "PC Time"};
}

CNasAsListModel::CNasAsListModel(size_t maxRows, QObject* parent) : QAbstractTableModel(parent), m_rows(maxRows) {}

int CNasAsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(m_rows.Size(), INT_MAX));
}

int CNasAsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant CNasAsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole) || index.row() >= rowCount())
        return {};
    const NasAsRow* row = Row(index.row());
    if (!row)
        return {};
    // The order has to match kColumns, as the column number picks the cell.
    const std::string_view cells[] = {row->Index(), row->UeTime(), row->Message(), row->PcTime()};
    const std::string_view cell = cells[static_cast<size_t>(index.column())];
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant CNasAsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return QString::fromLatin1(kColumns[static_cast<size_t>(section)]);
}

std::vector<NasAsBatch> CNasAsListModel::Append(std::vector<NasAsRowPtr> batch)
{
    // An empty batch would announce a range whose last row lies before its first.
    if (batch.empty())
        return {};
    // Taken before the store grows: with 100 rows and a batch of 20, rows 100 to 119 are
    // announced.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    m_rows.Append(std::move(batch));
    endInsertRows();
    // The insertion is finished before the removal is announced, so views see two complete
    // changes. With 20 rows over the bound, rows 0 to 19 go, and later rows move up by 20.
    const size_t over = m_rows.RowsOverBound();
    if (over == 0)
        return {};
    beginRemoveRows({}, 0, static_cast<int>(over) - 1);
    std::vector<NasAsBatch> dropped = m_rows.DropOverBound();
    endRemoveRows();
    return dropped;
}

std::vector<NasAsBatch> CNasAsListModel::TakeBatches()
{
    beginResetModel();
    std::vector<NasAsBatch> batches = m_rows.Take();
    endResetModel();
    return batches;
}

const NasAsRow* CNasAsListModel::Row(int row) const
{
    return row < 0 ? nullptr : m_rows.Row(static_cast<size_t>(row));
}

uint32_t CNasAsListModel::RowColor(int row) const
{
    const NasAsRow* found = Row(row);
    // A row that is not there gives 0, the same value as a row whose colour is 0.
    return found ? found->Color() : 0;
}
