// The chart kit drawn by a real X server and saved for review (chart-kit.png): one chart with
// every series type (points, line, bar, points plus line in two alternating colours, vertical
// lines), a system-time axis at the bottom and a time axis at the top, a balloon label and the
// tooltip with its icon over a point.
#include "CChartAxis.h"
#include "CChartBarSerie.h"
#include "CChartCtrl.h"
#include "CChartLineSerie.h"
#include "CChartPointsPlusLineSerie.h"
#include "CChartPointsSerie.h"
#include "CChartVerLineSerie.h"
#include "CToolTipWnd.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Start of the bottom axis; the series on that axis place their points as seconds after it.
constexpr double kStart = 1765880000.0; // 2025-12-16, 10:13:20 UTC

// Gives an axis the white-on-dark look. The title font's last argument is true just for the
// upright axes, left and right.
void StyleAxis(CChartAxis& axis, const std::string& title)
{
    axis.SetAxisColor(ChartRgb(255, 255, 255));
    axis.SetTextColor(ChartRgb(255, 255, 255));
    axis.SetFont(QStringLiteral("Arial"), 10);
    axis.SetTitle(title);
    axis.SetTitleColor(ChartRgb(255, 255, 255));
    axis.SetTitleFont(QStringLiteral("Arial"), 13, axis.Position() == kLeftAxis || axis.Position() == kRightAxis);
    axis.SetGridColor(ChartRgb(70, 78, 92));
}

