#pragma once
// An axis of durations in seconds: labels h:m:s.ms with the hours not wrapped (CTimeLabels),
// "N/A" below zero; ticks as a standard axis.
#include "CChartAxis.h"

class CChartTimeAxis : public CChartAxis {
public:
    CChartTimeAxis(CChartCtrl& chart, QCPAxis* axis, EAxisPosition position);

    std::string TickLabel(double value) override;
    std::string ValueText(double value) const override;
};
