/*
 * Keeps the check boxes of a tree consistent between parents and children. User clicks and keys
 * are noticed by comparing an item's box before and after the base class handles the event;
 * Propagate then spreads the change, and only after that is CheckChangedByUser emitted. SetCheckEx
 * spreads in the same way without the signal. SetCheck and MakeItem change one box only, so code
 * that builds a tree with them can call UpdateNodeState afterwards to bring the parents in line.
 */
#include "CTreeCtrlEx.h"

#include "ui/ColorRef.h"

#include <QKeyEvent>
#include <QMouseEvent>

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : CThemedTreeCtrl(parent) {}

CTreeCtrlEx::~CTreeCtrlEx() = default;

void CTreeCtrlEx::UseFilterColors()
{
    // A COLORREF holds red in its low byte, so 0xA98A77 is 119, 138, 169 and appears in the style
    // sheet as #778aa9.
    constexpr COLORREF kBackground = 0xA98A77;
    constexpr COLORREF kText = 0xDCDCDC;
    setStyleSheet(QStringLiteral("QTreeWidget { background: %1; color: %2; }")
                      .arg(ToQColor(kBackground).name(), ToQColor(kText).name()));
}

QTreeWidgetItem* CTreeCtrlEx::InsertItem(const std::string& text, QTreeWidgetItem* parent)
{
    QTreeWidgetItem* item = MakeItem(text, false);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

QTreeWidgetItem* CTreeCtrlEx::MakeItem(const std::string& text, bool check)
{
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(text)});
    // Without auto-tristate Qt does not work out a parent's box from its children; the spreading
    // here is the only rule.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    SetCheck(item, check);
    return item;
}

bool CTreeCtrlEx::GetCheck(const QTreeWidgetItem* item)
{
    // A null item and a partially checked box both count as unchecked.
    return item && item->checkState(0) == Qt::Checked;
}

void CTreeCtrlEx::SetCheck(QTreeWidgetItem* item, bool check)
{
    if (item)
        item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
}

int CTreeCtrlEx::SetCheckEx(QTreeWidgetItem* item, int check)
{
    // An item of another tree, or of none, is refused with 0. Otherwise the state is spread even
    // if the item's own box already had it.
    if (!item || item->treeWidget() != this)
        return 0;
    SetCheck(item, check != 0);
    Propagate(item);
    return 1;
}

void CTreeCtrlEx::SetSubtree(QTreeWidgetItem* item, bool check)
{
    for (int i = 0; i < item->childCount(); ++i) {
        SetCheck(item->child(i), check);
        SetSubtree(item->child(i), check);
    }
}

bool CTreeCtrlEx::HasCheckedChild(const QTreeWidgetItem* item)
{
    // Looking at direct children is enough while the boxes are consistent: a checked item further
    // down has a checked parent at each level.
    for (int i = 0; i < item->childCount(); ++i) {
        if (GetCheck(item->child(i)))
            return true;
    }
    return false;
}

void CTreeCtrlEx::Propagate(QTreeWidgetItem* item)
{
    const bool check = GetCheck(item);
    SetSubtree(item, check);
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
        // When unchecking, the climb stops at the first ancestor with another checked child: it
        // stays checked, and so do those above it. When checking, it goes on to the top.
        if (!check && HasCheckedChild(up))
            break;
        SetCheck(up, check);
    }
}

QTreeWidgetItem* CTreeCtrlEx::GetRootItem() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

QTreeWidgetItem* CTreeCtrlEx::GetNextItem(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    if (item->childCount() > 0)
        return item->child(0);
    // Climbs until some level has a next sibling. In A(B(D), C), D has none, so the loop goes up
    // to B and returns C; after C it runs out at the top and gives null.
    for (QTreeWidgetItem* at = item; at; at = at->parent()) {
        QTreeWidgetItem* parent = at->parent();
        const int index = parent ? parent->indexOfChild(at) : indexOfTopLevelItem(at);
        const int count = parent ? parent->childCount() : topLevelItemCount();
        if (index + 1 < count)
            return parent ? parent->child(index + 1) : topLevelItem(index + 1);
    }
    return nullptr;
}

// The view's own walk lays the tree out once; item by item it would lay it out at every
// step (half a second for 30,000 items).
void CTreeCtrlEx::ExpandAndCollapseAll(int expand)
{
    if (expand != 0)
        expandAll();
    else
        collapseAll();
}

void CTreeCtrlEx::ExpandOneLayer()
{
    ExpandAndCollapseAll(0);
    // Only the first top-level item is opened; other top-level items stay collapsed.
    if (QTreeWidgetItem* root = GetRootItem())
        root->setExpanded(true);
}

QTreeWidgetItem* CTreeCtrlEx::FindChildItem(const QTreeWidget*, QTreeWidgetItem* parent,
                                            const std::string& text)
{
    // An empty text finds nothing, even if a child has an empty label. Among equal labels the
    // first child wins.
    if (!parent || text.empty())
        return nullptr;
    const QString wanted = QString::fromStdString(text);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == wanted)
            return parent->child(i);
    }
    return nullptr;
}

bool CTreeCtrlEx::UpdateSubtree(QTreeWidgetItem* item)
{
    // A leaf keeps its box and is the source of truth for the items above it.
    if (item->childCount() == 0)
        return GetCheck(item);
    bool any = false;
    for (int i = 0; i < item->childCount(); ++i)
        any = UpdateSubtree(item->child(i)) || any;
    SetCheck(item, any);
    return any;
}

void CTreeCtrlEx::UpdateNodeState(QTreeWidgetItem* item)
{
    if (item)
        UpdateSubtree(item);
}

void CTreeCtrlEx::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const bool before = GetCheck(item);
    CThemedTreeCtrl::mouseReleaseEvent(event);
    // The box toggles on release; a change means the click hit the item's check box.
    if (item && GetCheck(item) != before) {
        // Made current before the signal, so a slot finds the item selected and its change already
        // spread.
        setCurrentItem(item);
        Propagate(item);
        emit CheckChangedByUser(item);
    }
}

void CTreeCtrlEx::keyPressEvent(QKeyEvent* event)
{
    QTreeWidgetItem* item = currentItem();
    const bool before = GetCheck(item);
    CThemedTreeCtrl::keyPressEvent(event);
    // A key can also move the current item, so the box counts as toggled only if Space was pressed
    // and the item is still current.
    if (event->key() == Qt::Key_Space && item && item == currentItem() && GetCheck(item) != before) {
        Propagate(item);
        emit CheckChangedByUser(item);
    }
}
