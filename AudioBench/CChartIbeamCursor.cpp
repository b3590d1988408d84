/*
 * Keeps the I-beam pointer on the plot and turns spaced-out clicks into a time for the listeners.
 */
#include "CChartIbeamCursor.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "core/PlaybackAxis.h"

#include <QWidget>

CChartIbeamCursor::CChartIbeamCursor(CChartCtrl& chart, CChartAxis* axis) : CChartCursor(chart), m_axis(axis) {}

CChartIbeamCursor::~CChartIbeamCursor() = default;

void CChartIbeamCursor::OnMouseMove(QPoint)
{
    QWidget* plot = Chart().PlotWidget();
    if (plot && plot->cursor().shape() != Qt::IBeamCursor)
        plot->setCursor(Qt::IBeamCursor);
}

void CChartIbeamCursor::OnMouseButtonDown(QPoint point)
{
    // The new x is stored even if the click is dropped: after 100, clicks at 102 and 104 are both
    // dropped, each being 2 pixels from the one before.
    const int previous = m_lastX.exchange(point.x());
    if (!PlaybackAxis::ClickReports(previous, point.x()))
        return;
    const double x = m_axis && m_axis->IsHorizontal() ? m_axis->ScreenToValue(point.x()) : 0.0;
    CursorMoved(x, 0.0);
}
