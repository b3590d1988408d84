#pragma once
#include <QDockWidget>

#include <cstdint>
#include <functional>

class CTreeCtrlEx;
class QTreeWidgetItem;

// The "Properties" pane: the tree of the audio devices with their modes (root "Audio"). A
// click on a mode makes its mode value the module's; a device node gives 0; the root nothing.
// The pane only shows and forwards: the new value goes to the frame's callback.
// User-interface thread.
class CAudioTreePane : public QDockWidget {
public:
    static constexpr int kPaneId = 13021;
    using ModeChanged = std::function<void(uint32_t modeValue)>;

    CAudioTreePane(ModeChanged changed, QWidget* parent = nullptr);

    // Fills a tree with the mode tree: root "Audio" (bold), the four devices, their three
    // modes with their mode values as item data; expanded, "Handset"/"NB" selected.
    static void FillModeTree(CTreeCtrlEx& tree, bool checkBoxes);
    static uint32_t ItemModeValue(const QTreeWidgetItem* item);

    CTreeCtrlEx& Tree() const { return *m_tree; }
    uint32_t ModeValue() const { return m_modeValue; }
    // What a click on the item does.
    void OnClickItem(QTreeWidgetItem* item);

private:
    ModeChanged m_changed;
    CTreeCtrlEx* m_tree;
    uint32_t m_modeValue = 0;
};
