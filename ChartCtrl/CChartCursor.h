#pragma once
// A cursor attached to a chart: the chart passes it the mouse moves and the left button's
// presses and releases inside the plotting area, and lets it draw over the plot. Subclasses
// report positions to the registered listeners (CursorMoved, in registration order). Owned by
// the chart once attached; the listeners are not owned. User-interface thread.
#include <QPoint>

#include <vector>

class CChartCtrl;
class CChartCursorListener;
class QPainter;

class CChartCursor {
public:
    explicit CChartCursor(CChartCtrl& chart);
    virtual ~CChartCursor();

    unsigned Id() const { return m_id; }
    void RegisterListener(CChartCursorListener* listener);

    virtual void OnMouseMove(QPoint point);
    virtual void OnMouseButtonDown(QPoint point);
    virtual void OnMouseButtonUp(QPoint point);
    virtual void Draw(QPainter& painter);

protected:
    CChartCtrl& Chart() const { return m_chart; }
    void CursorMoved(double x, double y);

private:
    friend class CChartCtrl; // gives the id when the cursor is attached

    CChartCtrl& m_chart;
    unsigned m_id = 0;
    std::vector<CChartCursorListener*> m_listeners;
};
