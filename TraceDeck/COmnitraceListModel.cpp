/*
 * Rows are kept as vectors of texts and served both to Qt, through data, and to the list's own
 * painting, through Text and RowColor. Changes of shape are bracketed by Qt's begin and end calls,
 * which keep attached views in step. Row colours live apart, keyed by row number under a mutex,
 * and removing or replacing rows does not touch them; ClearRowColors drops them separately.
 */
#include "COmnitraceListModel.h"

namespace {
// Text returns a reference, so a position outside the table needs a string that outlives the call.
const std::string kNoText;
}

COmnitraceListModel::COmnitraceListModel(QObject* parent) : QAbstractTableModel(parent) {}

int COmnitraceListModel::rowCount(const QModelIndex& parent) const
{
    // In a table a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int COmnitraceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant COmnitraceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(Text(index.row(), index.column()));
    if (role == MessageNoRole)
        return QVariant::fromValue<qulonglong>(MessageNo(index.row()));
    return {};
}

QVariant COmnitraceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(m_columns.size()))
        return {};
    return QString::fromStdString(m_columns[static_cast<size_t>(section)]);
}

void COmnitraceListModel::SetColumns(const std::vector<std::string>& names)
{
    beginResetModel();
    m_columns = names;
    // Texts stay by position: going from five columns to three cuts the last two, and added
    // columns start empty.
    for (ListRow& row : m_rows)
        row.texts.resize(m_columns.size());
    endResetModel();
}

void COmnitraceListModel::InsertColumn(int column, const std::string& name)
{
    beginInsertColumns({}, column, column);
    m_columns.insert(m_columns.begin() + column, name);
    // Each row gets an empty text at the same position, so texts and headers stay aligned. The
    // column must lie between 0 and the current count.
    for (ListRow& row : m_rows)
        row.texts.insert(row.texts.begin() + column, std::string());
    endInsertColumns();
}

void COmnitraceListModel::RemoveColumn(int column)
{
    beginRemoveColumns({}, column, column);
    m_columns.erase(m_columns.begin() + column);
    for (ListRow& row : m_rows)
        row.texts.erase(row.texts.begin() + column);
    endRemoveColumns();
}

int COmnitraceListModel::AddRow(uint64_t messageNo, std::vector<std::string> texts, COLORREF color)
{
    const int row = static_cast<int>(m_rows.size());
    texts.resize(m_columns.size());
    // The colour is stored before the row is announced, so a view that paints on the insertion
    // already finds it.
    SetRowColor(row, color);
    beginInsertRows({}, row, row);
    m_rows.push_back({messageNo, std::move(texts)});
    endInsertRows();
    return row;
}

void COmnitraceListModel::AddRows(std::vector<NewRow> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    {
        // The lock ends with this block, before the insertion is announced: a view reacting to it
        // may call RowColor, which takes the same non-recursive mutex.
        const std::lock_guard<std::mutex> lock(m_csColors);
        for (size_t i = 0; i < rows.size(); ++i)
            m_mapRowColor[first + static_cast<int>(i)] = rows[i].color;
    }
    // Qt wants the last row inclusive: three rows added to ten are 10 to 12. An empty batch would
    // give a last row before the first, hence the early return.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (NewRow& row : rows) {
        row.texts.resize(m_columns.size());
        m_rows.push_back({row.messageNo, std::move(row.texts)});
    }
    endInsertRows();
}

void COmnitraceListModel::SetRows(std::vector<uint64_t> messageNos, std::vector<std::vector<std::string>> texts)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(messageNos.size());
    // Lists of different lengths are cut to the shorter one.
    for (size_t i = 0; i < messageNos.size() && i < texts.size(); ++i) {
        texts[i].resize(m_columns.size());
        m_rows.push_back({messageNos[i], std::move(texts[i])});
    }
    endResetModel();
}

void COmnitraceListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

std::shared_ptr<void> COmnitraceListModel::TakeRows()
{
    beginResetModel();
    // The shared pointer remembers how to destroy the vector although its type is hidden, so the
    // caller chooses when the rows are freed.
    auto held = std::make_shared<std::vector<ListRow>>(std::move(m_rows));
    m_rows.clear();
    endResetModel();
    return held;
}

const std::string& COmnitraceListModel::Text(int row, int column) const
{
    if (row < 0 || column < 0 || row >= static_cast<int>(m_rows.size()))
        return kNoText;
    const std::vector<std::string>& texts = m_rows[static_cast<size_t>(row)].texts;
    return column < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(column)] : kNoText;
}

uint64_t COmnitraceListModel::MessageNo(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return 0;
    return m_rows[static_cast<size_t>(row)].messageNo;
}

void COmnitraceListModel::SetRowColor(int row, COLORREF color)
{
    const std::lock_guard<std::mutex> lock(m_csColors);
    m_mapRowColor[row] = color;
}

void COmnitraceListModel::ClearRowColors()
{
    const std::lock_guard<std::mutex> lock(m_csColors);
    m_mapRowColor.clear();
}

COLORREF COmnitraceListModel::RowColor(int row, COLORREF fallback) const
{
    const std::lock_guard<std::mutex> lock(m_csColors);
    // A lookup with find adds no entry for an uncoloured row, as operator[] would.
    const auto found = m_mapRowColor.find(row);
    return found == m_mapRowColor.end() ? fallback : found->second;
}
