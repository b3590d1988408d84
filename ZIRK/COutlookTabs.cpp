/*
 * Gives the tab bars of dock groups that hold a registered pane a button-like look, and gives
 * other bars their regular look back. Layout events of the main window reach eventFilter, which
 * queues one Update for the next event-loop turn. Update compares each bar's wanted look with the
 * one recorded on it and changes only those that differ. A bar is matched to its group by the set
 * of pane titles.
 */
#include "COutlookTabs.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QSet>
#include <QTabBar>
#include <QTimer>

namespace {

// State is kept as properties on the bar itself, so it goes away with the bar.
constexpr const char* kOutlookStyledProperty = "zirkOutlookTabs";
constexpr const char* kRegularExpandingProperty = "zirkRegularExpanding";
constexpr const char* kRegularDrawBaseProperty = "zirkRegularDrawBase";

// Buttons across the whole row, in the theme's light and dark blues; the chosen one lit.
const QString kOutlookSheet = QStringLiteral(
    "QTabBar::tab { min-height: 30px; padding: 2px 14px; margin: 0px; border: 1px solid #3b4453;"
    " color: #f5f5f5; font-weight: bold;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #8fa1bd, stop:1 #5d6f8e); }"
    "QTabBar::tab:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #a7b7cf, stop:1 #7184a3); }"
    "QTabBar::tab:selected { color: #1b1b1b;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbe3a1, stop:1 #eab54d); }");

// The panes of a tab bar's tabs: the main window names each tab after its pane's title.
QSet<QString> GroupTabTitles(const QTabBar* tabs)
{
    QSet<QString> titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.insert(tabs->tabText(i));
    return titles;
}

} // namespace

COutlookTabs::COutlookTabs(QMainWindow& frame) : QObject(&frame), m_frame(frame)
{
    // Tabbing, untabbing and moving panes all lay the window out again.
    m_frame.installEventFilter(this);
}

COutlookTabs::~COutlookTabs() = default;

void COutlookTabs::Add(QDockWidget* pane)
{
    // The guarded pointer turns null when the pane is destroyed; the entry stays and is skipped.
    m_panes.emplace_back(pane);
    ScheduleUpdate();
}

QTabBar* COutlookTabs::GroupTabBar(const QDockWidget* pane) const
{
    if (!pane || pane->isHidden() || pane->isFloating())
        return nullptr;
    // Titles identify the group, so tab order does not matter: panes A and B match a bar showing
    // B, A. Equal titles count once, so panes of a group need different ones.
    QSet<QString> group{pane->windowTitle()};
    for (const QDockWidget* other : m_frame.tabifiedDockWidgets(const_cast<QDockWidget*>(pane))) {
        if (!other->isHidden())
            group.insert(other->windowTitle());
    }
    // A visible pane whose only companion is hidden gives one title, hence no bar.
    if (group.size() < 2)
        return nullptr;
    // Direct children only, which leaves out tab bars inside the panes' own contents.
    for (QTabBar* tabs : m_frame.findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (!tabs->isHidden() && GroupTabTitles(tabs) == group)
            return tabs;
    }
    return nullptr;
}

bool COutlookTabs::IsOutlookStyled(const QTabBar* tabs)
{
    return tabs && tabs->property(kOutlookStyledProperty).toBool();
}

bool COutlookTabs::HoldsOutlookPane(const QTabBar* tabs) const
{
    for (const QPointer<QDockWidget>& pane : m_panes) {
        if (pane && GroupTabBar(pane) == tabs)
            return true;
    }
    return false;
}

void COutlookTabs::Update()
{
    // Cleared before the work, so a layout request caused by the restyling can queue another pass.
    // That pass finds the looks already matching and changes nothing, which ends the cycle.
    m_pending = false;
    for (QTabBar* tabs : m_frame.findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        const bool outlook = !tabs->isHidden() && HoldsOutlookPane(tabs);
        if (outlook == IsOutlookStyled(tabs))
            continue;
        if (outlook) {
            // The regular values are saved before they are overwritten, because the main window
            // may reuse this bar for a group without a registered pane.
            tabs->setProperty(kRegularExpandingProperty, tabs->expanding());
            tabs->setProperty(kRegularDrawBaseProperty, tabs->drawBase());
            tabs->setExpanding(true);
            tabs->setDrawBase(false);
            tabs->setStyleSheet(kOutlookSheet);
        } else {
            tabs->setExpanding(tabs->property(kRegularExpandingProperty).toBool());
            tabs->setDrawBase(tabs->property(kRegularDrawBaseProperty).toBool());
            tabs->setStyleSheet(QString());
        }
        tabs->setProperty(kOutlookStyledProperty, outlook);
    }
}

void COutlookTabs::ScheduleUpdate()
{
    if (m_pending)
        return;
    m_pending = true;
    // Waits until the current event is done: the filter runs before the window handles it, and a
    // child just added may still be under construction. A burst of events leads to a single
    // update.
    QTimer::singleShot(0, this, [this] { Update(); });
}

bool COutlookTabs::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_frame && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded))
        ScheduleUpdate();
    // The event is only observed and goes on to the window.
    return QObject::eventFilter(watched, event);
}
