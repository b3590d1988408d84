#include "CAudioListModel.h"

#include "core/CAudioRows.h"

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
    const CAudioRows::Row row = m_rows.At(static_cast<size_t>(index.row()));
    if (!row)
        return {};
    const std::string* texts[] = {&row->index, &row->ueTime, &row->message, &row->pcTime};
    return QString::fromStdString(*texts[index.column()]);
}

QVariant CAudioListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    return QString::fromStdString(kColumns[static_cast<size_t>(section)]);
}

void CAudioListModel::SetRowCount(size_t count)
{
    const int rows = static_cast<int>(count);
    if (rows == m_count)
        return;
    if (rows < m_count) {
        beginResetModel();
        m_count = rows;
        endResetModel();
        return;
    }
    beginInsertRows({}, m_count, rows - 1);
    m_count = rows;
    endInsertRows();
}

bool CAudioListModel::NumberAt(int row, uint64_t& number) const
{
    if (row < 0 || row >= m_count)
        return false;
    const CAudioRows::Row packet = m_rows.At(static_cast<size_t>(row));
    if (!packet)
        return false;
    number = packet->number;
    return true;
}
