/*
 * Turns cell messages into the texts of a list and reports which rows need redrawing.
 * SetListLayout has to come first, as it builds the columns, the rows and the two maps.
 * UpdateCells then goes from cell id to places and from row id to list row, and SetRowTimes
 * completes each row after its values.
 */
#include "CCellRowTable.h"

#include "GraphArithmetic.h"
#include "GxCellMessage.h"
#include "core/CLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void CCellRowTable::Changed::Add(int row)
{
    if (Empty()) {
        first = last = row;
        return;
    }
    first = std::min(first, row);
    last = std::max(last, row);
}

void CCellRowTable::SetListLayout(const ListLayout* layout)
{
    m_hasList = true;
    m_columns.clear();
    m_rows.clear();
    m_rowOfId.clear();
    m_cells.clear();
    if (!layout)
        return;
    m_columns.push_back({"", kNameWidth});
    for (const std::string& heading : layout->columns)
        m_columns.push_back({heading, kColumnWidth});
    for (const auto& [name, rowId] : layout->rows) {
        m_rowOfId[rowId] = static_cast<int>(m_rows.size());
        // The row gets one empty text per column, so the columns must be complete before this
        // loop. If a row id occurs twice, the map keeps the later row.
        m_rows.emplace_back(m_columns.size());
        m_rows.back()[0] = name;
    }
    m_cells = layout->cells;
}

int CCellRowTable::RowOf(int rowId) const
{
    const auto found = m_rowOfId.find(rowId);
    return found == m_rowOfId.end() ? -1 : found->second;
}

const std::string& CCellRowTable::Text(int row, int column) const
{
    // Static, so the reference returned for a place outside the table stays valid.
    static const std::string empty;
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return empty;
    return m_rows[row][column];
}

bool CCellRowTable::SetText(int row, int column, std::string text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return false;
    m_rows[row][column] = std::move(text);
    return true;
}

void CCellRowTable::ClearCells()
{
    for (auto& row : m_rows)
        std::fill(row.begin() + std::min<std::size_t>(1, row.size()), row.end(), std::string());
}

CCellRowTable::Changed CCellRowTable::SetRowTimes(int rowId, const std::string& ueTime, const std::string& pcTime)
{
    Changed changed;
    const int row = RowOf(rowId);
    if (row < 0)
        return changed;
    const int n = ColumnCount();
    SetText(row, n - 2, ueTime);
    SetText(row, n - 1, pcTime);
    // With 7 columns the times go to 5 and 6 and the ratio to 4; the check keeps the ratio out of
    // the name column.
    if (n - 3 >= 1)
        SetText(row, n - 3, GraphArithmetic::RatioText(Text(row, 1), Text(row, 2)));
    changed.Add(row);
    return changed;
}

CCellRowTable::Changed CCellRowTable::UpdateCells(const std::vector<std::shared_ptr<GxCellMessage>>& batch)
{
    Changed changed;
    if (!m_hasList)
        return changed;
    for (const auto& cell : batch) {
        if (!cell)
            continue;
        const auto places = m_cells.find(cell->m_id);
        if (places == m_cells.end()) {
            if (!m_loggedCell) {
                m_loggedCell = true;
                ZLOG_WARNING("dropped a cell message of cell id %d, which the list layout lacks (logged once)",
                             cell->m_id);
            }
            continue;
        }
        // Brought into 32 bits before the cast, which is undefined for a double out of range:
        // 4294967301.7 gives 5, and -1.5 gives -1 and then 4294967295.
        const double ue = std::fmod(std::trunc(cell->m_targetTs), 4294967296.0);
        const std::string ueText = GraphArithmetic::UeTimeText(static_cast<std::uint32_t>(ue < 0 ? ue + 4294967296.0 : ue));
        const std::string pcText = GraphArithmetic::PcTimeText(cell->m_time);
        const std::size_t count = std::min(cell->m_values.size(), places->second.size());
        int previous = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto [rowId, column] = places->second[i];
            // A row is completed when the row id changes, because its ratio is read from the texts
            // just written. Row ids 7, 7, 8 complete row 7 at the third value and row 8 after the
            // loop.
            if (i > 0 && rowId != previous)
                SetRowTimes(previous, ueText, pcText);
            previous = rowId;
            const int row = RowOf(rowId);
            if (row < 0) {
                if (!m_loggedRow) {
                    m_loggedRow = true;
                    ZLOG_WARNING("dropped a value for row id %d, which the list layout lacks (logged once)", rowId);
                }
                continue;
            }
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", cell->m_values[i]);
            // Layout columns count from 0 behind the name column, so layout column 0 is list
            // column 1.
            if (SetText(row, column + 1, text))
                changed.Add(row);
        }
        if (count > 0)
            SetRowTimes(previous, ueText, pcText);
    }
    return changed;
}
