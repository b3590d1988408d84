#pragma once
// The value list's rows without a widget: column 0 holds the row names of the layout, one
// column per layout column follows, and the last three columns of a row hold the ratio of its
// columns 2 and 1, the UE time and the PC time of the cell message that wrote it last. Cell
// messages are placed by the layout's cell map (cell id -> (row id, column) per value).
// A cell message of a cell id the layout lacks, or a value for a row it lacks, is logged once
// per kind in the module's log and dropped. Owner's thread only.
#include "ListLayout.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GxCellMessage;

class CCellRowTable {
public:
    static constexpr int kNameWidth = 200;
    static constexpr int kColumnWidth = 150;

    struct Column {
        std::string heading;
        int width;
    };
    // The rows a change touched, [first, last]; empty when first > last.
    struct Changed {
        int first = 0;
        int last = -1;
        bool Empty() const { return first > last; }
        void Add(int row);
    };

    // Makes the list (when there is none) and empties it; with a layout, its columns and rows.
    void SetListLayout(const ListLayout* layout);
    bool HasList() const { return m_hasList; }
    Changed UpdateCells(const std::vector<std::shared_ptr<GxCellMessage>>& batch);
    // Empties every column from 1 on.
    void ClearCells();
    Changed SetRowTimes(int rowId, const std::string& ueTime, const std::string& pcTime);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const std::vector<Column>& Columns() const { return m_columns; }
    const std::string& Text(int row, int column) const;
    // The list row of a row id, -1 when the layout lacks it.
    int RowOf(int rowId) const;

private:
    bool SetText(int row, int column, std::string text);

    bool m_hasList = false;
    std::vector<Column> m_columns;
    std::vector<std::vector<std::string>> m_rows;
    std::map<int, int> m_rowOfId;
    std::map<int, std::vector<ListLayout::Pair>> m_cells;
    bool m_loggedCell = false;
    bool m_loggedRow = false;
};
