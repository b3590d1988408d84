/*
 * Keeps the selected cells twice: a vector sorted by key, which sets the copy order, and a map
 * from key to vector position, which answers membership tests without a scan. Insert touches only
 * the vector, so Reindex must run before the map is read again; Clear empties both. Press leaves
 * just an anchor, and CtrlClick and DragTo build the cells from it.
 */
#include "CCellSelection.h"

#include <algorithm>

void CCellSelection::SetAnchor(int row, int column)
{
    m_nAnchorRow = row;
    m_nAnchorCol = column;
}

bool CCellSelection::IsSelected(int row, int column) const
{
    return m_mapSelIndex.count(KeyOf(row, column)) != 0;
}

bool CCellSelection::IsHighlighted(int row, int column) const
{
    return (row == m_nAnchorRow && column == m_nAnchorCol) || IsSelected(row, column);
}

void CCellSelection::Press(int row, int column)
{
    m_bDragging = true;
    Clear();
    SetAnchor(row, column);
}

void CCellSelection::Clear()
{
    m_arrSel.clear();
    m_mapSelIndex.clear();
}

void CCellSelection::Insert(int row, int column)
{
    const ListMinItem item{row, column, KeyOf(row, column)};
    // With 32 columns, row 1 column 31 has key 63 and row 2 column 0 has key 64, so key order runs
    // row by row.
    const auto at = std::upper_bound(m_arrSel.begin(), m_arrSel.end(), item.Key,
                                     [](int key, const ListMinItem& cell) { return key < cell.Key; });
    m_arrSel.insert(at, item);
}

void CCellSelection::Reindex()
{
    m_mapSelIndex.clear();
    for (size_t i = 0; i < m_arrSel.size(); ++i)
        m_mapSelIndex[m_arrSel[i].Key] = static_cast<int>(i);
}

void CCellSelection::CtrlClick(int row, int column)
{
    // After a Press the anchor is not in the vector yet; it goes in first, so a Ctrl+click on
    // another cell selects both.
    if (m_arrSel.empty()) {
        Insert(m_nAnchorRow, m_nAnchorCol);
        Reindex();
    }
    const auto hit = m_mapSelIndex.find(KeyOf(row, column));
    if (hit == m_mapSelIndex.end()) {
        Insert(row, column);
        Reindex();
        SetAnchor(row, column);
        return;
    }
    if (m_arrSel.size() == 1)
        return;
    // Copied out now because Reindex clears the map and with it the entry that hit points to.
    const size_t position = static_cast<size_t>(hit->second);
    const bool wasAnchor = row == m_nAnchorRow && column == m_nAnchorCol;
    m_arrSel.erase(m_arrSel.begin() + static_cast<std::ptrdiff_t>(position));
    Reindex();
    if (wasAnchor) {
        // The cell that moved into the gap becomes the anchor, or else the new last one: erasing
        // position 2 of three cells gives min(2, 1) = 1.
        const ListMinItem& next = m_arrSel[std::min(position, m_arrSel.size() - 1)];
        SetAnchor(next.Row, next.Column);
    }
}

bool CCellSelection::DragTo(int row, int column, const OrderOf& orderOf, const ColumnAtOrder& columnAtOrder)
{
    if (row == m_nHoverRow && column == m_nHoverCol)
        return false;
    m_nHoverRow = row;
    m_nHoverCol = column;
    Clear();
    // The bounds are display positions, not list columns, and are sorted so that a drag to the
    // left works too.
    const int firstOrder = std::min(orderOf(m_nAnchorCol), orderOf(column));
    const int lastOrder = std::max(orderOf(m_nAnchorCol), orderOf(column));
    for (int r = std::min(m_nAnchorRow, row); r <= std::max(m_nAnchorRow, row); ++r) {
        for (int order = firstOrder; order <= lastOrder; ++order) {
            const int listColumn = columnAtOrder(order);
            if (listColumn >= 0)
                Insert(r, listColumn);
        }
    }
    Reindex();
    return true;
}

std::string CCellSelection::CopyText(const CellText& textOf) const
{
    if (m_arrSel.empty())
        return textOf(m_nAnchorRow, m_nAnchorCol);
    std::string text;
    int row = m_arrSel.front().Row;
    for (size_t i = 0; i < m_arrSel.size(); ++i) {
        const ListMinItem& cell = m_arrSel[i];
        if (cell.Row != row) {
            text += '\n';
            row = cell.Row;
        } else if (i > 0) {
            text += '\t';
        }
        text += textOf(cell.Row, cell.Column);
    }
    return text;
}
