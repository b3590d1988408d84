/*
 * Binds an axis to calendar-time labels; ValueText formats one value without advancing the tick
 * labeler.
 */
#include "CChartSysTimeAxis.h"

#include "core/CTimeLabels.h"

CChartSysTimeAxis::CChartSysTimeAxis(CChartCtrl& chart, QCPAxis* axis, EAxisPosition position)
    : CChartAxis(chart, axis, position, Kind::SysTime)
{
}

std::string CChartSysTimeAxis::ValueText(double value) const
{
    return CTimeLabels::SysTime(value);
}
