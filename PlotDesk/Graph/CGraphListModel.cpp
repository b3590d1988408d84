/*
 * Answers the view's questions directly from the row table and keeps no copy of the cells. The
 * owner changes the table and then reports it: Reshape for new rows or columns, Changed or
 * ChangedAll for new contents.
 */
#include "CGraphListModel.h"

#include "core/GraphArithmetic.h"
#include "ui/ColorRef.h"

#include <QBrush>

CGraphListModel::CGraphListModel(const CCellRowTable& rows, std::uint32_t background, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_background(background)
{
}

int CGraphListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent, meaning a cell, has no children.
    return parent.isValid() ? 0 : m_rows.RowCount();
}

int CGraphListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.ColumnCount();
}

QVariant CGraphListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(m_rows.Text(index.row(), index.column()));
    case Qt::BackgroundRole:
        return QBrush(ToQColor(index.row() % 2 ? GraphArithmetic::OddRowColour(m_background) : m_background));
    case Qt::ForegroundRole:
        return QBrush(Qt::white);
    default:
        return {};
    }
}

QVariant CGraphListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range test protects the index into Columns() below; vertical headers get no text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_rows.ColumnCount())
        return {};
    return QString::fromStdString(m_rows.Columns()[section].heading);
}

void CGraphListModel::Reshape(const std::function<void()>& change)
{
    // Views drop their cached counts and indexes between these two calls, so the shape must change
    // nowhere else.
    beginResetModel();
    change();
    endResetModel();
}

void CGraphListModel::Changed(CCellRowTable::Changed rows)
{
    // The range includes both ends. With no columns the last index would be column -1, so nothing
    // is sent. Only the text role is named, as the colours depend on the row number alone.
    if (!rows.Empty() && m_rows.ColumnCount() > 0)
        emit dataChanged(index(rows.first, 0), index(rows.last, m_rows.ColumnCount() - 1), {Qt::DisplayRole});
}

void CGraphListModel::ChangedAll()
{
    // Five rows give 0 to 4; an empty table gives 0 to -1, which Changed leaves to Empty() to
    // filter.
    Changed({0, m_rows.RowCount() - 1});
}
