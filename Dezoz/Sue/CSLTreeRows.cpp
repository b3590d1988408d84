/*
 * Keeps a tree of owned records and, beside it, a flat list of pointers to the records a view
 * shows, and turns tree operations into inserts and removals of adjacent rows. Records belong to
 * their parent's children or to m_tops, so taking a row off the list frees nothing. InsertRows and
 * RemoveRows bracket their change with listener calls, while FreeAll empties both containers
 * inside one reset. The extent of a subtree is read from the levels of the rows alone, so the list
 * has to stay in tree order.
 */
#include "CSLTreeRows.h"

#include <algorithm>

SLTreeItem* CSLTreeRows::AddItem(SLTreeItem* parent, const std::string& text, uint32_t kind)
{
    auto record = std::make_unique<SLTreeItem>();
    record->kind = kind;
    record->texts[0] = text;
    record->parent = parent;
    record->level = parent ? parent->level + 1 : 1;
    SLTreeItem* added = record.get();
    auto& siblings = parent ? parent->children : m_tops;
    // The link is set before the push, while back() is still the elder sibling.
    if (!siblings.empty())
        siblings.back()->nextSibling = added;
    siblings.push_back(std::move(record));
    // A child is not listed here even if its parent is expanded; it waits for the next expansion
    // or for ShowItem.
    if (!parent)
        InsertRows(Count(), {added});
    return added;
}

bool CSLTreeRows::ShowItem(SLTreeItem* record, int index)
{
    // An index equal to Count() is valid and appends.
    if (!record || index < 0 || index > Count())
        return false;
    InsertRows(index, {record});
    return true;
}

int CSLTreeRows::FindItemIndex(const SLTreeItem* record) const
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), record);
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

bool CSLTreeRows::SetCellText(SLTreeItem* record, int column, const std::string& text)
{
    if (!record || column < 0 || column >= kColumns)
        return false;
    record->texts[static_cast<size_t>(column)] = text;
    const int index = FindItemIndex(record);
    if (index < 0)
        return false;
    if (!Quiet())
        m_listener->RowsChanged(index, index);
    return true;
}

void CSLTreeRows::ToggleItem(SLTreeItem* record, int index, int mode)
{
    if (!record || !record->HasChildren() || (mode != 0 && mode != 2))
        return;
    // The caller's index is only a hint: if that row holds another record the list is searched,
    // and -1 means the node is not listed.
    if (index < 0 || index >= Count() || m_rows[static_cast<size_t>(index)] != record)
        index = FindItemIndex(record);
    if (record->expanded) {
        if (mode != 0)
            return;
        // A node at row 3 whose subtree ends at 7 loses 7 - 3 - 1 = 3 rows, 4 to 6; its own row
        // stays.
        if (index >= 0)
            RemoveRows(index + 1, SubtreeEnd(index) - index - 1);
        Collapse(*record);
    } else {
        if (index >= 0) {
            std::vector<SLTreeItem*> children;
            children.reserve(record->children.size());
            for (const auto& child : record->children)
                children.push_back(child.get());
            // Only direct children are listed. Collapse clears the flags below a closed node, so
            // that they come back closed.
            InsertRows(index + 1, children);
        }
        record->expanded = true;
    }
    // The row's button turns.
    if (index >= 0 && !Quiet())
        m_listener->RowsChanged(index, index);
}

void CSLTreeRows::HideItem(SLTreeItem* record)
{
    if (!record)
        return;
    const int index = FindItemIndex(record);
    if (index >= 0)
        RemoveRows(index, SubtreeEnd(index) - index);
    Collapse(*record);
}

void CSLTreeRows::Collapse(SLTreeItem& record)
{
    if (!record.expanded)
        return;
    record.expanded = false;
    for (const auto& child : record.children)
        Collapse(*child);
}

// Scans forward while rows are deeper than the start. With levels 1, 2, 3, 2 the subtree of row 1
// ends at 3, because row 3 is on the same level again.
int CSLTreeRows::SubtreeEnd(int index) const
{
    const int level = m_rows[static_cast<size_t>(index)]->level;
    int end = index + 1;
    while (end < Count() && m_rows[static_cast<size_t>(end)]->level > level)
        ++end;
    return end;
}

std::string CSLTreeRows::GetCellText(int index, int column) const
{
    const SLTreeItem* record = ItemAt(index);
    if (!record || column < 0 || column >= kColumns)
        return {};
    return record->texts[static_cast<size_t>(column)];
}

