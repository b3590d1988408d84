#pragma once
#include "database/EChipType.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

// The find dialog's search over the signal list's message texts: one step up or down from
// where the last hit was, or next to a row the user chose by hand, with or without regard to
// case (both texts lower-cased, CTextCase::Lower; the log viewer's search upper-cases, so the
// two may disagree on a match).
//
// The rows are asked through callbacks, so the search needs no widget: rowCount is read once
// per step, rowText(row) gives the text of the searched column. The history keeps every text
// searched for, newest first.
//
// One thread at a time (the user-interface thread).
class CCallflowFind {
public:
    static constexpr const char* kEndText = "Find reached the end of the search!";

    // The searched column: 3 (Message after Type) with chip types 100 and 200, else 2.
    static int SearchColumn(EChipType chip);

    // Where the next search starts (the frame sets it when it opens the dialog).
    void SetNextRow(long long row) { m_nextRow = row; }
    long long NextRow() const { return m_nextRow; }

    // One search step with text; selected is the list's selected row (-1: none). The row
    // found, or -1 (nothing changes then but the history).
    long long FindNextMatch(const std::string& text, bool up, bool matchCase, long long selected, size_t rowCount,
                            const std::function<std::string(size_t)>& rowText);

    const std::deque<std::string>& History() const { return m_history; }

private:
    long long m_nextRow = 0;
    std::deque<std::string> m_history;
};
