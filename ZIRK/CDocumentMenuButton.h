#pragma once
#include <QMenu>
#include <QPointer>
#include <QToolButton>

class QMdiArea;
class QTabBar;

// The document menu at the right of the tabbed area's tab row: a button whose menu lists the
// open documents (choosing one activates it) and then the window manager's command
// ("&Windows..."). It follows the tab row: shown with it, at its right end, the tabs keeping
// clear of it. User-interface thread only.
class CDocumentMenuButton : public QToolButton {
public:
    CDocumentMenuButton(QMdiArea& area, QAction* windows);
    ~CDocumentMenuButton() override;

    // Fills the menu with the documents as they are now; done each time it opens.
    void FillMenu();
    QMenu& Menu() { return m_menu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    QMdiArea& m_area;
    QPointer<QAction> m_windows;
    QPointer<QTabBar> m_tabs;
    QMenu m_menu;
};
