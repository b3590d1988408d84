// The chart widget offscreen: what it draws (colour runs), the ranges it refuses, the mouse
// events it hands out, the suspended redraw, the tooltip and the axis scroll bar.
#include "CChartAxis.h"
#include "CChartBarSerie.h"
#include "CChartCtrl.h"
#include "CChartCursor.h"
#include "CChartMouseListener.h"
#include "CChartPointsPlusLineSerie.h"
#include "CChartSeriesMouseListener.h"
#include "CChartVerLineSerie.h"
#include "CToolTipWnd.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// The listener, cursor and label tests don't depend on colour; the two constants feed the points
// whose pixels or ranges are checked.
constexpr ChartColor kRed = ChartRgb(255, 0, 0);
constexpr ChartColor kGreen = ChartRgb(0, 255, 0);

// A 400 by 300 black chart with both axes fixed at 0 to 10, shared by nearly all the tests. The
// axis pointers are borrowed: the fixture never deletes them, so they must not be used after the
// chart is gone.
struct ChartFixture {
    CChartCtrl chart;
    CChartAxis* bottom;
    CChartAxis* left;

    // The grids are switched off so that the pixel checks meet only what a test adds. The chart is
    // shown and replotted at the end, so the plotting rectangle and the value-to-pixel maps are
    // laid out before a test reads them.
    ChartFixture()
    {
        chart.resize(400, 300);
        chart.SetBackColor(ChartRgb(0, 0, 0));
        bottom = chart.CreateStandardAxis(kBottomAxis);
        left = chart.CreateStandardAxis(kLeftAxis);
        bottom->SetMinMax(0, 10);
        left->SetMinMax(0, 10);
        bottom->SetGridVisible(false);
        left->SetGridVisible(false);
        chart.show();
        chart.ReplotNow();
    }

    // Replots first, so the picture holds every point added since the last draw and a test need
    // not wait for the event loop.
    QImage Grab()
    {
        chart.ReplotNow();
        return chart.grab().toImage();
    }

