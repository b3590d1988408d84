#pragma once
// One axis of a chart (left, bottom, right or top) over a QCustomPlot axis. Kinds: standard
// (ticks and labels by CTickRule), date-time and logarithmic (QCustomPlot's own tickers), and
// the two time axes (CChartTimeAxis, CChartSysTimeAxis) which change the labels.
// - Ranges: SetMinMax sets the full range and the visible range; SetZoomMinMax only the visible
//   one. A range that is not finite or whose minimum is above its maximum is refused and
//   logged (the axis keeps its range); every visible range keeps its span between the zoom
//   limits (CAxisSpan). An automatic axis takes its range from its series' finite points.
// - The scroll bar (EnableScrollBar) moves the visible range within the full range; with
//   automatic hiding it shows while the pointer is over the axis.
// Made and owned by its chart. User-interface thread.
#include "core/CAxisMap.h"
#include "core/CAxisSpan.h"
#include "core/CTickRule.h"
#include "core/ChartTypes.h"
#include "core/ChartUserDataHooks.h"

#include <QFont>
#include <QString>

#include <memory>
#include <string>

class CChartCtrl;
class QCPAxis;
class QScrollBar;

class CChartAxis {
public:
    enum class Kind { Standard, DateTime, Logarithmic, Time, SysTime };

    CChartAxis(CChartCtrl& chart, QCPAxis* axis, EAxisPosition position, Kind kind);
    virtual ~CChartAxis();
    CChartAxis(const CChartAxis&) = delete;
    CChartAxis& operator=(const CChartAxis&) = delete;

    CChartCtrl& Chart() const { return m_chart; }
    EAxisPosition Position() const { return m_position; }
    Kind GetKind() const { return m_kind; }
    bool IsHorizontal() const { return m_position == kBottomAxis || m_position == kTopAxis; }

    bool SetMinMax(double min, double max);
    bool SetZoomMinMax(double min, double max);
    void GetMinMax(double& min, double& max) const;
    double FullMin() const { return m_fullMin; }
    double FullMax() const { return m_fullMax; }
    bool SetZoomLimits(double minSpan, double maxSpan);
    const CAxisSpan& ZoomLimits() const { return m_span; }
    void SetAutomatic(bool automatic);
    bool IsAutomatic() const { return m_automatic; }
    void SetAutoTicks(bool on) { m_autoTicks = on; }
    bool AutoTicks() const { return m_autoTicks; }

    void SetVisible(bool visible);
    bool IsVisible() const;
    void SetAxisColor(ChartColor colour);
    void SetTextColor(ChartColor colour);
    void SetFont(const QString& family, double pointSize);
    void SetTitle(const std::string& title);
    void SetTitleFont(const QString& family, double pointSize, bool vertical);
    void SetTitleColor(ChartColor colour);
    void SetGridVisible(bool visible);
    void SetGridColor(ChartColor colour);
    void SetGridStyle(int style);
    // The labels' rotation in degrees (the label font's escapement).
    void SetLabelRotation(double degrees);

    void EnableScrollBar(bool autoHide);
    void ShowScrollBar(bool show);
    bool ScrollBarShown() const;
    bool ScrollBarAutoHide() const { return m_scrollAutoHide; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    double ValueToScreen(double value) const;
    double ScreenToValue(double pixel) const;
    CAxisMap Map() const;
    // The value as the axis writes a tick label (for tooltips).
    virtual std::string ValueText(double value) const;

    void SetUserData(std::unique_ptr<CChartAxisUserData> data) { m_userData = std::move(data); }
    CChartAxisUserData* GetUserData() const { return m_userData.get(); }

    // Called by the kit's ticker at each draw.
    virtual TickStep ComputeStep();
    virtual double FirstTick(double min, double step) const { return CTickRule::FirstTick(min, step); }
    virtual void StartLabels() {}
    virtual std::string TickLabel(double value);
    TickStep CurrentStep() const { return m_step; }

    // Called by the chart: the range from the series on an automatic axis; the scroll bar's place.
    void ApplyAutomaticRange();
    void PlaceScrollBar();
    QCPAxis* Axis() const { return m_axis; }

private:
    void SetVisibleRange(double min, double max);
    void UpdateScrollBar();
    void OnScrolled(int value);

    CChartCtrl& m_chart;
    QCPAxis* m_axis;
    EAxisPosition m_position;
    Kind m_kind;
    CAxisSpan m_span;
    double m_fullMin = 0;
    double m_fullMax = 10;
    double m_visibleMin = 0;
    double m_visibleMax = 10;
    bool m_automatic = false;
    bool m_autoTicks = true;
    TickStep m_step;
    QScrollBar* m_scrollBar = nullptr;
    bool m_scrollAutoHide = false;
    bool m_updatingScroll = false;
    std::unique_ptr<CChartAxisUserData> m_userData;
};
