#pragma once
#include <cstddef>
#include <deque>
#include <string>

// The notes an engineer keeps beside a run, oldest first. A note is one line of text without
// its surrounding blanks; a blank note is refused. At most kMaxNotes are kept: a new one then
// pushes out the oldest. Plain data, used on one thread.
class CNoteBook {
public:
    static constexpr size_t kMaxNotes = 100;

    // False, and nothing kept, for a blank text.
    bool Add(const std::string& text);
    const std::deque<std::string>& Notes() const { return m_notes; }
    void Clear() { m_notes.clear(); }

private:
    std::deque<std::string> m_notes;
};