std::string CSLTreeRows::GetSelectedText(int selected) const
{
    const SLTreeItem* record = ItemAt(selected);
    if (!record)
        return {};
    const auto& t = record->texts;
    return t[0] + " " + t[1] + " " + t[2] + " " + t[3];
}

std::string CSLTreeRows::GetTipKey(int index) const
{
    const SLTreeItem* record = ItemAt(index);
    if (!record)
        return {};
    return record->parent && record->parent->parent ? "." + record->texts[0] : record->texts[0];
}

SLTreeItem* CSLTreeRows::ItemAt(int index) const
{
    return index >= 0 && index < Count() ? m_rows[static_cast<size_t>(index)] : nullptr;
}

void CSLTreeRows::DeleteAllItems()
{
    RemoveRows(0, Count());
}

void CSLTreeRows::FreeAll()
{
    ResetScope reset(*this);
    // The row pointers go first, so that none is left pointing at a freed record.
    m_rows.clear();
    m_tops.clear();
}

CSLTreeRows::EEditor CSLTreeRows::EditorForClick(int index, int column, bool editMode, bool editorOpen) const
{
    const SLTreeItem* record = ItemAt(index);
    if (!record)
        return EEditor::None;
    // The drop-down does not depend on edit mode, and the edit box does not depend on an editor
    // being open.
    if (column == 1 && !editorOpen && record->editorKind == 1)
        return EEditor::DropDown;
    if (editMode && record->editorKind == 0 && column == 2)
        return EEditor::EditBox;
    return EEditor::None;
}

CSLTreeRows::ECommit CSLTreeRows::CommitOfEditBox(const std::string& start, const std::string& text)
{
    // Tested first, so a box that started empty closes without a notification whatever was typed.
    if (start.empty())
        return ECommit::Close;
    if (text.empty())
        return ECommit::StayOpen;
    return text == start ? ECommit::Close : ECommit::Notify;
}

CSLTreeRows::Rect CSLTreeRows::ExpandButton(int level, int left, int top, int rowHeight)
{
    Rect button{};
    // At level 2 with left 0 the button spans 29 to 49; Contains excludes the right edge.
    button.left = left + kIndent * level + 1;
    button.right = button.left + 20;
    button.top = top + (rowHeight - 13) / 2;
    button.bottom = button.top + (rowHeight - 13) / 2 + 14;
    return button;
}

std::string CSLTreeRows::TipText(int) const
{
    return {};
}

void CSLTreeRows::EndLabelEdit(int, int, const std::string&) {}

CSLTreeRows::ResetScope::ResetScope(CSLTreeRows& rows) : m_rows(rows)
{
    // Scopes nest through m_quiet, and only the outermost one reports. The listener must not be
    // exchanged while a scope is open, because both ends read it afresh.
    if (m_rows.m_quiet++ == 0 && m_rows.m_listener)
        m_rows.m_listener->BeginReset();
}

CSLTreeRows::ResetScope::~ResetScope()
{
    if (--m_rows.m_quiet == 0 && m_rows.m_listener)
        m_rows.m_listener->EndReset();
}

void CSLTreeRows::NotifyAllChanged()
{
    // An empty list would give the invalid range 0 to -1.
    if (!Quiet() && Count() > 0)
        m_listener->RowsChanged(0, Count() - 1);
}

void CSLTreeRows::NotifyChanged(const SLTreeItem* record)
{
    if (Quiet())
        return;
    const int index = FindItemIndex(record);
    if (index >= 0)
        m_listener->RowsChanged(index, index);
}

void CSLTreeRows::InsertRows(int index, const std::vector<SLTreeItem*>& records)
{
    if (records.empty())
        return;
    // Decided once, so that the begin and end calls stay paired.
    const bool tell = !Quiet();
    if (tell)
        m_listener->BeginInsert(index, static_cast<int>(records.size()));
    m_rows.insert(m_rows.begin() + index, records.begin(), records.end());
    if (tell)
        m_listener->EndInsert();
}

void CSLTreeRows::RemoveRows(int first, int count)
{
    // A node without listed descendants yields a count of 0 and sends no notification.
    if (count <= 0)
        return;
    const bool tell = !Quiet();
    if (tell)
        m_listener->BeginRemove(first, count);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    if (tell)
        m_listener->EndRemove();
}
