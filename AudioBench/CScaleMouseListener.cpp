/*
 * Maps wheel steps over an axis to a new visible range, and button presses over an axis to a pair
 * of chart redraws.
 */
#include "CScaleMouseListener.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "core/PlaybackAxis.h"

void CScaleMouseListener::OnMouseWheelAxis(CChartCtrl* chart, int event, short delta, QPoint point, CChartAxis* axis)
{
    if (event != kMouseWheel || !chart || !axis || !chart->GetLeftAxis() || !chart->GetBottomAxis())
        return;
    PlaybackAxis::Range visible;
    axis->GetMinMax(visible.min, visible.max);
    // The pointer is measured along the axis's own direction, in the same pixels as start and end.
    const double p = axis->IsHorizontal() ? point.x() : point.y();
    // The pixels of the visible ends, so that either orientation maps the same way.
    const double start = axis->ValueToScreen(visible.min);
    const double end = axis->ValueToScreen(visible.max);
    const PlaybackAxis::Range zoomed =
        PlaybackAxis::WheelZoom(visible, {axis->FullMin(), axis->FullMax()}, delta, p, start, end);
    // A step that leaves the range as it was does not touch the axis.
    if (!(zoomed == visible))
        axis->SetZoomMinMax(zoomed.min, zoomed.max);
}

void CScaleMouseListener::OnMouseEventAxis(CChartCtrl* chart, int event, QPoint, CChartAxis*)
{
    if (!chart)
        return;
    if (event == kLeftButtonDown || event == kLeftDoubleClick || event == kRightButtonDown || event == kRightDoubleClick) {
        // Both redraws are needed: the highlight goes off and back on, and ends switched on.
        chart->SetHighlight(false);
        chart->ReplotNow();
        chart->SetHighlight(true);
        chart->ReplotNow();
    }
}
