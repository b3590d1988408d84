#pragma once
// A chart's mouse listener: told of every mouse event over the chart's elements, the chart
// first. Events are EChartMouseEvent: 0 to 6 moves, presses, releases and double clicks, 7 the
// wheel, 8 the pointer leaving the element. The wheel over the plotting area is reported for
// the bottom axis. Called on the user-interface thread; the chart does not own its listener.
#include <QPoint>

class CChartAxis;
class CChartCtrl;
class CChartSerie;

class CChartMouseListener {
public:
    virtual ~CChartMouseListener() = default;

    virtual void OnMouseEventTitle(CChartCtrl*, int /*event*/, QPoint) {}
    virtual void OnMouseWheelAxis(CChartCtrl*, int /*event*/, short /*delta*/, QPoint, CChartAxis*) {}
    virtual void OnMouseEventAxis(CChartCtrl*, int /*event*/, QPoint, CChartAxis*) {}
    virtual void OnMouseEventLegend(CChartCtrl*, int /*event*/, QPoint) {}
    virtual void OnMouseEventPlotArea(CChartCtrl*, int /*event*/, QPoint) {}
    virtual void OnMouseEventSeries(CChartCtrl*, int /*event*/, QPoint, CChartSerie*, long /*index*/) {}
};
