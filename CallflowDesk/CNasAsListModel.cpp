#include "CNasAsListModel.h"

#include <QString>

#include <array>
#include <climits>

namespace {
constexpr std::array<const char*, 4> kColumns = {"Index", "UE Time", "Message", "PC Time"};
}

CNasAsListModel::CNasAsListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CNasAsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(m_rows.size(), INT_MAX));
}

int CNasAsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant CNasAsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole) || index.row() >= rowCount())
        return {};
    const NasAsRow& row = *m_rows[static_cast<size_t>(index.row())];
    const std::string* cells[] = {&row.index, &row.ueTime, &row.message, &row.pcTime};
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
    auto taken = std::make_shared<const std::vector<NasAsRowPtr>>(std::move(batch));
    for (const NasAsRowPtr& row : *taken)
        m_rows.push_back(row.get());
    m_batches.push_back(std::move(taken));
    endInsertRows();
}

void CNasAsListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_batches.clear();
    endResetModel();
}

const NasAsRow* CNasAsListModel::Row(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

uint32_t CNasAsListModel::RowColor(int row) const
{
    const NasAsRow* found = Row(row);
    return found ? found->color : 0;
}
