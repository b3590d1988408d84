#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The searched cells of one message, each stripped of leading and trailing white space
// (CSearchJob::Trim), in one text joined by line feeds, so that a search can match the whole
// row in one call; each cell stays at hand for matching them one by one.
//
// Threading: one thread at a time; the buffers are kept between rows.
class CSearchRow {
public:
    void Clear();
    void Add(std::string_view cell);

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
};
