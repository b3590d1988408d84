#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// One selected cell of the log list: row, list-control column and its key
// (Column + Row x column count), by which the selection is ordered.
struct ListMinItem {
    int Row = 0;
    int Column = 0;
    int Key = 0;
};

// The log list's cell selection: an anchor cell, and a set of cells in key order that a
// Ctrl+click grows or shrinks and a drag from the anchor fills as a rectangle in display
// order. The list only forwards its clicks here and asks which cells to highlight and
// what to copy. User-interface thread.
class CCellSelection {
public:
    // Display order of a list column, and the list column shown at a display order
    // (-1 when there is none).
    using OrderOf = std::function<int(int column)>;
    using ColumnAtOrder = std::function<int(int order)>;
    using CellText = std::function<std::string(int row, int column)>;

    // The key multiplier: the number of catalogue columns (32 until the frame sets it).
    void SetColCount(int count) { m_nColCount = count > 0 ? count : 1; }
    int ColCount() const { return m_nColCount; }

    int AnchorRow() const { return m_nAnchorRow; }
    int AnchorCol() const { return m_nAnchorCol; }
    void SetAnchor(int row, int column);

    // The cells selected besides the anchor, ascending by key; empty when none is.
    const std::vector<ListMinItem>& Cells() const { return m_arrSel; }
    bool IsMultiSel() const { return !m_arrSel.empty(); }
    // The anchor and every selected cell are drawn highlighted.
    bool IsHighlighted(int row, int column) const;
    bool IsSelected(int row, int column) const;

    // A click without Ctrl: drops the cells, makes the cell the anchor and starts a drag.
    void Press(int row, int column);
    // A click with Ctrl: adds the cell (it becomes the anchor) or removes it, except the
    // only selected cell, which stays.
    void CtrlClick(int row, int column);
    // The mouse reached a cell while dragging: the rectangle between the anchor and it, in
    // display order. False when the cell is the last one reached (nothing changed).
    bool DragTo(int row, int column, const OrderOf& orderOf, const ColumnAtOrder& columnAtOrder);
    void Release() { m_bDragging = false; }
    bool IsDragging() const { return m_bDragging; }
    void Clear();

    // The selected cells' texts: tabs between cells of a row, a line feed between rows; the
    // anchor's text when no cell is selected.
    std::string CopyText(const CellText& textOf) const;

private:
    int KeyOf(int row, int column) const { return column + row * m_nColCount; }
    void Insert(int row, int column);
    void Reindex();

    int m_nColCount = 32;
    int m_nAnchorRow = 0;
    int m_nAnchorCol = 0;
    int m_nHoverRow = -1;
    int m_nHoverCol = -1;
    bool m_bDragging = false;
    std::vector<ListMinItem> m_arrSel;
    std::unordered_map<int, int> m_mapSelIndex;
};
