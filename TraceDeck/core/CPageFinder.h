#pragma once
#include <cstdint>
#include <string>

class CSearchJob;

// What the in-page search reads of the page on screen: its rows (each a message), the
// header's column texts, the cells' texts and the selected row.
class IPageCells {
public:
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual std::string HeaderText(int column) const = 0;
    virtual std::string CellText(int row, int column) const = 0;
    virtual uint64_t RowNumber(int row) const = 0;
    // -1 when no row is selected.
    virtual int SelectedRow() const = 0;

protected:
    ~IPageCells() = default;
};

// The search within the page on screen, before the search dialog turns to the saved log. A
// cell is a hit when the search job's Match takes it with the dialog's column choice as the
// column name. The choice "AllColumns" (any case) searches every column, left to right (right
// to left backward); another text the one column whose header equals it without regard to
// case (only non-empty cells; none such: nothing is found).
//
// A new search (restart, or no last hit) starts at the row after the selected one (before
// it, backward), or at the first (last) row when none or the last (first) is selected. A
// search that goes on continues after the last hit: the next (previous) column of its row,
// then the next (previous) rows, as long as that row lies inside the page and is not its last
// (first) row; a selection moved meanwhile becomes the last hit's row.
//
// Threading: the user-interface thread.
class CPageFinder {
public:
    explicit CPageFinder(const CSearchJob& job) : m_job(job) {}

    // The row of the hit, or -1 (the last hit is then forgotten).
    int FindNext(const IPageCells& page, bool restart, const std::string& columnChoice);
    int FindPrev(const IPageCells& page, bool restart, const std::string& columnChoice);
    // The row with the message number becomes the last hit's row; unchanged when none.
    void SetPageFindRow(const IPageCells& page, uint64_t number);
    // The numbers of the first and last rows; false for an empty page.
    static bool GetPageRange(const IPageCells& page, uint64_t& first, uint64_t& last);

    int HitRow() const { return m_row; }
    int HitColumn() const { return m_column; }
    // The column of the cell the last hit was found in, also for a one-column search.
    int HitCell() const { return m_cell; }
    void Reset();

private:
    int Find(const IPageCells& page, bool restart, const std::string& columnChoice, bool backward);
    bool IsHit(const IPageCells& page, int row, int column, const std::string& columnChoice, bool onlyFilled) const;

    const CSearchJob& m_job;
    int m_row = -1;
    int m_column = -1;
    int m_cell = -1;
};
