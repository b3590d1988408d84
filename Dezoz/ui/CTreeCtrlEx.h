#pragma once
#include "ui/CThemedTreeCtrl.h"

#include <string>

// A themed tree with check boxes on every item. A change the user makes, or SetCheckEx,
// spreads down to every descendant and up the ancestors, so that an item stays checked
// whenever anything below it is checked.
class CTreeCtrlEx : public CThemedTreeCtrl {
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);
    ~CTreeCtrlEx() override;

    // The filter windows' look: light text (220, 220, 220) on blue-grey (119, 138, 169).
    void UseFilterColors();

    // A new item with an unchecked box, last under the parent (or at the top level).
    QTreeWidgetItem* InsertItem(const std::string& text, QTreeWidgetItem* parent = nullptr);
    // A new item with its box, in no tree yet: many are added at once (addChildren) far more
    // cheaply than one by one into a shown tree.
    static QTreeWidgetItem* MakeItem(const std::string& text, bool check);

    static bool GetCheck(const QTreeWidgetItem* item);
    // Sets the box without spreading the change.
    static void SetCheck(QTreeWidgetItem* item, bool check);

    // Sets the box and spreads the change; 0 without an item.
    int SetCheckEx(QTreeWidgetItem* item, int check);
    // Depth-first pre-order successor; null after the last item.
    QTreeWidgetItem* GetNextItem(QTreeWidgetItem* item) const;
    QTreeWidgetItem* GetRootItem() const;
    void ExpandAndCollapseAll(int expand);
    // Everything collapsed except the root item.
    void ExpandOneLayer();
    // A direct child of the parent whose text is exactly the text.
    static QTreeWidgetItem* FindChildItem(const QTreeWidget* tree, QTreeWidgetItem* parent,
                                          const std::string& text);
    // Recomputes the boxes of the item's subtree from its leaves up; ancestors stay as they are.
    void UpdateNodeState(QTreeWidgetItem* item);

signals:
    // The user changed an item's box (after the change has spread).
    void CheckChangedByUser(QTreeWidgetItem* item);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Propagate(QTreeWidgetItem* item);
    static void SetSubtree(QTreeWidgetItem* item, bool check);
    static bool HasCheckedChild(const QTreeWidgetItem* item);
    bool UpdateSubtree(QTreeWidgetItem* item);
};
