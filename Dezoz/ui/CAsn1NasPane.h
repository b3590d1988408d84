#pragma once
#include "ui/ColorRef.h"

#include <QDockWidget>

#include <string>

class QAction;
class QMenu;
class QTextEdit;

// The viewers' "ASN1/NAS" docking pane: a read-only text view of the decoded signalling
// message of the selected row, white text on the viewer's list background. Its context menu
// ("Select &All", "&Copy", Copy only when the text had a selection as the menu opened) acts on
// the text. The frame sets the text and the font. User-interface thread.
class CAsn1NasPane : public QDockWidget {
    Q_OBJECT
public:
    explicit CAsn1NasPane(COLORREF background, QWidget* parent = nullptr);

    void SetText(const std::string& text);
    std::string Text() const;
    void SetPaneFont(const QFont& font);
    QTextEdit& Edit() const { return *m_edit; }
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
