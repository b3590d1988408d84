#pragma once
// The chart mouse listener of a pane grid (one for all its charts): over an axis it explains
// rescaling in the chart's tooltip and zooms the axis with the wheel, within the axis' span
// limits; a bottom, right or top axis zooms the same axis of every pane with the chart's link
// key. Dragging with the right button pans the chart, and linked panes follow in x. Every
// event makes a click's chart the active one. Zoom and pan arithmetic come from the core.
// User-interface thread; the grid owns it.
#include "CChartMouseListener.h"

class CGraph1;

class CMouseListenerEx : public CChartMouseListener {
public:
    explicit CMouseListenerEx(CGraph1& grid) : m_grid(grid) {}

    void OnMouseEventAxis(CChartCtrl* chart, int event, QPoint point, CChartAxis* axis) override;
    void OnMouseWheelAxis(CChartCtrl* chart, int event, short delta, QPoint point, CChartAxis* axis) override;
    void OnMouseEventPlotArea(CChartCtrl* chart, int event, QPoint point) override;
    void OnMouseEventSeries(CChartCtrl* chart, int event, QPoint point, CChartSerie* serie, long index) override;
    void OnMouseEventTitle(CChartCtrl* chart, int event, QPoint point) override;
    void OnMouseEventLegend(CChartCtrl* chart, int event, QPoint point) override;

    void ZoomAxis(CChartCtrl* chart, CChartAxis* axis, int delta, QPoint point);
    // Moves the bottom axes of the other panes with the chart's link key by the pointer's
    // movement since the last position.
    void LinkPan(CChartCtrl* chart, CChartAxis* axis, int newX);
    bool AxisTipShown() const { return m_axisTip; }
    bool Panning() const { return m_panning != nullptr; }

private:
    void Pan(CChartCtrl* chart, int event, QPoint point);

    CGraph1& m_grid;
    bool m_axisTip = false;
    CChartCtrl* m_panning = nullptr;
    QPoint m_last;
};
