#pragma once
#include "core/INotifier.h"
#include "trace/filter/IOmnitraceFilterEvent.h"
#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CColorButton;
class CMessageFilterEditor;
class CTreeCtrlEx;
class QCheckBox;
class QFont;
class QTreeWidgetItem;

// "Message Filter": every message of the database in a check tree under "All" (cores, modules,
// messages), a box per node; a checked message passes the viewers' filter. Modeless, kept by
// the main window and shown again on its next request. It shows the editor's tree and
// forwards the user's clicks, buttons and file choices to it (CMessageFilterEditor); it
// listens to the filter while it exists and detaches itself when it goes.
// The tree's items are made, once the editor has made its tree, and its boxes set again
// after a load, in the editor's batches, one batch an event-loop turn, so the window stays
// usable meanwhile; "Expand/Collapse All" and "Show One Layer" wait for the whole tree. Files are read and written on the editor's
// file job, whose end comes back as a window message; Load and Save wait for it.
// User-interface thread only; the destructor joins the file job.
class COmnitraceFilterDlg : public CThemedDialog, public IOmnitraceFilterEvent {
public:
    static constexpr int kTopBand = 35; // the band of "Expand/Collapse All" above the tree
    static constexpr unsigned WM_FILTER_FILE_DONE = WM_USER + 225; // the editor's file job ended
    using ShowMessage = std::function<void(const std::string& text, const std::string& caption, INotifier::Icon)>;

    // font: the main window's display font for the tree (null keeps the default).
    COmnitraceFilterDlg(std::unique_ptr<CMessageFilterEditor> editor, ShowMessage showMessage, const QFont* font,
                        QWidget* parent = nullptr);
    ~COmnitraceFilterDlg() override;

    // A new display font for the tree.
    void ApplyUiFont(const QFont& font);
    // What "&Save" and "&Load" do with the chosen file: start the file job; its box, and
    // after a load the boxes of the tree, follow when it ends.
    void SaveTo(const std::string& path);
    void LoadFrom(const std::string& path);
    // A batch of the tree or a file job is still to come.
    bool IsBusy() const;

    CMessageFilterEditor& Editor() const { return *m_editor; }
    CTreeCtrlEx* Tree() const { return m_tree; }
    // The tree item of an editor node that has been made.
    QTreeWidgetItem* Item(int node) const { return m_items.at(static_cast<size_t>(node)); }
    // Nodes [0, MadeCount()) have their items.
    int MadeCount() const { return static_cast<int>(m_items.size()); }
    QCheckBox* ExpandAll() const { return m_expandAll; }
    CColorButton* LoadButton() const { return m_load; }
    CColorButton* SaveButton() const { return m_save; }
    CColorButton* OkButton() const { return m_ok; }
    CColorButton* CancelButton() const { return m_cancel; }
    CColorButton* ApplyButton() const { return m_apply; }
    CColorButton* OneLayerButton() const { return m_oneLayer; }

    // The filter's notices.
    void OnFilterChanged(uint32_t msgId, int pass) override;
    void OnFilterTableReloaded() override;
    void OnAllFiltersChanged(int pass) override;

protected:
    bool event(QEvent* event) override;

private:
    void StartBatches();
    void InsertBatch();
    void AddItems(const std::vector<int>& made);
    void FinishBatches();
    void EnableButtons();
    QTreeWidgetItem* MadeItem(int node) const;
    QTreeWidgetItem* LeafItem(uint32_t msgId) const;
    void OnFileDone();
    void OnCheckChanged(QTreeWidgetItem* item);
    void OnExpandAll();
    void OnApply();
    void OnOk();
    void OnSave();
    void OnLoad();
    std::string AskPath(bool save);

    std::unique_ptr<CMessageFilterEditor> m_editor;
    ShowMessage m_showMessage;
    std::vector<QTreeWidgetItem*> m_items; // by editor node, those made so far
    QTimer m_batchTimer;
    CWindowMessageMap m_messages;
    QCheckBox* m_expandAll = nullptr;
    CTreeCtrlEx* m_tree = nullptr;
    CColorButton* m_load = nullptr;
    CColorButton* m_save = nullptr;
    CColorButton* m_ok = nullptr;
    CColorButton* m_cancel = nullptr;
    CColorButton* m_apply = nullptr;
    CColorButton* m_oneLayer = nullptr;
};
