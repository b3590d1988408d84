#pragma once
// Clicks on tree items as a person makes them: where an item's check box is drawn.
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

namespace zirktest {

// The centre of the item's check box, in the tree's viewport.
inline QPoint CheckBoxCentre(QTreeWidget& tree, QTreeWidgetItem* item)
{
    QStyleOptionViewItem option;
    option.initFrom(tree.viewport());
    option.rect = tree.visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.checkState = item->checkState(0);
    return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree).center();
}

} // namespace zirktest
