/*
 * Searches the rows one by one from a remembered position and records each non-empty search text.
 */
#include "CCallflowFind.h"

#include "core/CTextCase.h"

int CCallflowFind::SearchColumn(EChipType chip)
{
    return ChipHasCore(chip) ? 3 : 2;
}

long long CCallflowFind::FindNextMatch(const std::string& text, bool up, bool matchCase, long long selected,
                                       size_t rowCount, const std::function<std::string(size_t)>& rowText)
{
    if (text.empty())
        return -1;
    m_history.push_front(text);
    const long long step = up ? -1 : 1;
    // A row chosen by hand (not the last hit) moves the start next to it.
    long long row = selected >= 0 && selected != m_nextRow - step ? selected + step : m_nextRow;
    const std::string wanted = matchCase ? text : CTextCase::Lower(text);
    for (; row >= 0 && row < static_cast<long long>(rowCount); row += step) {
        const std::string cell = rowText(static_cast<size_t>(row));
        if ((matchCase ? cell : CTextCase::Lower(cell)).find(wanted) != std::string::npos) {
            // Remembers the row after the hit: a hit at 7 going down stores 8. With 7 still
            // selected the next search starts at 8; with 3 selected by hand it starts at 4.
            m_nextRow = row + step;
            return row;
        }
    }
    return -1;
}
