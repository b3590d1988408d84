/*
 * Supplies do-nothing defaults for cursors, so a subclass overrides just the events it needs and
 * calls CursorMoved to reach its listeners.
 */
#include "CChartCursor.h"

#include "CChartCursorListener.h"

CChartCursor::CChartCursor(CChartCtrl& chart) : m_chart(chart) {}

CChartCursor::~CChartCursor() = default;

void CChartCursor::RegisterListener(CChartCursorListener* listener)
{
    // A null listener is dropped here, since CursorMoved calls without checking.
    if (listener)
        m_listeners.push_back(listener);
}

void CChartCursor::OnMouseMove(QPoint) {}
void CChartCursor::OnMouseButtonDown(QPoint) {}
void CChartCursor::OnMouseButtonUp(QPoint) {}
void CChartCursor::Draw(QPainter&) {}

void CChartCursor::CursorMoved(double x, double y)
{
    for (CChartCursorListener* listener : m_listeners)
        listener->OnCursorMoved(this, x, y);
}