    // Hands the event straight to the plot widget. sendEvent is synchronous, so the listeners and
    // cursors have already been called when this returns and a test can check them on the next
    // line.
    void Send(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent event(type, at, chart.PlotWidget()->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(chart.PlotWidget(), &event);
    }
};

// Searches the square of pixels around the rounded position: reach 1 looks at 3 by 3, reach 3 at 7
// by 7. This leaves room for rounding and line width.
bool NearColour(const QImage& image, QPointF at, QRgb colour, int reach)
{
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy) {
            const QPoint p(static_cast<int>(std::lround(at.x())) + dx, static_cast<int>(std::lround(at.y())) + dy);
            // Pixels outside the picture are skipped, so a position far off the image gives false.
            // The mask drops the alpha byte, which would otherwise make equal colours differ.
            if (image.rect().contains(p) && (image.pixel(p) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        }
    return false;
}

// A segment takes the colour of the point it ends at. Segment 1 runs from the red (1, 1) to the
// green (3, 8) and must be green; segment 2 ends at a red point and must be red.
TEST(ChartCtrlTest, AlternatingColoursDrawEverySegmentInItsRunsColour)
{
    ChartFixture f;
    CChartPointsPlusLineSerie* serie = f.chart.CreatePointsPlusLineSerie();
    ASSERT_NE(serie, nullptr);
    serie->SetPointSize(3, 3);
    const std::vector<std::pair<double, double>> xy{{1, 1}, {3, 8}, {5, 2}, {7, 9}, {9, 3}};
    for (std::size_t i = 0; i < xy.size(); ++i)
        serie->AddPoint(xy[i].first, xy[i].second, i % 2 ? kGreen : kRed);
    const QImage image = f.Grab();
    const CAxisMap x = f.bottom->Map();
    const CAxisMap y = f.left->Map();
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    for (std::size_t i = 1; i < xy.size(); ++i) {
        const QRgb own = i % 2 ? green : red;
        const QRgb other = i % 2 ? red : green;
        // Samples stay between 30 and 70 percent of the segment, away from the markers and joins
        // at its ends, where the other colour is rightly present. For segment 1, t = 0.5 is the
        // value (2, 4.5).
        for (const double t : {0.3, 0.5, 0.7}) {
            const QPointF at(x.ToPixel(xy[i - 1].first + t * (xy[i].first - xy[i - 1].first)),
                             y.ToPixel(xy[i - 1].second + t * (xy[i].second - xy[i - 1].second)));
            EXPECT_TRUE(NearColour(image, at, own, 1)) << "segment " << i << " at " << t;
            // The wider reach makes this the stricter half: the other colour may not show even
            // three pixels beside the line, as it would if both runs were drawn over each other.
            EXPECT_FALSE(NearColour(image, at, other, 3)) << "segment " << i << " at " << t;
        }
    }
}

// The points still carry red and green, yet the line between them must come out blue. Both lie at
// height 5, so the middle of the line is the value (5, 5).
TEST(ChartCtrlTest, PerPointColourOffDrawsTheSeriesColour)
{
    ChartFixture f;
    CChartPointsPlusLineSerie* serie = f.chart.CreatePointsPlusLineSerie();
    serie->SetColor(ChartRgb(0, 0, 255));
    serie->SetPerPointColour(false);
    serie->AddPoint(1, 5, kRed);
    serie->AddPoint(9, 5, kGreen);
    const QImage image = f.Grab();
    const QPointF middle(f.bottom->ValueToScreen(5), f.left->ValueToScreen(5));
    EXPECT_TRUE(NearColour(image, middle, qRgb(0, 0, 255), 1));
}

// First half: a minimum above the maximum and a NaN limit are both refused, and the old range 0 to
// 10 stays. Second half: an automatic axis takes its range from the finite points only.
TEST(ChartCtrlTest, RangeTurnedRoundIsRefusedAndNanPointsMoveNoRange)
{
    ChartFixture f;
    EXPECT_FALSE(f.bottom->SetMinMax(5, 1));
    EXPECT_FALSE(f.bottom->SetZoomMinMax(std::nan(""), 1));
    double min = 0, max = 0;
    f.bottom->GetMinMax(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 10);

    f.left->SetAutomatic(true);
    CChartPointsPlusLineSerie* serie = f.chart.CreatePointsPlusLineSerie();
    serie->AddPoint(1, 2, kRed);
    serie->AddPoint(2, std::numeric_limits<double>::infinity(), kRed);
    serie->AddPoint(3, std::nan(""), kRed);
    serie->AddPoint(4, 6, kRed);
    f.chart.ReplotNow();
    f.left->GetMinMax(min, max);
    // Of the heights 2, infinity, NaN and 6 only the first and last count. The comparison is
    // exact, so the automatic range must add no margin.
    EXPECT_EQ(min, 2);
    EXPECT_EQ(max, 6);
}

// With spans limited to 2 through 8, a zoom outside the limits is adjusted rather than dropped.
// The minimum is held and the maximum moves.
TEST(ChartCtrlTest, ZoomStaysWithinTheSpanLimits)
{
    ChartFixture f;
    ASSERT_TRUE(f.bottom->SetZoomLimits(2, 8));
    // The span asked for is 1, below the limit of 2, so 4 to 5 becomes 4 to 6.
    f.bottom->SetZoomMinMax(4, 5);
    double min = 0, max = 0;
    f.bottom->GetMinMax(min, max);
    EXPECT_EQ(min, 4);
    EXPECT_EQ(max, 6);
    // The span asked for is 20, above the limit of 8, so the maximum comes down from 20 to 8.
    f.bottom->SetZoomMinMax(0, 20);
    f.bottom->GetMinMax(min, max);
    EXPECT_EQ(max, 8);
}

// One call to the listener. The axis is null where the call names none, and the index is -1 where
// the call carries no point.
struct Recorded {
    int event;
    int kind; // 0 axis, 1 series (chart listener), 2 series listener, 3 plot area, 4 wheel
    CChartAxis* axis;
    long index;
};

// Implements both listener interfaces over one vector, so the order between chart calls and series
// calls can be checked as well as their content.
class RecordingListener : public CChartMouseListener, public CChartSeriesMouseListener {
public:
    std::vector<Recorded> seen;

    void OnMouseEventAxis(CChartCtrl*, int event, QPoint, CChartAxis* axis) override { seen.push_back({event, 0, axis, -1}); }
    void OnMouseWheelAxis(CChartCtrl*, int event, short, QPoint, CChartAxis* axis) override
    {
        seen.push_back({event, 4, axis, -1});
    }
    void OnMouseEventPlotArea(CChartCtrl*, int event, QPoint) override { seen.push_back({event, 3, nullptr, -1}); }
    void OnMouseEventSerie(CChartCtrl*, int event, QPoint, CChartSerie*, long index) override
    {
        seen.push_back({event, 2, nullptr, index});
    }
};

// Follows the pointer from a series to an axis and back into the plotting area. Each step depends
// on where the one before left the pointer, because leave events are sent only for what it was
// over.
TEST(ChartCtrlTest, MouseEventsGoToTheElementUnderThePointer)
{
    ChartFixture f;
    RecordingListener listener;
    f.chart.SetMouseListener(&listener);
    CChartVerLineSerie* lines = f.chart.CreateVerLineSerie();
    lines->AddPoint(5, 0);
    lines->RegisterMouseListener(&listener);
    lines->NotifyMouseMoveEnabled(true);
    lines->NotifyMouseClickEnabled(true);
    f.chart.ReplotNow();
    const QRect plot = f.chart.PlottingRect();
    const double x5 = f.bottom->ValueToScreen(5);

    // Over the vertical line, at any height: the series gets the move with its point.
    f.Send(QEvent::MouseMove, QPointF(x5 + 3, plot.top() + 10));
    ASSERT_FALSE(listener.seen.empty());
    EXPECT_EQ(listener.seen.back().kind, 2);
    EXPECT_EQ(listener.seen.back().event, kMouseMove);
    // The series has a single point, so the index must be 0. The pointer was three pixels beside
    // the line, which still counts as a hit.
    EXPECT_EQ(listener.seen.back().index, 0);
    f.Send(QEvent::MouseButtonDblClick, QPointF(x5, plot.bottom() - 10), Qt::LeftButton);
    EXPECT_EQ(listener.seen.back().event, kLeftDoubleClick);
    EXPECT_EQ(listener.seen.back().kind, 2);

    // Onto the bottom axis' labels: the series and the plotting area are left (8), the axis
    // gets the move.
    listener.seen.clear();
    // Eight pixels below the plotting area is on the axis. Exactly three calls are expected, the
    // two leaves before the move.
    f.Send(QEvent::MouseMove, QPointF(plot.center().x(), plot.bottom() + 8));
    ASSERT_EQ(listener.seen.size(), 3u);
    EXPECT_EQ(listener.seen[0].event, kMouseLeave);
    EXPECT_EQ(listener.seen[0].kind, 2);
    EXPECT_EQ(listener.seen[1].event, kMouseLeave);
    EXPECT_EQ(listener.seen[1].kind, 3);
    EXPECT_EQ(listener.seen[2].event, kMouseMove);
    EXPECT_EQ(listener.seen[2].kind, 0);
    EXPECT_EQ(listener.seen[2].axis, f.bottom);

    // Back into the plotting area: the axis is left; the wheel there is the bottom axis'.
    listener.seen.clear();
    // Twenty pixels from the left edge is well away from the line at 5, so the plotting area, not
    // the series, gets the event that follows the axis' leave.
    f.Send(QEvent::MouseMove, QPointF(plot.left() + 20, plot.center().y()));
    ASSERT_GE(listener.seen.size(), 2u);
    EXPECT_EQ(listener.seen[0].event, kMouseLeave);
    EXPECT_EQ(listener.seen[0].axis, f.bottom);
    EXPECT_EQ(listener.seen[1].kind, 3);
    const QPointF inside(plot.left() + 20, plot.center().y());
    // An angle delta of 120 is one notch of an ordinary mouse wheel; the pixel delta stays empty,
    // as with a wheel that has steps.
    QWheelEvent wheel(inside, f.chart.PlotWidget()->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.chart.PlotWidget(), &wheel);
    EXPECT_EQ(listener.seen.back().event, kMouseWheel);
    EXPECT_EQ(listener.seen.back().axis, f.bottom);
}

// Counts moves and keeps the position of each press, so a test can tell both how many calls came
// and where.
class ClickCursor : public CChartCursor {
public:
    using CChartCursor::CChartCursor;
    std::vector<QPoint> downs;
    int moves = 0;
    void OnMouseMove(QPoint) override { ++moves; }
    void OnMouseButtonDown(QPoint point) override { downs.push_back(point); }
};

// The chart takes ownership of the cursor, so the raw pointer is fetched before the move and is
// good only while the chart keeps the cursor attached. An id of 0 would mean that it was not
// attached.
TEST(ChartCtrlTest, CursorsGetMovesAndPressesInsideThePlottingAreaOnly)
{
    ChartFixture f;
    auto owned = std::make_unique<ClickCursor>(f.chart);
    ClickCursor* cursor = owned.get();
    EXPECT_NE(f.chart.AttachCustomCursor(std::move(owned)), 0u);
    const QRect plot = f.chart.PlottingRect();
    f.Send(QEvent::MouseMove, plot.center());
    f.Send(QEvent::MouseButtonPress, plot.center(), Qt::LeftButton);
    // This press lands on the axis below the plotting area and must not reach the cursor, hence
    // one press in the end and not two.
    f.Send(QEvent::MouseButtonPress, QPointF(plot.center().x(), plot.bottom() + 8), Qt::LeftButton);
    EXPECT_EQ(cursor->moves, 1);
    ASSERT_EQ(cursor->downs.size(), 1u);
    EXPECT_EQ(cursor->downs[0], plot.center());
}

// With refresh off, 100 added points leave a redraw pending and draw nothing; switching it on
// again draws them all.
TEST(ChartCtrlTest, SuspendedRefreshDrawsOnceWhenResumed)
{
    ChartFixture f;
    CChartPointsPlusLineSerie* serie = f.chart.CreatePointsPlusLineSerie();
    // Lets the redraws caused by the setup run out first, so that what is pending later comes from
    // the added points.
    QApplication::processEvents();
    f.chart.EnableRefresh(false);
    for (int i = 0; i < 100; ++i)
        serie->AddPoint(i * 0.1, 5, kRed);
    QApplication::processEvents();
    EXPECT_TRUE(f.chart.RedrawPending());
    // Still 0 although the event loop has run: no point was drawn while refresh was off.
    EXPECT_EQ(serie->FirstUndrawn(), 0u);
    f.chart.EnableRefresh(true);
    // The redraw comes through the event loop, so both checks poll instead of testing once.
    QTRY_VERIFY(!f.chart.RedrawPending());
    QTRY_COMPARE(serie->FirstUndrawn(), 100u);
}

// Activating the tooltip only starts its delay: it is still hidden right after the call and
// appears within two seconds. Deactivating hides it at once.
TEST(ChartCtrlTest, TooltipShowsItsIconAfterTheDelayAndHidesOnDeactivation)
{
    ChartFixture f;
    CToolTipWnd& tip = f.chart.ToolTip();
    EXPECT_TRUE(tip.HasIcon());
    // A path that cannot be loaded gives false and also takes away the icon that was there before.
    EXPECT_FALSE(tip.SetIconResource(QStringLiteral(":/ChartCtrl/missing.png")));
    EXPECT_FALSE(tip.HasIcon());
    tip.SetToolText("Axis Rescaling");
    tip.SetDescription("Scroll mouse wheel");
    tip.Activate(true);
    EXPECT_FALSE(tip.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(tip.isVisible(), 2000);
    EXPECT_LE(tip.width(), 2 * 6 + CToolTipWnd::kMaxDescriptionWidth + 1);
    tip.Activate(false);
    EXPECT_FALSE(tip.isVisible());
}

// The visible range 20 to 30 is a window of span 10 in the full range 0 to 100. The bar is hidden
// until the pointer reaches the axis and goes again when it leaves.
TEST(ChartCtrlTest, AxisScrollBarShowsWhileThePointerIsOverItsAxis)
{
    ChartFixture f;
    f.bottom->SetMinMax(0, 100);
    f.bottom->SetZoomMinMax(20, 30);
    f.bottom->EnableScrollBar(true);
    f.chart.ReplotNow();
    EXPECT_FALSE(f.bottom->ScrollBarShown());
    const QRect plot = f.chart.PlottingRect();
    f.Send(QEvent::MouseMove, QPointF(plot.center().x(), plot.bottom() + 8));
    EXPECT_TRUE(f.bottom->ScrollBarShown());
    // Scrolling moves the visible range within the full range, keeping its span.
    f.bottom->ScrollBar()->setValue(f.bottom->ScrollBar()->maximum());
    double min = 0, max = 0;
    f.bottom->GetMinMax(min, max);
    EXPECT_NEAR(max, 100, 0.01);
    EXPECT_NEAR(max - min, 10, 1e-9);
    f.Send(QEvent::MouseMove, plot.center());
    EXPECT_FALSE(f.bottom->ScrollBarShown());
}

// The shift works on the whole packed colour, not on each channel. The second half checks that the
// fill itself keeps the point's own colour.
TEST(ChartCtrlTest, BarBorderIsTheColourShiftedRightByOneBit)
{
    EXPECT_EQ(CChartBarSerie::BorderColour(ChartRgb(200, 100, 50)), ChartRgb(200, 100, 50) >> 1);
    ChartFixture f;
    CChartBarSerie* bars = f.chart.CreateBarSerie();
    bars->SetBarWidth(20);
    bars->AddPoint(5, 8, ChartRgb(200, 100, 50));
    const QImage image = f.Grab();
    // Height 4 is halfway up a bar of height 8, and x = 5 is the middle of its 20 pixels, so the
    // sample is clear of the border.
    const QPointF inside(f.bottom->ValueToScreen(5), f.left->ValueToScreen(4));
    EXPECT_EQ(image.pixel(inside.toPoint()) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFF);
}

// Zero has no logarithm, so a range starting there is refused. From 100 to 10000 the exponents run
// from 2 to 4; 1000 has exponent 3 and so must lie exactly midway.
TEST(ChartCtrlTest, LogarithmicAxisRefusesRangesReachingZero)
{
    CChartCtrl chart;
    CChartAxis* log = chart.CreateLogarithmicAxis(kBottomAxis);
    EXPECT_FALSE(log->SetMinMax(0, 100));
    EXPECT_TRUE(log->SetMinMax(100, 10000));
    EXPECT_NEAR(log->ValueToScreen(1000), (log->ValueToScreen(100) + log->ValueToScreen(10000)) / 2, 1e-9);
}

// A label is tied to a point's index, which shrinks as points are taken from the front. Index 5
// becomes 2 after three removals; three more remove the point itself, and its label goes with it.
TEST(ChartCtrlTest, BalloonLabelsMoveWithTheirPointsWhenTheOldestAreRemoved)
{
    ChartFixture f;
    CChartPointsPlusLineSerie* serie = f.chart.CreatePointsPlusLineSerie();
    for (int i = 0; i < 10; ++i)
        serie->AddPoint(i, i, kRed);
    ASSERT_NE(serie->AttachBalloonLabel(5, "five"), nullptr);
    // Ten points have the indexes 0 to 9, so 10 is the first one refused.
    EXPECT_EQ(serie->AttachBalloonLabel(10, "past the end"), nullptr);
    serie->RemovePointsFromBegin(3);
    ASSERT_EQ(serie->BalloonLabels().size(), 1u);
    EXPECT_EQ(serie->BalloonLabels()[0].Index(), 2u);
    serie->RemovePointsFromBegin(3);
    EXPECT_TRUE(serie->BalloonLabels().empty());
}

TEST(ChartCtrlTest, HighlightFillsThePlottingAreaAndActiveChartsGetAFrame)
{
    ChartFixture f;
    const QRect plot = f.chart.PlottingRect();
    const QRgb frame = qRgb(59, 68, 83);
    // Taken before the switches are set, to prove that the later match is caused by them and not
    // by the background.
    EXPECT_NE(f.Grab().pixel(plot.center()) & 0xFFFFFF, frame & 0xFFFFFF);
    f.chart.SetHighlight(true);
    f.chart.SetActive(true);
    const QImage image = f.Grab();
    EXPECT_EQ(image.pixel(plot.center()) & 0xFFFFFF, frame & 0xFFFFFF);
    // The leftmost column at half height lies on the frame of an active chart, outside the
    // plotting area that the highlight fills.
    EXPECT_EQ(image.pixel(0, image.height() / 2) & 0xFFFFFF, frame & 0xFFFFFF);
}

} // namespace
