// The chart pane grid drawn by a real X server and saved for review (chart-grid.png): a 2 x 2
// grid as a graph view shows it, fed from a point FIFO in the view's batches of 300: RSRP and
// SNR over the device time (which goes back once, so the series carry on 2 ms later), the
// throughput as bars and the sleep states as vertical lines over the PC time, the cell-change
// markers in the first two panes, a label on a point and a point's tooltip.
#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartSerie.h"
#include "CToolTipWnd.h"
#include "Graph/CGraph1.h"
#include "WindowGrab.h"
#include "core/CGraphFIFO.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kStart = 1765880000.0; // 2025-12-16, 10:13:20 UTC
constexpr COLORREF kGrid = 0x0040322D;

enum Number { kRsrp, kSnr, kThroughput, kSleep, kCellChange, kCellChangePc };

AxisConfig Axis(int type, const char* title, double min, double max, double minSpan, double maxSpan)
{
    AxisConfig axis;
    axis.type = type;
    axis.title = title;
    axis.min = min;
    axis.max = max;
    axis.minSpan = minSpan;
    axis.maxSpan = maxSpan;
    axis.gridColor = kGrid;
    axis.gridSetting = 1;
    return axis;
}

SerieConfig Serie(int type, const char* title, AxisConfig x, AxisConfig y, COLORREF colour)
{
    SerieConfig config;
    config.type = type;
    config.name = config.title = title;
    config.x = x;
    config.y = y;
    config.color = colour;
    config.pointShape = 3;
    config.pointWidth = config.pointHeight = 5;
    config.lineWidth = 1;
    config.barParam = 6;
    return config;
}

std::shared_ptr<GxPtMessage> Point(int number, double x, double y, COLORREF colour, uint64_t message,
                                   const std::string& tip)
{
    auto point = std::make_shared<GxPtMessage>();
    point->m_id = number;
    point->m_x = x;
    point->m_y = y;
    point->m_color = static_cast<int>(colour);
    point->m_msgIndex = message;
    point->SetTexts(tip, {}, {});
    return point;
}

