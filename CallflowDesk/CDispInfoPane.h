#pragma once
#include <QDockWidget>

#include <string>

class QAction;
class QMenu;
class QTextEdit;

// The signalling viewer's "ASN1/NAS" pane: a read-only text view of the decoded message of
// the selected row, light text on the list's dark background. Its context menu (menu 8013:
// "Select &All", "&Copy", Copy only with a selection) acts on the text.
// User-interface thread.
class CDispInfoPane : public QDockWidget {
    Q_OBJECT
public:
    enum Command { SelectAll = 32020, Copy = 32021 };
    static constexpr int kId = 32012;

    explicit CDispInfoPane(QWidget* parent = nullptr);

    void SetText(const std::string& text);
    std::string Text() const;
    void SetPaneFont(const QFont& font);
    QTextEdit& Edit() const { return *m_edit; }
    bool HasSelection() const;
    QMenu* ContextMenu() const { return m_menu; }
    // The menu's Copy follows the text's selection as the menu opens.
    void PrepareContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTextEdit* m_edit;
    QMenu* m_menu;
    QAction* m_copy;
};
