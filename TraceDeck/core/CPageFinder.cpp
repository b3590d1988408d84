/*
 * Searches the cells of the visible page and remembers the last hit so that the next call can go
 * on from it. Both directions share one routine in which a step of 1 or -1 and mirrored start and
 * edge values replace separate loops. The matching itself is left to the search job. When a search
 * runs out, the remembered hit is forgotten, so the following call starts as a new search.
 */
#include "CPageFinder.h"

#include "CSearchJob.h"

#include <strings.h>

namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Comparing the sizes first keeps a prefix from matching: "Time" is not "Timestamp".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

void CPageFinder::Reset()
{
    m_row = -1;
    m_column = -1;
    m_cell = -1;
}

bool CPageFinder::GetPageRange(const IPageCells& page, uint64_t& first, uint64_t& last)
{
    if (page.RowCount() <= 0)
        return false;
    first = page.RowNumber(0);
    last = page.RowNumber(page.RowCount() - 1);
    return true;
}

void CPageFinder::SetPageFindRow(const IPageCells& page, uint64_t number)
{
    for (int row = 0; row < page.RowCount(); ++row)
        if (page.RowNumber(row) == number) {
            m_row = row;
            return;
        }
}

int CPageFinder::FindNext(const IPageCells& page, bool restart, const std::string& columnChoice)
{
    return Find(page, restart, columnChoice, false);
}

int CPageFinder::FindPrev(const IPageCells& page, bool restart, const std::string& columnChoice)
{
    return Find(page, restart, columnChoice, true);
}

bool CPageFinder::IsHit(const IPageCells& page, int row, int column, const std::string& columnChoice,
                        bool onlyFilled) const
{
    const std::string text = page.CellText(row, column);
    if (onlyFilled && text.empty())
        return false;
    return m_job.Match(columnChoice, text);
}

int CPageFinder::Find(const IPageCells& page, bool restart, const std::string& columnChoice, bool backward)
{
    const int rows = page.RowCount();
    const int columns = page.ColumnCount();
    const int step = backward ? -1 : 1;
    const bool all = EqualNoCase(columnChoice, CSearchJob::kAllColumns);
    // Stays -1 when no header matches, which skips the scan below; of several equal headers the
    // first is taken.
    int only = -1;
    if (!all)
        for (int c = 0; c < columns && only < 0; ++c)
            if (EqualNoCase(page.HeaderText(c), columnChoice))
                only = c;
    const int edgeRow = backward ? 0 : rows - 1;     // where a continuation cannot go on from
    const int firstColumn = backward ? columns - 1 : 0;

    int row = 0;
    int column = firstColumn;
    if (!restart && m_row >= 0) {
        const int selected = page.SelectedRow();
        if (selected >= 0 && selected != m_row)
            m_row = selected;
        // The remembered row can lie past the end when the page now has fewer rows.
        if (m_row >= rows || m_row == edgeRow) {
            Reset();
            return -1;
        }
        if (all) {
            row = m_row;
            column = m_column + step;
            // No remembered column, or a step off the row's end, moves on a row. With five
            // columns, a forward hit in column 4 continues at column 0 of the next row; a backward
            // hit in column 0 continues at column 4 of the row before.
            if (m_column < 0 || column < 0 || column >= columns) {
                row = m_row + step;
                column = firstColumn;
            }
        } else {
            row = m_row + step;
        }
    } else {
        const int selected = page.SelectedRow();
        // With ten rows, a selection of 3 starts at 4 forward and 2 backward; forward from 9
        // starts at 0, backward from 0 at 9. An empty page gives a start outside the loop's range.
        row = selected < 0 || selected == edgeRow ? (backward ? rows - 1 : 0) : selected + step;
    }

    if (all || only >= 0) {
        for (; row >= 0 && row < rows; row += step) {
            if (!all) {
                if (IsHit(page, row, only, columnChoice, true)) {
                    // Only the row and cell are stored; a one-column search continues by row and
                    // does not use the remembered column.
                    m_row = row;
                    m_cell = only;
                    return row;
                }
                continue;
            }
            for (; column >= 0 && column < columns; column += step)
                if (IsHit(page, row, column, columnChoice, false)) {
                    m_row = row;
                    m_column = m_cell = column;
                    return row;
                }
            // Only the first row scanned may start in the middle; later ones start from their
            // outer column.
            column = firstColumn;
        }
    }
    Reset();
    return -1;
}
