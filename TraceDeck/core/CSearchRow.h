#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The searched cells of one message, each stripped of leading and trailing white space
// (CSearchJob::Trim), in one text joined by line feeds, so that a search can match the whole
// row in one call; each cell stays at hand for matching them one by one. A cell is added
// whole, or written straight into the text between BeginCell and EndCell (no copy of its
// own).
//
// Threading: one thread at a time; the buffers are kept between rows.
class CSearchRow {
public:
    void Clear();
    void Add(std::string_view cell);
    // The text to append the next cell to; nothing but that cell may be appended before
    // EndCell or DropCell.
    std::string& BeginCell();
    // Trims what was appended since BeginCell and keeps it as a cell.
    void EndCell();
    // Forgets what was appended since BeginCell: no cell.
    void DropCell();
    // Whether nothing was appended since BeginCell.
    bool CellEmpty() const { return m_text.size() == m_cellBegin; }
    // Forgets the first cell (there is one).
    void DropFirstCell();

    // The cells joined by line feeds; empty for no cell (and for one empty cell).
    std::string_view Text() const { return m_text; }
    size_t Cells() const { return m_ends.size(); }
    std::string_view Cell(size_t at) const;
    // Whether a cell holds a line feed of its own, within it: the text holds more than the
    // ones between the cells (a trimmed cell has none at its ends).
    bool CellHoldsLineFeed() const;

private:
    std::string m_text;
    std::vector<size_t> m_ends; // where each cell ends in the text
    size_t m_cellStart = 0;     // the text's size at BeginCell
    size_t m_cellBegin = 0;     // where the cell begun there starts, after its line feed
};
