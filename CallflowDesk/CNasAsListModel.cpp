#include "CNasAsListModel.h"

#include <QString>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace {
constexpr std::array<const char*, 4> kColumns = {"Index", "UE Time", "Message", "PC Time"};
}

CNasAsListModel::CNasAsListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CNasAsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(m_rowCount, INT_MAX));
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
    const std::string* cells[] = {&row->index, &row->ueTime, &row->message, &row->pcTime};
    return QString::fromStdString(*cells[static_cast<size_t>(index.column())]);
}

QVariant CNasAsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return QString::fromLatin1(kColumns[static_cast<size_t>(section)]);
}

void CNasAsListModel::Append(std::vector<NasAsRowPtr> batch)
{
    if (batch.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    m_firstRows.push_back(m_rowCount);
    m_rowCount += batch.size();
    m_batches.push_back(std::make_shared<const std::vector<NasAsRowPtr>>(std::move(batch)));
    endInsertRows();
}

std::vector<NasAsBatch> CNasAsListModel::TakeBatches()
{
    beginResetModel();
    std::vector<NasAsBatch> batches = std::exchange(m_batches, {});
    m_firstRows.clear();
    m_rowCount = 0;
    endResetModel();
    return batches;
}

const NasAsRow* CNasAsListModel::Row(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const auto at = static_cast<size_t>(row);
    // The last batch whose first row is at or before the row.
    const size_t batch =
        static_cast<size_t>(std::upper_bound(m_firstRows.begin(), m_firstRows.end(), at) - m_firstRows.begin()) - 1;
    return (*m_batches[batch])[at - m_firstRows[batch]].get();
}

uint32_t CNasAsListModel::RowColor(int row) const
{
    const NasAsRow* found = Row(row);
    return found ? found->color : 0;
}
