/*
 * Turns mouse events on a chart into panning with the right button, zooming with the wheel and
 * activation of the chart. A drag lives in m_panning and m_last: a press sets them, each move
 * shifts the ranges by the distance since the last one, and a release clears m_panning. Charts
 * sharing a link key follow along the x axis, found through the grid's PanesOfKey.
 */
#include "CMouseListenerEx.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CGraph1.h"
#include "CToolTipWnd.h"
#include "core/CAxisUserData.h"
#include "core/GraphArithmetic.h"

using namespace GraphArithmetic;

void CMouseListenerEx::OnMouseEventAxis(CChartCtrl* chart, int event, QPoint point, CChartAxis*)
{
    // A running drag comes first, so crossing an axis continues the pan instead of raising the
    // tip. The m_axisTip flag keeps later moves from activating the tip again. A leave is not
    // passed to Pan here, so a drag begun on an axis survives leaving it.
    if (event == kMouseMove && m_panning == chart) {
        Pan(chart, event, point);
    } else if (event == kMouseMove && !m_axisTip) {
        chart->ToolTip().SetToolText("Axis Rescaling");
        chart->ToolTip().SetDescription("Scroll mouse wheel");
        chart->SetAxisTipShown(true);
        chart->ToolTip().Activate(true);
        m_axisTip = true;
    } else if (event == kMouseLeave && m_axisTip) {
        chart->SetAxisTipShown(false);
        chart->ToolTip().Activate(false);
        m_axisTip = false;
    } else if (event == kRightButtonUp || event == kRightButtonDown) {
        Pan(chart, event, point);
    }
    m_grid.ActivateChart(chart, event);
}

void CMouseListenerEx::OnMouseWheelAxis(CChartCtrl* chart, int event, short delta, QPoint point, CChartAxis* axis)
{
    ZoomAxis(chart, axis, delta, point);
    m_grid.ActivateChart(chart, event);
}

void CMouseListenerEx::OnMouseEventPlotArea(CChartCtrl* chart, int event, QPoint point)
{
    Pan(chart, event, point);
    m_grid.ActivateChart(chart, event);
}

void CMouseListenerEx::OnMouseEventSeries(CChartCtrl* chart, int event, QPoint point, CChartSerie*, long)
{
    Pan(chart, event, point);
}

void CMouseListenerEx::OnMouseEventTitle(CChartCtrl* chart, int event, QPoint)
{
    m_grid.ActivateChart(chart, event);
}

void CMouseListenerEx::OnMouseEventLegend(CChartCtrl* chart, int event, QPoint)
{
    m_grid.ActivateChart(chart, event);
}

void CMouseListenerEx::Pan(CChartCtrl* chart, int event, QPoint point)
{
    if (event == kRightButtonDown) {
        m_panning = chart;
        m_last = point;
        return;
    }
    // Leaving the plot area or a series ends the drag as a release does.
    if (event == kRightButtonUp || event == kMouseLeave) {
        m_panning = nullptr;
        return;
    }
    if (event != kMouseMove || m_panning != chart)
        return;
    for (CChartAxis* axis : {chart->GetBottomAxis(), chart->GetLeftAxis()}) {
        if (!axis)
            continue;
        const CAxisMap map = axis->Map();
        const int moved = axis->IsHorizontal() ? point.x() - m_last.x() : point.y() - m_last.y();
        // The span turns pixels into axis units, so the same movement shifts a wide range further
        // than a narrow one.
        const double span = map.Max() - map.Min();
        // Pixels grow downwards on an upright axis, values upwards.
        const double shift = PanShift(axis->IsHorizontal() ? moved : -moved, span, map.EndPixel() - map.StartPixel());
        axis->SetZoomMinMax(map.Min() + shift, map.Max() + shift);
    }
    // LinkPan measures from m_last, so it must run before m_last moves on; swapped, the distance
    // would be 0 and linked charts would stand still.
    LinkPan(chart, chart->GetBottomAxis(), point.x());
    m_last = point;
}

void CMouseListenerEx::LinkPan(CChartCtrl* chart, CChartAxis* axis, int newX)
{
    const int key = m_grid.LinkKeyOf(chart);
    // Panning is passed on from axes that CreateAxis tagged, and from charts that have a link key.
    if (!axis || !dynamic_cast<CAxisUserData*>(axis->GetUserData()) || key == CGraphGridModel::kNoKey)
        return;
    const int moved = newX - m_last.x();
    for (const auto& [row, column] : m_grid.PanesOfKey(key)) {
        CChartCtrl* other = m_grid.Chart(row, column);
        CChartAxis* bottom = other ? other->GetBottomAxis() : nullptr;
        // The dragged axis has already been shifted by Pan and would otherwise move twice.
        if (!bottom || bottom == axis)
            continue;
        const CAxisMap map = bottom->Map();
        // From x 100 to 130 each linked chart moves by 30 pixels, converted with its own span and
        // length, so charts with different ranges keep their differences. Zooming, in contrast,
        // makes the ranges equal.
        const double shift = PanShift(moved, map.Max() - map.Min(), map.EndPixel() - map.StartPixel());
        bottom->SetZoomMinMax(map.Min() + shift, map.Max() + shift);
    }
}

void CMouseListenerEx::ZoomAxis(CChartCtrl* chart, CChartAxis* axis, int delta, QPoint point)
{
    if (!axis || !chart->GetLeftAxis() || !chart->GetBottomAxis())
        return;
    const CAxisMap map = axis->Map();
    // The value under the cursor is taken before the range changes and handed to ZoomRange with
    // the axis's span limits.
    const double value = map.ToValue(axis->IsHorizontal() ? point.x() : point.y());
    double min = 0;
    double max = 0;
    axis->GetMinMax(min, max);
    const auto [newMin, newMax] =
        ZoomRange(min, max, value, delta, axis->ZoomLimits().MinSpan(), axis->ZoomLimits().MaxSpan());
    axis->SetZoomMinMax(newMin, newMax);
    const int key = m_grid.LinkKeyOf(chart);
    // A left axis zooms for itself; a link key ties the other axes together.
    if (axis->Position() == kLeftAxis || key == CGraphGridModel::kNoKey)
        return;
    // Read back so that the linked charts get the range the axis really holds, not the one
    // requested.
    axis->GetMinMax(min, max);
    for (const auto& [row, column] : m_grid.PanesOfKey(key)) {
        CChartCtrl* other = m_grid.Chart(row, column);
        CChartAxis* same = other && other != chart ? other->GetAxis(axis->Position()) : nullptr;
        if (same)
            same->SetZoomMinMax(min, max);
    }
}
