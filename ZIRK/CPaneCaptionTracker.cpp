#include "CPaneCaptionTracker.h"

#include <QApplication>
#include <QDockWidget>
#include <QStyle>

CPaneCaptionTracker::CPaneCaptionTracker(QWidget& window) : QObject(&window), m_window(window)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

void CPaneCaptionTracker::OnFocusChanged(QWidget* now)
{
    // Only the focus widget's own parents are looked at: the focus moves while windows are
    // being destroyed, when the rest of the tree may be half gone.
    QDockWidget* pane = nullptr;
    for (QWidget* w = now; w && !pane; w = w->parentWidget())
        pane = qobject_cast<QDockWidget*>(w);
    if (pane && !m_window.isAncestorOf(pane))
        pane = nullptr;
    if (pane == m_active)
        return;
    // A pane in the middle of its destruction is no longer a QDockWidget: leave it alone.
    if (auto* previous = qobject_cast<QDockWidget*>(m_active.data()))
        Mark(previous, false);
    m_active = pane;
    if (pane)
        Mark(pane, true);
}

void CPaneCaptionTracker::Mark(QDockWidget* pane, bool active)
{
    pane->setProperty("paneActive", active);
    // A property selector is matched when the widget is polished.
    pane->style()->unpolish(pane);
    pane->style()->polish(pane);
    pane->update();
}
