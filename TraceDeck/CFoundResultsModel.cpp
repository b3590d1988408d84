#include "CFoundResultsModel.h"

#include "core/CFoundResults.h"

#include <QTimer>

CFoundResultsModel::CFoundResultsModel(const CFoundResults& results, QObject* parent)
    : QAbstractTableModel(parent), m_results(results)
{
    Refresh();
}

void CFoundResultsModel::Changed()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            Refresh();
    });
}

void CFoundResultsModel::Refresh()
{
    m_pending = false;
    beginResetModel();
    m_rows = static_cast<int>(m_results.Size());
    m_columns = static_cast<int>(m_results.Columns().size());
    endResetModel();
}

int CFoundResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CFoundResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant CFoundResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= m_results.Size())
        return {};
    const auto& cells = m_results.At(static_cast<size_t>(index.row())).cells;
    const auto column = static_cast<size_t>(index.column());
    return column < cells.size() ? QString::fromStdString(cells[column]) : QString();
}

QVariant CFoundResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        static_cast<size_t>(section) >= m_results.Columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromStdString(m_results.Columns()[static_cast<size_t>(section)]);
}
