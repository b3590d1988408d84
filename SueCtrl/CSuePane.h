#pragma once
#include "Sue/CSueDocument.h"

#include <QDockWidget>

#include <cstdint>
#include <string>

class CSueDataManager;
class CSueTreeCtrl;
class QLabel;
class INotifier;

// A docking pane that shows one decoded buffer as a structure tree (light text on slate), with
// a line above it that says why an open shows no tree (the element budget refused it). Its
// owner hands it the deliverable's own structure data manager and a notifier for its message
// boxes, opens buffers in it and carries out the commands of its context menu
// ("&Hexadecimal Display", "&Edit Mode", "&Copy", "&Save As Text"), which the pane only
// announces (CommandRequested) with their command ids. User-interface thread; the saved text
// is written on the document's thread.
class CSuePane : public QDockWidget {
    Q_OBJECT
public:
    enum Command { HexadecimalDisplay = 32771, Copy = 32772, SaveText = 32773, EditMode = 32774 };

    CSuePane(CSueDataManager& manager, INotifier& notifier, QWidget* parent = nullptr);
    ~CSuePane() override;

    // Decodes length bytes (none: the structure undecoded, over the cached buffer) as the
    // named structure and shows it; the data manager's result. A buffer that does not decode
    // leaves the tree as it was.
    int OpenStructName(const std::string& name, const uint8_t* data, int length);
    void OpenAlterNvmStruct(const std::string& name, const uint8_t* data, int length);
    // Shows no tree.
    void Clear();

    bool HexDisplay() const { return m_document.HexDisplay(); }
    // The mode of the next open; the tree shown switches at once.
    void SetHexDisplay(bool hexadecimal) { m_document.SetHexDisplay(hexadecimal); }
    CSueTreeCtrl& Tree() const { return *m_tree; }
    // The line above the tree that says why the last open shows no tree (hidden otherwise).
    QLabel& NoticeLabel() const { return *m_notice; }
    CSueDocument& Document() { return m_document; }

    // Puts the text on the clipboard; false when it cannot be.
    static bool CopyToClipboard(const std::string& text);
    // The Copy command: the selected row's text (CSLTreeCtrl::GetSelectedText) goes to the
    // clipboard. Without a selection nothing is copied and the clipboard keeps what it held:
    // false then.
    bool CopySelectedRow();
    // Asks for a file and saves the tree's lines there.
    void SaveAsText();
    // Saves the tree's lines to path on the document's thread; false (told by a message box)
    // without a tree. A file that cannot be written is told by a message box when the
    // document's thread is done.
    bool SaveAsTextTo(const std::string& path);
    // The context menu as it shows (for its owner's pictures and tests).
    QMenu* ContextMenu() const { return m_menu; }

signals:
    void CommandRequested(int command);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool HasLines();
    void ShowNotice();

    CSueDocument m_document;
    INotifier& m_notifier;
    CSueTreeCtrl* m_tree;
    QLabel* m_notice;
    QMenu* m_menu;
};
