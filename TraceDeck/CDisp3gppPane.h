#pragma once
#include <QDockWidget>

#include <cstdint>
#include <string>

class QMenu;
class QTextEdit;

// The log viewer's "ASN1/NAS" pane: a read-only text view of the decoded signalling message of
// the selected row, light text on the list's dark background. Its context menu (menu 336:
// "Select &All", "&Copy", Copy only with a selection) acts on the text. The frame composes
// the text (MessageText) and sets it. User-interface thread.
class CDisp3gppPane : public QDockWidget {
    Q_OBJECT
public:
    enum Command { SelectAll = 32020, Copy = 32021 };

    explicit CDisp3gppPane(QWidget* parent = nullptr);

    // "Index:<message number>\n<decoded text>".
    static std::string MessageText(uint64_t messageNo, const std::string& decoded);
    void SetText(const std::string& text);
    std::string Text() const;
    void SetPaneFont(const QFont& font);
    QTextEdit& Edit() const { return *m_edit; }
    // The context menu as it last opened (its Copy follows the selection then).
    QMenu* ContextMenu() const { return m_menu; }
    void PrepareContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTextEdit* m_edit;
    QMenu* m_menu;
    QAction* m_copy;
    bool m_hasSelection = false;
};
