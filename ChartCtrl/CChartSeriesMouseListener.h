#pragma once
// A series' mouse listener: the chart calls it for the series under the pointer (the point's
// index, or -1 on a segment between points) for the events the series asked for (clicks,
// moves), and with event 8 when the pointer leaves the series. Called on the user-interface
// thread; the series does not own its listener.
#include <QPoint>

class CChartCtrl;
class CChartSerie;

class CChartSeriesMouseListener {
public:
    virtual ~CChartSeriesMouseListener() = default;
    virtual void OnMouseEventSerie(CChartCtrl* chart, int event, QPoint point, CChartSerie* serie, long index) = 0;
};
