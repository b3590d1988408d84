#pragma once
#include "CChartMouseListener.h"

// The playback chart's mouse listener: the wheel over an axis (or over the plotting area,
// which the chart reports for the bottom axis) zooms that axis around the value under the
// pointer, by PlaybackAxis::WheelZoom within the axis's full range; a button pressed or
// double-clicked over an axis redraws the chart with its highlight. User-interface thread.
class CScaleMouseListener : public CChartMouseListener {
public:
    void OnMouseWheelAxis(CChartCtrl* chart, int event, short delta, QPoint point, CChartAxis* axis) override;
    void OnMouseEventAxis(CChartCtrl* chart, int event, QPoint point, CChartAxis* axis) override;
};
