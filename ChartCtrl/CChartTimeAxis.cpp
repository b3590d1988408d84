/*
 * Formats tick labels and single values through the same duration formatter, so a value reads
 * alike in both places.
 */
#include "CChartTimeAxis.h"

#include "core/CTimeLabels.h"

CChartTimeAxis::CChartTimeAxis(CChartCtrl& chart, QCPAxis* axis, EAxisPosition position)
    : CChartAxis(chart, axis, position, Kind::Time)
{
}

std::string CChartTimeAxis::TickLabel(double value)
{
    return CTimeLabels::Duration(value);
}

std::string CChartTimeAxis::ValueText(double value) const
{
    return CTimeLabels::Duration(value);
}
