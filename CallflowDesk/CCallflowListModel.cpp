/*
 * Answers a view's questions about cells and headings while holding only a row count and the
 * heading texts; cell texts and colours are fetched from the cache on request. data and multiData
 * both fetch through DisplayText and shape the answer in RoleData. Each change to the count or the
 * headings sits between a begin and an end call of the base class, so attached views learn of it.
 */
#include "CCallflowListModel.h"

#include "core/CCallflowCache.h"
#include "ui/ColorRef.h"

#include <QColor>

#include <algorithm>
#include <climits>

CCallflowListModel::CCallflowListModel(const CCallflowCache& cache, QObject* parent)
    : QAbstractTableModel(parent), m_cache(cache)
{
}

int CCallflowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CCallflowListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

namespace {

bool Serves(int role)
{
    return role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::ForegroundRole;
}

} // namespace

QVariant CCallflowListModel::RoleData(int role, const std::string& text, uint32_t color)
{
    if (role == Qt::ForegroundRole)
        return ToQColor(color == 0 ? kDefaultTextColor : color);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(text);
    return {};
}

QVariant CCallflowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !Serves(role))
        return {};
    std::string text;
    uint32_t color = 0;
    // The column count goes along because a column number alone is ambiguous: column 2 is Message
    // among four columns but Type among five.
    if (!m_cache.DisplayText(static_cast<size_t>(index.row()), index.column(), columnCount(), 0, text, color))
        return {};
    return RoleData(role, text, color);
}

void CCallflowListModel::multiData(const QModelIndex& index, QModelRoleDataSpan roles) const
{
    // A paint asks for a cell's text and colour at once: one look at the cache serves both.
    std::string text;
    uint32_t color = 0;
    // The order of the tests matters: the cache is asked only for a valid index with at least one
    // served role.
    const bool has = index.isValid() &&
                     std::any_of(roles.begin(), roles.end(), [](const QModelRoleData& role) { return Serves(role.role()); }) &&
                     m_cache.DisplayText(static_cast<size_t>(index.row()), index.column(), columnCount(), 0, text, color);
    for (QModelRoleData& role : roles)
        role.setData(has ? RoleData(role.role(), text, color) : QVariant());
}

QVariant CCallflowListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return QString::fromStdString(m_columns[static_cast<size_t>(section)]);
}

void CCallflowListModel::SetColumns(std::vector<std::string> names)
{
    beginResetModel();
    m_columns = std::move(names);
    endResetModel();
}

void CCallflowListModel::InsertColumn(int column, const std::string& name)
{
    // A position past the end appends: 9 with four columns becomes 4.
    column = std::clamp(column, 0, columnCount());
    beginInsertColumns({}, column, column);
    m_columns.insert(m_columns.begin() + column, name);
    endInsertColumns();
}

void CCallflowListModel::RemoveColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    beginRemoveColumns({}, column, column);
    m_columns.erase(m_columns.begin() + column);
    endRemoveColumns();
}

// Growth is announced as inserted rows, which keeps a view's selection; a smaller count resets the
// whole model, which drops it. An unchanged count does nothing unless reset is set.
void CCallflowListModel::SetRowCount(size_t count, bool reset)
{
    const int rows = static_cast<int>(std::min<size_t>(count, INT_MAX));
    if (reset || rows < m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    if (rows == m_rows) {
        return;
    }
    // Going from 100 to 250 rows announces rows 100 to 249.
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}
