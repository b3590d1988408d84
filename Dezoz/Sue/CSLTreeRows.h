#pragma once
#include "SLTreeItem.h"

#include <memory>
#include <string>
#include <vector>

// A tree of row records shown as a list: a record is listed only while all its ancestors are
// expanded, directly below its parent's row and its elder siblings' listed subtrees. The
// list's rows are what a view shows; expanding lists a node's children (collapsed), and
// collapsing unlists its whole subtree and collapses it. Also the rules of the list's
// in-place editors (which click opens which editor, when an edit box commits) and where a
// row's expand button lies, so that a view only draws and forwards.
//
// Changes to the list are told to one listener (a view's item model) before and after they
// happen; a batch (a refill) is told as one reset. User-interface thread only.
class CSLTreeRows {
public:
    class IListener {
    public:
        virtual ~IListener() = default;
        virtual void BeginReset() = 0;
        virtual void EndReset() = 0;
        virtual void BeginInsert(int first, int count) = 0;
        virtual void EndInsert() = 0;
        virtual void BeginRemove(int first, int count) = 0;
        virtual void EndRemove() = 0;
        // Texts of the listed rows first..last changed.
        virtual void RowsChanged(int first, int last) = 0;
    };

    // What a click in a cell opens.
    enum class EEditor { None, DropDown, EditBox };
    // What an edit box does with its text when it ends.
    enum class ECommit { Close, StayOpen, Notify };
    struct Rect {
        int left, top, right, bottom;
        bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };

    static constexpr int kColumns = 4;
    static constexpr int kIndent = 14;

    CSLTreeRows() = default;
    virtual ~CSLTreeRows() = default;
    CSLTreeRows(const CSLTreeRows&) = delete;
    CSLTreeRows& operator=(const CSLTreeRows&) = delete;

    void SetListener(IListener* listener) { m_listener = listener; }

    // A new record under parent with texts[0] = text; a top-level record (null parent) is
    // listed at once at the end of the list.
    SLTreeItem* AddItem(SLTreeItem* parent, const std::string& text, uint32_t kind);
    // Lists the record at index; false when the index lies outside the list.
    bool ShowItem(SLTreeItem* record, int index);
    // The record's list index, -1 when it is not listed.
    int FindItemIndex(const SLTreeItem* record) const;
    // Stores the text in the column; false for a null record, a column outside the four, or
    // a record that is not listed (the text is stored anyway).
    bool SetCellText(SLTreeItem* record, int column, const std::string& text);
    // mode 0 inverts the node's state, mode 2 only expands; index is the node's list index.
    void ToggleItem(SLTreeItem* record, int index, int mode);
    // Unlists the record and its subtree, and collapses the subtree.
    void HideItem(SLTreeItem* record);
    std::string GetCellText(int index, int column) const;
    // The selected row's four texts joined by blanks; empty for no selection (-1).
    std::string GetSelectedText(int selected) const;
    // The key a row's tip is kept under: texts[0], with a "." in front for a row below the
    // second level.
    std::string GetTipKey(int index) const;

    int Count() const { return static_cast<int>(m_rows.size()); }
    SLTreeItem* ItemAt(int index) const;
    // Unlists every row; the records stay.
    void DeleteAllItems();
    // Unlists every row and frees every record.
    void FreeAll();

    // Which editor a click in column of the row at index opens.
    EEditor EditorForClick(int index, int column, bool editMode, bool editorOpen) const;
    // An edit box that started with start and holds text: empty start closes it, an empty
    // text keeps it open, an unchanged one closes it, a changed one is sent and closes it.
    static ECommit CommitOfEditBox(const std::string& start, const std::string& text);
    // The expand button of a row of that level whose bounds start at (left, top), rowHeight
    // high.
    static Rect ExpandButton(int level, int left, int top, int rowHeight);
    // Where a row's label starts after its indentation and button.
    static int LabelLeft(int level, int left) { return left + kIndent * level + 18; }

    // The tip shown for the row at index; empty for none.
    virtual std::string TipText(int index) const;
    // An in-place edit of the row at index ended with text in column (index -1: cancelled).
    virtual void EndLabelEdit(int index, int column, const std::string& text);

protected:
    // Tells the listener nothing for its scope but one reset around it.
    class ResetScope {
    public:
        explicit ResetScope(CSLTreeRows& rows);
        ~ResetScope();
        ResetScope(const ResetScope&) = delete;
        ResetScope& operator=(const ResetScope&) = delete;

    private:
        CSLTreeRows& m_rows;
    };
    // Tells the listener that the texts of every listed row may have changed.
    void NotifyAllChanged();
    void NotifyChanged(const SLTreeItem* record);

private:
    bool Quiet() const { return !m_listener || m_quiet > 0; }
    void InsertRows(int index, const std::vector<SLTreeItem*>& records);
    void RemoveRows(int first, int count);
    // The end of the listed subtree of the row at index.
    int SubtreeEnd(int index) const;
    static void Collapse(SLTreeItem& record);

    std::vector<std::unique_ptr<SLTreeItem>> m_tops;
    std::vector<SLTreeItem*> m_rows;
    IListener* m_listener = nullptr;
    int m_quiet = 0;
};