void Fill(CChartCtrl& chart)
{
    CChartAxis* bottom = chart.CreateSysTimeAxis(kBottomAxis);
    CChartAxis* top = chart.CreateTimeAxis(kTopAxis);
    CChartAxis* left = chart.CreateStandardAxis(kLeftAxis);
    StyleAxis(*bottom, "PC Time");
    StyleAxis(*top, "Time since start");
    StyleAxis(*left, "RSRP (dB)");
    top->SetGridVisible(false);
    // Both horizontal axes span the same 120 seconds, one as calendar time and one from zero, so a
    // point at kStart + t lines up with one at t on the top axis. Change the two ranges together.
    bottom->SetMinMax(kStart, kStart + 120);
    top->SetMinMax(0, 120);
    left->SetMinMax(-20, 100);

    auto* bars = chart.CreateBarSerie();
    bars->SetName("Throughput");
    bars->SetBarWidth(14);
    bars->SetColor(ChartRgb(70, 130, 180));
    // Bars stand every 10 seconds from 5 to 115. The remainder scatters the heights without
    // randomness, so each run draws the same picture: i = 1 gives 10 + 37 % 30 = 17. Every third
    // bar takes the second colour.
    for (int i = 0; i < 12; ++i)
        bars->AddPoint(kStart + 5 + i * 10, 10 + (i * 37) % 30, i % 3 ? ChartRgb(70, 130, 180) : ChartRgb(180, 120, 60));

    // Bound to the top axis, so its x values are plain seconds from 0 to 120, without kStart.
    auto* line = chart.CreateLineSerie(kTopAxis, kLeftAxis);
    line->SetName("SINR");
    line->SetColor(ChartRgb(100, 250, 100));
    line->SetWidth(2);
    // AddPoint gets no colour below, so the line is drawn in the series colour.
    line->SetPerPointColour(false);
    for (int i = 0; i <= 240; ++i)
        line->AddPoint(i * 0.5, 55 + 12 * std::sin(i * 0.08));

    auto* plus = chart.CreatePointsPlusLineSerie();
    plus->SetName("RSRP");
    plus->SetPointType(3);
    plus->SetPointSize(7, 7);
    plus->SetColor(ChartRgb(90, 200, 255));
    // The colour switches every four points: 0 to 3 blue, 4 to 7 yellow, and so on, which shows
    // the runs of a line with colours per point.
    for (int i = 0; i <= 24; ++i)
        plus->AddPoint(kStart + i * 5, 80 + 8 * std::cos(i * 0.6), (i / 4) % 2 ? ChartRgb(255, 200, 50) : ChartRgb(90, 200, 255));
    // Point 12 sits at kStart + 60, in the middle of the axis; main puts the tooltip over the same
    // point, so keep the two in step.
    plus->AttachBalloonLabel(12, "Handover to cell 311");

    auto* points = chart.CreatePointsSerie();
    points->SetName("Errors");
    points->SetPointType(2);
    points->SetPointSize(9, 9);
    points->SetColor(ChartRgb(255, 80, 80));
    for (int i = 0; i < 6; ++i)
        points->AddPoint(kStart + 13 + i * 19, 30 + (i * 13) % 20, i % 2 ? ChartRgb(255, 80, 80) : ChartRgb(255, 140, 200));

    auto* marks = chart.CreateVerLineSerie();
    marks->SetName("Marks");
    marks->SetColor(ChartRgb(250, 250, 250));
    // A vertical line needs just its x; the 0 is a placeholder, but it has to be a number, as a
    // point with a NaN y is not drawn.
    marks->AddPoint(kStart + 40, 0, ChartRgb(250, 250, 250));
    marks->SetPenStyle(1);
    marks->AddPoint(kStart + 95, 0, ChartRgb(255, 200, 50));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: chart_kit_screenshot <folder>\n");
        return 2;
    }
    // Copied before QApplication is built, since that removes the options it recognises from argc
    // and argv.
    const std::string out = argv[1];
    QApplication app(argc, argv);

    CChartCtrl chart;
    chart.setWindowTitle(QStringLiteral("Chart kit"));
    chart.setGeometry(20, 20, 1100, 640);
    chart.SetBackColor(ChartRgb(26, 31, 38));
    chart.SetBorderColor(ChartRgb(200, 200, 200));
    chart.SetTitle("Radio");
    chart.AddTitleLine("device 0, cell 311");
    chart.SetTitleColor(ChartRgb(255, 255, 255));
    chart.SetTitleFont(QStringLiteral("Calibri"), 11, true);
    chart.SetLegendFont(QStringLiteral("Tahoma"), 8);
    chart.SetLegendVisible(true);
    chart.SetActive(true);
    Fill(chart);
    chart.show();

    // Failure until the grab succeeds, so leaving the event loop early, for instance by closing
    // the window, also returns 1.
    int result = 1;
    // The delay lets the event loop show and paint the window first. Capturing by reference works
    // because app.exec() keeps main's locals alive until the timers have run.
    QTimer::singleShot(400, [&] {
        chart.ReplotNow();
        CChartAxis* bottom = chart.GetBottomAxis();
        CChartAxis* left = chart.GetLeftAxis();
        const double x = kStart + 60;
        // Repeats the formula of point 12 in Fill to find its pixel: x is 12 * 5 = 60 seconds
        // after kStart.
        const QPoint point(static_cast<int>(bottom->ValueToScreen(x)), static_cast<int>(left->ValueToScreen(80 + 8 * std::cos(12 * 0.6))));
        CToolTipWnd& tip = chart.ToolTip();
        tip.SetToolText("RSRP");
        tip.SetDescription("Index: 1042\nX: " + bottom->ValueText(x) + "\nY: " + left->ValueText(88) +
                           "\nRRCConnectionReconfiguration, mobilityControlInfo to cell 311");
        // ValueToScreen gives chart pixels while the tip is a window of its own, hence the global
        // position, 14 right of and 40 below the point.
        tip.ShowAt(chart.mapToGlobal(point + QPoint(14, 40)));
        // A second wait, so the tooltip is painted before the grab. This lambda runs after the
        // outer one has returned, so it must not use that one's locals, such as tip or point.
        QTimer::singleShot(400, [&] {
            const bool saved = screenshot::GrabFrame(&chart, out + "/chart-kit.png");
            if (!saved)
                std::fprintf(stderr, "could not save chart-kit.png\n");
            result = saved ? 0 : 1;
            // Qt by default ends the event loop once the last window closes, which lets app.exec()
            // return; result has to be set before.
            chart.close();
        });
    });
    app.exec();
    std::printf("%s the screenshot in %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
