#pragma once
#include <cstdint>
#include <string>

// What the search dialog asks of the log viewer window it searches: the in-page search over
// the list's cells, the page's range, the selected row, the live view's state and going to a
// message. Called on the user-interface thread.
class IFindFrame {
public:
    // The row of the next (previous) hit on the page, selected by the window; -1 for none.
    virtual int FindNextInPage(bool restart, const std::string& column) = 0;
    virtual int FindPrevInPage(bool restart, const std::string& column) = 0;
    // The page's first and last message numbers; false for an empty list.
    virtual bool GetPageRange(uint64_t& first, uint64_t& last) = 0;
    virtual void SetPageFindRow(uint64_t number) = 0;
    // The message number of the selected row; false when none is selected.
    virtual bool GetSelectedNumber(uint64_t& number) = 0;
    virtual bool IsOnline() const = 0;
    // Online: the live view is paused or stopped.
    virtual bool IsLiveHalted() const = 0;
    // Empties the list and brings the page of the message on screen.
    virtual void ShowMessage(uint64_t number) = 0;
    // The first and the last page of the log (the saved log's, or the live view's).
    virtual void FileStart() = 0;
    virtual void FileEnd() = 0;

protected:
    ~IFindFrame() = default;
};
