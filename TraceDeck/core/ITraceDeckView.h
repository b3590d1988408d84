#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextLogSavedJob;
class CBookmarkStore;

// What the log viewer's controller (CTraceDeckController) asks of its window: the list's rows
// and selection, the title, the status text, the wait cursor, the page timer and the panes.
// The window only shows; every rule stays in the controller. Called on the user-interface
// thread only.
class ITraceDeckView {
public:
    virtual ~ITraceDeckView() = default;

    // The list: drop every row with its colours, marks and cell selection. Returns the rows it
    // held, for the caller to free on a thread of its choice (dropping the result frees them).
    virtual std::shared_ptr<void> ClearList() = 0;
    virtual void SetListRedraw(bool on) = 0;
    // One row for the list: one text per list column (missing ones empty) and a colour
    // (0x00BBGGRR) when it has one.
    struct ListRow {
        uint64_t number = 0;
        std::vector<std::string> texts;
        bool hasColor = false;
        uint32_t color = 0;
    };
    // Appends rows at the end of the list, in order.
    virtual void AppendRows(std::vector<ListRow> rows) = 0;
    virtual void MarkRow(int row) = 0;
    // Makes scrollTo visible, then selects row: current cell, selected, focused.
    virtual void SelectRow(int row, int scrollTo) = 0;
    // Scrolls the last row into view without touching the selection.
    virtual void ShowLastRow() = 0;
    // The first row shown and how many rows a page shows.
    virtual int TopVisibleRow() const = 0;
    virtual int RowsPerPage() const = 0;
    // Hides a shown list column by name (nothing when it is not shown).
    virtual void HideColumn(const std::string& name) = 0;

    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // The command enablers or the run state changed.
    virtual void EnablersChanged() = 0;
    // The 200 ms timer whose ticks call CTraceDeckController::OnPageTimer; false when it
    // could not be started.
    virtual bool StartPageTimer(int milliseconds) = 0;
    virtual void KillPageTimer() = 0;
    // Brings the window to the front of the main window's tabs.
    virtual void ActivateFrame() = 0;
    // The list takes the font, and passes it on to the panes.
    virtual void ApplyDisplayFont(const std::string& faceName, int size) = 0;
    // The structure pane drops its rows (the database they were decoded with changed).
    virtual void ClearStructurePane() = 0;

    // The text and CSV export: the file to write (empty when the user cancels; kind 0 text,
    // 1 CSV), the range and columns set on the job (false when the user cancels), and the
    // export's progress window shown with the file's path.
    virtual std::string AskExportPath(int /*kind*/) { return {}; }
    virtual bool AskExportColumns(CTextLogSavedJob& /*job*/) { return false; }
    virtual void ShowExportProgress(const std::string& /*path*/) {}
    // The selected row (-1 for none) and a row's text in the column with exactly that
    // header text ("" when there is no such column).
    virtual int SelectedRow() const = 0;
    virtual std::string CellText(int row, const std::string& header) const = 0;
    // The list's columns as the search within the page reads them: their number, a header's
    // text and a cell's text, by list column.
    virtual int ListColumnCount() const = 0;
    virtual std::string ListHeaderText(int column) const = 0;
    virtual std::string ListCellText(int row, int column) const = 0;
    // Selects the row as SelectRow does (scrolled to itself), with that cell current.
    virtual void SelectCell(int row, int column) = 0;
    virtual void UnmarkRow(int row) = 0;
    virtual void ClearMarks() = 0;
    // Asks for a bookmark's name or description; false when the user cancels.
    virtual bool AskBookmarkDescription(std::string& description) = 0;
    // The shown log's bookmark store changes (null: it goes); the bookmark list follows it.
    // Called before the new store loads its file.
    virtual void BookmarkStoreChanged(CBookmarkStore* store) = 0;
    // The same-message scan's progress window: shown anew with the range, moved, closed
    // (after the scan ended) or hidden (aborted).
    virtual void ShowProgress(int range) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void CloseProgress() = 0;
    virtual void HideProgress() = 0;
    // The decoded text and structure panes.
    virtual bool IsTextPaneVisible() const = 0;
    virtual bool IsStructPaneVisible() const = 0;
    virtual void SetDecodedText(const std::string& text) = 0;
    virtual void OpenStructure(const std::string& name, const uint8_t* data, int length) = 0;
};
