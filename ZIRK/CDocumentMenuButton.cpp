/*
 * Keeps a drop-down button at the right end of an MDI area's tab row and builds its menu from the
 * open subwindows. An event filter on the area and its tab bar calls Place() whenever either is
 * resized, shown or hidden, and aboutToShow calls FillMenu(), so neither position nor entries need
 * updating elsewhere.
 */
#include "CDocumentMenuButton.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

#include <algorithm>

CDocumentMenuButton::CDocumentMenuButton(QMdiArea& area, QAction* windows)
    : QToolButton(&area), m_area(area), m_windows(windows)
{
    setObjectName(QStringLiteral("DocumentMenu"));
    setArrowType(Qt::DownArrow);
    setAutoRaise(true);
    setToolTip(QStringLiteral("Active Documents"));
    setPopupMode(QToolButton::InstantPopup);
    // The arrow is the button's face; the popup's own mark would draw a second one.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    setMenu(&m_menu);
    connect(&m_menu, &QMenu::aboutToShow, this, [this] { FillMenu(); });
    // Null when the area has no tab bar at this moment; the button then stays hidden, as the
    // search is not repeated.
    m_tabs = area.findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
    area.installEventFilter(this);
    if (m_tabs)
        m_tabs->installEventFilter(this);
    Place();
}

CDocumentMenuButton::~CDocumentMenuButton() = default;

void CDocumentMenuButton::FillMenu()
{
    // Deletes the entries the menu made itself; m_windows was only added, not owned, and survives
    // to be added again.
    m_menu.clear();
    QMdiSubWindow* active = m_area.activeSubWindow();
    for (QMdiSubWindow* document : m_area.subWindowList(QMdiArea::CreationOrder)) {
        if (document->isHidden())
            continue;
        QAction* entry = m_menu.addAction(document->windowTitle());
        entry->setCheckable(true);
        entry->setChecked(document == active);
        // The subwindow may be destroyed before its entry is chosen; the guarded pointer is null
        // then and the click does nothing.
        QPointer<QMdiSubWindow> chosen(document);
        connect(entry, &QAction::triggered, this, [this, chosen] {
            if (chosen)
                m_area.setActiveSubWindow(chosen);
        });
    }
    if (m_windows) {
        if (!m_menu.isEmpty())
            m_menu.addSeparator();
        m_menu.addAction(m_windows);
    }
}

bool CDocumentMenuButton::eventFilter(QObject* watched, QEvent* event)
{
    // The area lays its tab row out on its own resize, after this filter: the row's room is
    // set here first.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == &m_area || watched == m_tabs)
            Place();
        break;
    default:
        break;
    }
    return QToolButton::eventFilter(watched, event);
}

void CDocumentMenuButton::Place()
{
    // isHidden() looks at the row's own state, so a row whose window is not yet on screen still
    // gets its button.
    if (!m_tabs || m_tabs->isHidden()) {
        hide();
        return;
    }
    const int side = m_tabs->sizeHint().height();
    // The button is a square as high as the row: with an area 800 wide and a row 24 high, the tabs
    // get at most 776 and the button starts at x = 776.
    m_tabs->setMaximumWidth(std::max(0, m_area.width() - side));
    setGeometry(m_area.width() - side, m_tabs->y(), side, side);
    show();
    raise();
}
