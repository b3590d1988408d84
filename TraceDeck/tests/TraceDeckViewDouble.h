/*
 * Stands in for the log viewer's window without drawing anything: calls that show something are
 * kept in public fields, and questions are answered from fields the test sets beforehand. The list
 * is modelled most closely, with appended rows held in order and read back by row and column,
 * while other calls are counted or logged. There is no locking, in keeping with the interface's
 * rule of a single calling thread.
 */
#pragma once
// A log viewer window for the controller's tests: keeps what it is told to show.
#include "core/ITraceDeckView.h"
#include "core/CTextLogSavedJob.h"

#include <iterator>
#include <string>
#include <vector>

namespace tdtest {

class ViewDouble : public ITraceDeckView {
public:
    std::vector<ListRow> rows;
    int appends = 0; // calls of AppendRows
    // Rows in the order they were marked, repeats included. Unmarking a row does not remove it
    // from here; only clearing the marks or the list empties this.
    std::vector<int> marks;
    int selected = -1;
    int scrolledTo = -1;
    int lastRowShown = 0;
    int top = 0;
    int perPage = 30;
    std::vector<std::string> hidden;
    std::string title;
    std::string status;
    bool busy = false;
    int busyTimes = 0;
    bool timer = false;
    // Set by the test to make the next timer start fail.
    bool timerFails = false;
    int activated = 0;
    std::string fontFace;
    int fontSize = 0;
    int structureCleared = 0;
    // The export's dialogs: the file the user picks (empty: cancel), the range and columns
    // (no columns: cancel), and the paths the progress window was shown with.
    std::string exportPath;
    uint64_t exportFrom = 0;
    uint64_t exportTo = 0;
    std::vector<std::string> exportColumns;
    // The kind passed at each request for a path, kept even when the answer is a cancel.
    std::vector<int> exportAsked;
    std::vector<std::string> progressShown;
    std::vector<int> unmarks;
    int marksCleared = 0;
    // The description the user "types"; no answer means Cancel.
    std::vector<std::string> descriptions;
    int asked = 0;
    // Each store announced, null included, in order. The pointers are only recorded and never
    // dereferenced here.
    std::vector<CBookmarkStore*> stores;
    std::vector<std::string> progress; // "show N", "pos N", "close", "hide"
    bool textPane = false;
    bool structPane = false;
    std::vector<std::string> decoded;
    std::vector<std::string> structures;

    std::vector<uint64_t> Numbers() const
    {
        std::vector<uint64_t> numbers;
        for (const ListRow& row : rows)
            numbers.push_back(row.number);
        return numbers;
    }

