/*
 * Shows the audio modes as a tree in a dock pane and turns a click into a mode value for the
 * callback. FillModeTree stores each value as user data on its item, and OnClickItem reads it back
 * together with the item's depth. The filling is static, so another window can build the same tree
 * with check boxes.
 */
#include "CAudioTreePane.h"

#include "core/CAudioBenchController.h"
#include "ui/CTreeCtrlEx.h"

#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
// Counts the ancestors: the root gives 0, a device 1, a mode 2. Null gives 0 too, so a caller must
// test for null itself.
int Depth(const QTreeWidgetItem* item)
{
    int depth = 0;
    for (; item && item->parent(); item = item->parent())
        ++depth;
    return depth;
}
} // namespace

CAudioTreePane::CAudioTreePane(ModeChanged changed, QWidget* parent)
    : QDockWidget(QStringLiteral("Properties"), parent), m_changed(std::move(changed)), m_tree(new CTreeCtrlEx)
{
    setObjectName(QStringLiteral("AudioTreePane"));
    m_tree->setObjectName(QStringLiteral("AudioModeTree"));
    FillModeTree(*m_tree, false);
    auto* face = new QWidget;
    auto* layout = new QVBoxLayout(face);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_tree);
    setWidget(face);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnClickItem(item); });
}

void CAudioTreePane::FillModeTree(CTreeCtrlEx& tree, bool checkBoxes)
{
    using Controller = CAudioBenchController;
    tree.clear();
    tree.setHeaderHidden(true);
    tree.setStyleSheet(QStringLiteral("QTreeWidget { background-color: rgb(71, 84, 105); color: white; }"));
    const auto make = [&](const char* text, QTreeWidgetItem* parent, uint32_t data) {
        QTreeWidgetItem* item = checkBoxes ? tree.InsertItem(text, parent) : nullptr;
        // Without check boxes, or when InsertItem gives no item, a plain item is made and hung
        // under its parent, or at the top level if there is none.
        if (!item) {
            item = new QTreeWidgetItem(QStringList{QString::fromUtf8(text)});
            parent ? parent->addChild(item) : tree.addTopLevelItem(item);
        }
        item->setData(0, Qt::UserRole, data);
        return item;
    };
    QTreeWidgetItem* root = make("Audio", nullptr, 0);
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    QTreeWidgetItem* first = nullptr;
    for (int device = 0; device < 4; ++device) {
        QTreeWidgetItem* node = make(Controller::kDeviceNames[device], root, 0);
        for (int mode = 0; mode < 3; ++mode) {
            QTreeWidgetItem* leaf = make(Controller::kModeNames[mode], node, Controller::ModeValue(mode, device));
            if (!first)
                first = leaf;
        }
        node->setExpanded(true);
    }
    root->setExpanded(true);
    // This does not emit itemClicked, so filling the tree reports no mode.
    tree.setCurrentItem(first);
    tree.scrollToTop();
}

uint32_t CAudioTreePane::ItemModeValue(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toUInt() : 0;
}

void CAudioTreePane::OnClickItem(QTreeWidgetItem* item)
{
    // The controller judges the click by depth and writes the new value into m_modeValue; when it
    // returns false the callback is not called.
    if (!item || !CAudioBenchController::ClickModeValue(Depth(item), ItemModeValue(item), m_modeValue))
        return;
    if (m_changed)
        m_changed(m_modeValue);
}
