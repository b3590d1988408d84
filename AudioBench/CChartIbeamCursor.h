#pragma once
#include "CChartCursor.h"

#include <atomic>

class CChartAxis;

// The playback chart's cursor: an I-beam pointer over the chart, and a left click in the
// plotting area reports the time under it (the horizontal axis's value at the click; 0 for a
// vertical axis) to the listeners, but only at least 3 pixels away from the previous click,
// which moves with every click. Draws nothing: the marker is a series. Owned by the chart.
// User-interface thread.
class CChartIbeamCursor : public CChartCursor {
public:
    CChartIbeamCursor(CChartCtrl& chart, CChartAxis* axis);
    ~CChartIbeamCursor() override;

    void OnMouseMove(QPoint point) override;
    void OnMouseButtonDown(QPoint point) override;

private:
    CChartAxis* m_axis;
    std::atomic<int> m_lastX{0};
};