    std::shared_ptr<void> ClearList() override
    {
        // The rows move into a shared holder that remembers how to destroy them although its type
        // is void, so they live until the caller drops the result. The scroll position and the
        // selected column keep their last values.
        auto held = std::make_shared<std::vector<ListRow>>(std::move(rows));
        rows.clear();
        marks.clear();
        selected = -1;
        return held;
    }
    void SetListRedraw(bool) override {}
    void AppendRows(std::vector<ListRow> added) override
    {
        ++appends;
        // Rows go after those already held, so two batches of 3 and 2 leave five rows and an
        // appends count of 2.
        std::move(added.begin(), added.end(), std::back_inserter(rows));
    }
    void MarkRow(int row) override { marks.push_back(row); }
    void SelectRow(int row, int scrollTo) override
    {
        selected = row;
        scrolledTo = scrollTo;
    }
    void ShowLastRow() override { ++lastRowShown; }
    int TopVisibleRow() const override { return top; }
    int RowsPerPage() const override { return perPage; }
    void HideColumn(const std::string& name) override { hidden.push_back(name); }
    void SetTitle(const std::string& text) override { title = text; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetBusyCursor(bool on) override
    {
        busy = on;
        // Only requests to turn the cursor on are counted: on, on, off leaves busyTimes at 2 and
        // busy false.
        busyTimes += on ? 1 : 0;
    }
    void EnablersChanged() override {}
    bool StartPageTimer(int) override
    {
        // A refused start also leaves timer false, even if it was true before.
        timer = !timerFails;
        return timer;
    }
    void KillPageTimer() override { timer = false; }
    void ActivateFrame() override { ++activated; }
    void ApplyDisplayFont(const std::string& face, int size) override
    {
        fontFace = face;
        fontSize = size;
    }
    void ClearStructurePane() override { ++structureCleared; }
    std::string AskExportPath(int kind) override
    {
        exportAsked.push_back(kind);
        return exportPath;
    }
    bool AskExportColumns(CTextLogSavedJob& job) override
    {
        // The cancel is decided before the job is touched, so a cancelled request leaves its range
        // and columns as they were.
        if (exportColumns.empty())
            return false;
        job.SetSavingRange(exportFrom, exportTo);
        job.SetColumns(exportColumns);
        return true;
    }
    void ShowExportProgress(const std::string& path) override { progressShown.push_back(path); }
    int SelectedRow() const override { return selected; }
    // The row's text in the column named by the Message column of ListRow texts: the test sets
    // header names in headerNames.
    std::vector<std::string> headerNames;
    std::string CellText(int row, const std::string& header) const override
    {
        // The header must match exactly, case included. With headers "A" and "B" and a row holding
        // the single text "x", asking for "B" gives an empty string, as does an unknown header or
        // a row outside the list.
        for (size_t column = 0; column < headerNames.size(); ++column)
            if (headerNames[column] == header && row >= 0 && row < static_cast<int>(rows.size()) &&
                column < rows[static_cast<size_t>(row)].texts.size())
                return rows[static_cast<size_t>(row)].texts[column];
        return {};
    }
    // The column count comes from the header names, not from the rows, so a test that sets no
    // headers has a list of zero columns.
    int ListColumnCount() const override { return static_cast<int>(headerNames.size()); }
    std::string ListHeaderText(int column) const override
    {
        return column >= 0 && column < ListColumnCount() ? headerNames[static_cast<size_t>(column)] : std::string();
    }
    std::string ListCellText(int row, int column) const override
    {
        // Negative values are refused before the casts to size_t, which would turn -1 into a huge
        // index. A row may hold fewer texts than there are headers, hence the separate check
        // against its own length.
        if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0)
            return {};
        const auto& texts = rows[static_cast<size_t>(row)].texts;
        return static_cast<size_t>(column) < texts.size() ? texts[static_cast<size_t>(column)] : std::string();
    }
    // The cell the search within the page selected last.
    int selectedColumn = -1;
    void SelectCell(int row, int column) override
    {
        // Passing the row twice scrolls to the row itself. A plain row selection leaves
        // selectedColumn alone, so that field can date from an earlier cell selection.
        SelectRow(row, row);
        selectedColumn = column;
    }
    void UnmarkRow(int row) override { unmarks.push_back(row); }
    void ClearMarks() override
    {
        ++marksCleared;
        marks.clear();
    }
    bool AskBookmarkDescription(std::string& description) override
    {
        ++asked;
        // Answers are used up in order: with two descriptions set, the third question is cancelled
        // and the caller's text stays unchanged. The question is counted either way.
        if (descriptions.empty())
            return false;
        description = descriptions.front();
        descriptions.erase(descriptions.begin());
        return true;
    }
    void BookmarkStoreChanged(CBookmarkStore* store) override { stores.push_back(store); }
    void ShowProgress(int range) override { progress.push_back("show " + std::to_string(range)); }
    void SetProgress(int position) override { progress.push_back("pos " + std::to_string(position)); }
    void CloseProgress() override { progress.push_back("close"); }
    void HideProgress() override { progress.push_back("hide"); }
    bool IsTextPaneVisible() const override { return textPane; }
    bool IsStructPaneVisible() const override { return structPane; }
    void SetDecodedText(const std::string& text) override { decoded.push_back(text); }
    void OpenStructure(const std::string& name, const uint8_t*, int length) override
    {
        // Only the name and length are kept, so "Foo" with 12 bytes is logged as "Foo:12" and the
        // data pointer is never read.
        structures.push_back(name + ":" + std::to_string(length));
    }
};

} // namespace tdtest
