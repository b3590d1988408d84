#pragma once
// An axis of calendar times in seconds since 1970 (UTC): two-line labels, date and
// h:m:s.ms, on every other tick (CSysTimeLabeler); "N/A" below zero.
#include "CChartAxis.h"
#include "core/CSysTimeLabeler.h"

class CChartSysTimeAxis : public CChartAxis {
public:
    CChartSysTimeAxis(CChartCtrl& chart, QCPAxis* axis, EAxisPosition position);

    void StartLabels() override { m_labeler.Restart(); }
    std::string TickLabel(double value) override { return m_labeler.Next(value); }
    std::string ValueText(double value) const override;

private:
    CSysTimeLabeler m_labeler;
};