// What the analysis would have appended: two minutes of a device, whose time stamp restarts
// after 110 s, with a handover just before.
void Fill(CGraphFIFO& fifo)
{
    uint64_t message = 1000;
    for (int i = 0; i <= 240; ++i) {
        const double pc = kStart + i * 0.5;
        const double ue = i < 220 ? i * 0.5 : (i - 220) * 0.5;
        const COLORREF rsrp = (i / 40) % 2 ? ChartRgb(255, 200, 50) : ChartRgb(90, 200, 255);
        auto point = Point(kRsrp, ue, -95 + 8 * std::sin(i * 0.07), rsrp, message++, "RSRP of cell 311");
        if (i == 226)
            point->SetTexts(point->Tooltip(), "HO 311", {});
        fifo.AddTail(point);
        fifo.AddTail(Point(kSnr, ue, 12 + 6 * std::cos(i * 0.05), ChartRgb(100, 250, 100), message++, "SNR"));
        if (i % 4 == 0)
            fifo.AddTail(Point(kThroughput, pc, 200 + (i * 37) % 500, i % 12 ? ChartRgb(70, 130, 180) : ChartRgb(180, 120, 60),
                               message++, "bytes in 2 s"));
        if (i % 10 == 5)
            fifo.AddTail(Point(kSleep, pc, 0, i % 20 == 5 ? ChartRgb(255, 80, 80) : ChartRgb(250, 250, 250), message++,
                               i % 20 == 5 ? "Enter Sleep2" : "Exit Sleep2"));
        if (i == 218) {
            fifo.AddTail(Point(kCellChange, ue, 0, ChartRgb(255, 140, 200), message++, "Handover to cell 311"));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: plotdesk_chart_grid_screenshot <folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    QApplication app(argc, argv);

    QWidget view;
    view.setWindowTitle(QStringLiteral("CELL_CHANGE&CELL_CHANGE"));
    view.setGeometry(20, 20, 1200, 740);
    view.show();
    CGraph1 grid(&view, view.rect());
    grid.SetMaxPoints(100000);

    const AxisConfig ueTime = Axis(AXIS_TIME, "UE Time Stamp", 0, 30, 0, 172800);
    const AxisConfig pcTime = Axis(AXIS_SYSTEM_TIME, "PC Time", kStart, kStart + 30, 0.03, 30000);
    struct PaneSeries {
        int row, column;
        SerieConfig serie;
        int number;
    };
    const PaneSeries panes[] = {
        {0, 0, Serie(SERIE_POINTS_LINE, "RSRP", ueTime, Axis(AXIS_STANDARD, "RSRP (dBm)", -110, -80, 0.03, 30000), ChartRgb(90, 200, 255)), kRsrp},
        {0, 1, Serie(SERIE_LINE, "SNR", ueTime, Axis(AXIS_STANDARD, "SNR (dB)", 0, 25, 0.025, 25000), ChartRgb(100, 250, 100)), kSnr},
        {1, 0, Serie(SERIE_BAR, "Throughput", pcTime, Axis(AXIS_STANDARD, "Bytes", 0, 800, 0.8, 800000), ChartRgb(70, 130, 180)), kThroughput},
        {1, 1, Serie(SERIE_VERTICAL_LINE, "Sleep", pcTime, Axis(AXIS_STANDARD, " ", 0, 1, 0.001, 1000), ChartRgb(250, 250, 250)), kSleep},
    };
    for (const PaneSeries& pane : panes) {
        grid.AddChart(pane.row, pane.column, "");
        grid.SetLinkKey(pane.row, pane.column);
        grid.CreatePaneAxes(pane.row, pane.column, pane.serie.x, pane.serie.y);
        grid.AddSerie(pane.number, pane.row, pane.column, pane.serie);
    }
    SerieConfig marker = Serie(SERIE_VERTICAL_LINE, "CELL_CHANGE", ueTime, panes[0].serie.y, ChartRgb(255, 140, 200));
    grid.AddSerie(kCellChange, 0, 0, marker);
    marker.y = panes[1].serie.y;
    grid.AddSerie(kCellChange, 0, 1, marker);
    grid.Layout();

    CGraphFIFO fifo;
    Fill(fifo);
    // The view's refresh: up to 300 points a tick, each read at the view's own position.
    uint64_t position = 0;
    for (bool more = true; more;) {
        CGraphGridModel::PointBatch batch;
        while (batch.size() < 300) {
            auto point = fifo.GetAt(position);
            if (!point)
                break;
            ++position;
            batch.push_back(std::move(point));
        }
        more = batch.size() == 300;
        if (!batch.empty())
            grid.AddPoints(batch);
    }

    int result = 1;
    QTimer::singleShot(400, [&] {
        CChartCtrl* chart = grid.Chart(0, 0);
        chart->ReplotNow();
        // Touch an RSRP point after the device time went back, as the pointer would.
        CChartSerie* rsrp = grid.SerieOfName(0, 0, "RSRP");
        const ChartPoint& at = rsrp->Points()[rsrp->GetPointsCount() - 12];
        const QPointF where(chart->GetBottomAxis()->ValueToScreen(at.x), chart->GetLeftAxis()->ValueToScreen(at.y));
        const QPointF global = chart->PlotWidget()->mapToGlobal(where);
        QCursor::setPos(global.toPoint());
        QMouseEvent move(QEvent::MouseMove, where, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart->PlotWidget(), &move);
        QTimer::singleShot(400, [&] {
            const bool saved = screenshot::GrabFrame(&view, out + "/chart-grid.png");
            if (!saved)
                std::fprintf(stderr, "could not save chart-grid.png\n");
            result = saved ? 0 : 1;
            view.close();
        });
    });
    app.exec();
    std::printf("%s the screenshot in %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
