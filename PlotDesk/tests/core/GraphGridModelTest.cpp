// The pane grid's rules against a plain surface: the batch rules of AddPoints, following the
// newest point, the left axis range, centring on a message and the bad input it drops.
#include "core/CGraphGridModel.h"
#include "core/GxPtMessage.h"
#include "PlainSurface.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

using plotdesktest::PlainSurface;

namespace {

// Runs the grid model on a plain surface that holds the axis ranges and points in memory, where a
// test can set and read them directly. A test adds panes, then series, then points: a point finds
// its series by number, and the model trims, shifts or recovers the series and moves the bottom
// axis after the newest x. The surface is read by the id AddSerie returned, or by pane index for
// the axes. Bad input and centring are also checked through the captured trace log.
SerieConfig Serie(const std::string& title, const std::string& xTitle = "PC Time", double yMin = 0, double yMax = 10)
{
    SerieConfig config;
    config.type = SERIE_POINTS_LINE;
    config.name = title;
    config.title = title;
    config.x.type = AXIS_TIME;
    config.x.title = xTitle;
    config.y.min = yMin;
    config.y.max = yMax;
    return config;
}

// The series number goes into m_id, which is matched with the first argument of AddSerie; the
// message number is what CenterPoint searches for.
std::shared_ptr<GxPtMessage> Point(int serieNumber, double x, std::uint64_t number)
{
    auto point = std::make_shared<GxPtMessage>();
    point->m_id = serieNumber;
    point->m_x = x;
    point->m_msgIndex = number;
    return point;
}

// The surface is declared before the grid because the grid is built on it: it is constructed first
// and destroyed last.
struct GridModelFixture : ::testing::Test {
    PlainSurface surface;
    CGraphGridModel grid{surface};

    // A pane with a bottom axis over [0, 100].
    void Pane(int row, int column)
    {
        ASSERT_TRUE(grid.AddPane(row, column));
        // Set on the surface itself, so every test knows the range that following starts from. The
        // index goes row by row: (0, 1) is 1, (1, 0) is 2 and (1, 1) is 3.
        surface.bottom[CGraphGridModel::PaneOf(row, column)] = {0, 100};
    }
    // Each call is one batch, so points that must be handled one after the other need calls of
    // their own.
    void Add(std::initializer_list<std::shared_ptr<GxPtMessage>> points) { grid.AddPoints({points}); }
};

// The trim comes before the append and only once the maximum is exceeded. With 11 held against 10,
// 10 / 5 = 2 go and one is added: 11 - 2 + 1 = 10, and number 2 is now the oldest.
TEST_F(GridModelFixture, AFullSeriesGrowsByOneThenDropsAFifth)
{
    Pane(0, 0);
    grid.SetMaxPoints(10);
    const int serie = grid.AddSerie(7, 0, 0, Serie("RSRP"));
    for (int i = 0; i < 11; ++i)
        Add({Point(7, i * 0.1, i)});
    EXPECT_EQ(surface.PointCount(serie), 11u) << "at the maximum a series still takes one more";
    Add({Point(7, 1.1, 11)});
    EXPECT_EQ(surface.PointCount(serie), 10u) << "maximum + 1 held: maximum / 5 go before the next";
    EXPECT_EQ(surface.PointNumber(serie, 0), 2u);
}

TEST_F(GridModelFixture, DeviceTimeGoingBackIsDrawnAfterTheLastPointOnTimeStampAxesOnly)
{
    Pane(0, 0);
    const int ue = grid.AddSerie(1, 0, 0, Serie("UE", "UE Time Stamp"));
    const int pc = grid.AddSerie(2, 0, 0, Serie("PC", "PC Time"));
    // Both series get the same x values, so only the axis title can make the difference. At 1.5
    // the time stamp series goes to 3.0 + 0.002 = 3.002 with an offset of 1.502, which the next
    // point keeps: 2.0 + 1.502 = 3.502.
    for (const double x : {1.0, 2.0, 3.0, 1.5, 2.0})
        Add({Point(1, x, 0), Point(2, x, 0)});
    const std::vector<double> carried = surface.Xs(ue);
    const std::vector<double> expected = {1.0, 2.0, 3.0, 3.002, 3.502};
    ASSERT_EQ(carried.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(carried[i], expected[i], 1e-9) << i;
    EXPECT_EQ(surface.Xs(pc), (std::vector<double>{1.0, 2.0, 3.0, 1.5, 2.0}));
    // The newest x is the one drawn, with the offset in it, and the largest over both series of
    // the pane.
    EXPECT_NEAR(grid.NewestX(0), 3.502, 1e-9);
}

TEST_F(GridModelFixture, ASeriesThatCannotGrowLosesItsOlderHalf)
{
    Pane(0, 0);
    const int serie = grid.AddSerie(3, 0, 0, Serie("Heap"));
    for (int i = 0; i < 8; ++i)
        Add({Point(3, i, i)});
    // Makes just the next append fail. The model then drops the older 4 of 8 points and appends
    // again, which leaves numbers 4 to 8; the new point is not lost.
    surface.failAppends = 1;
    Add({Point(3, 8, 8)});
    EXPECT_EQ(surface.PointCount(serie), 5u);
    EXPECT_EQ(surface.PointNumber(serie, 0), 4u);
    EXPECT_EQ(surface.PointNumber(serie, 4), 8u);
}

TEST_F(GridModelFixture, OnePointReachesEverySeriesOfItsNumberAndLinkedPanesFollow)
{
    Pane(0, 0);
    Pane(1, 0);
    Pane(0, 1);
    // Panes (0, 0) and (1, 0) share a key and move together, while (0, 1) stays on its own.
    ASSERT_TRUE(grid.SetLinkKey(0, 0));
    ASSERT_TRUE(grid.SetLinkKey(1, 0));
    const int top = grid.AddSerie(5, 0, 0, Serie("RSRP"));
    const int bottom = grid.AddSerie(5, 1, 0, Serie("RSRP"));
    grid.AddSerie(6, 0, 1, Serie("SNR"));
    Add({Point(6, 150, 1)});  // the unlinked pane follows on its own
    Add({Point(5, -10, 2)}); // left of both linked ranges
    EXPECT_EQ(surface.PointCount(top), 1u);
    EXPECT_EQ(surface.PointCount(bottom), 1u);
    // Indexes 0 and 2 are the linked panes. The point at -10 lies left of [0, 100] and lands at
    // 37.5 %: -10 - 37.5 = -47.5, with the span of 100 kept.
    for (int pane : {0, 2}) {
        EXPECT_DOUBLE_EQ(surface.bottom[pane].min, -47.5) << pane;
        EXPECT_DOUBLE_EQ(surface.bottom[pane].max, 52.5) << pane;
    }
    EXPECT_DOUBLE_EQ(surface.bottom[1].min, 112.5) << "150 landed at 37.5 %";
    EXPECT_EQ(grid.PanesOfKey(CGraphGridModel::kLinkKey), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
}

TEST_F(GridModelFixture, CenterPointLandsOnTheNearestPointAndCentresEveryChartWithPoints)
{
    Pane(0, 0);
    Pane(0, 1);
    Pane(1, 1);
    surface.bottom[1] = {0, 20};
    const int serie = grid.AddSerie(1, 0, 0, Serie("RSRP"));
    grid.AddSerie(2, 0, 1, Serie("SNR"));
    Add({Point(1, 30, 10), Point(1, 60, 20), Point(1, 90, 30), Point(2, 5, 11)});
    // Adding the points has moved the axis of the first pane, as 90 lies past 87.5 % of [0, 100].
    // The ranges are set again so that the results below come from CenterPoint alone.
    surface.bottom[0] = {0, 100};
    surface.bottom[1] = {0, 20};
    surface.bottom[3] = {0, 100};

    TraceLogCapture log;
    // Number 20 is 4 away from 24 and 30 is 6 away, so 20 wins, with x 60 at index 1. Half of each
    // span goes to either side: 60 - 50 = 10 in the first pane and 60 - 10 = 50 in the second.
    ASSERT_TRUE(grid.CenterPoint(24)) << "between 20 and 30";
    EXPECT_DOUBLE_EQ(surface.bottom[0].min, 10) << "centred on x 60 (number 20) with its span";
    EXPECT_DOUBLE_EQ(surface.bottom[1].min, 50) << "another chart with points: the same x, its own span";
    EXPECT_DOUBLE_EQ(surface.bottom[3].min, 0) << "a chart without points stays";
    const std::string text = log.Text();
    EXPECT_NE(text.find("CGraph1::CenterPoint"), std::string::npos);
    EXPECT_NE(text.find("ShowMsg:24 success. SerieId:" + std::to_string(serie) + ", uPointIndex:1"), std::string::npos)
        << text;
}

// A series without points is not enough: the call returns false and the log names the number that
// was asked for.
TEST_F(GridModelFixture, CenterPointWithoutPointsFails)
{
    Pane(0, 0);
    grid.AddSerie(1, 0, 0, Serie("RSRP"));
    TraceLogCapture log;
    EXPECT_FALSE(grid.CenterPoint(5));
    EXPECT_NE(log.Text().find("ShowMsg:5 failed, point not found"), std::string::npos);
}

TEST_F(GridModelFixture, TheLeftAxisSpansTheDefinitionsOfThePaneSeries)
{
    Pane(0, 0);
    grid.AddSerie(1, 0, 0, Serie("A", "PC Time", -10, 10));
    grid.RescaleY(0);
    EXPECT_DOUBLE_EQ(surface.left[0].min, -10);
    // The range comes from the series definitions, with no point added: [-10, 10] and [0, 50]
    // together give [-10, 50].
    grid.AddSerie(2, 0, 0, Serie("B", "PC Time", 0, 50));
    grid.RescaleY(0);
    EXPECT_DOUBLE_EQ(surface.left[0].min, -10);
    EXPECT_DOUBLE_EQ(surface.left[0].max, 50);

    surface.left.clear();
    grid.AddSerie(3, 0, 1, Serie("flat", "PC Time", 5, 5));
    grid.RescaleY(1);
    EXPECT_TRUE(surface.left.empty()) << "an empty range is not taken";
}

TEST_F(GridModelFixture, RemovingAndClearingRecomputeTheNewestX)
{
    Pane(0, 0);
    const int early = grid.AddSerie(1, 0, 0, Serie("A"));
    const int late = grid.AddSerie(2, 0, 0, Serie("B"));
    Add({Point(1, 10, 1), Point(2, 40, 2)});
    EXPECT_DOUBLE_EQ(grid.NewestX(0), 40);
    // The newest x is worked out again from the series that are left, so it can also go down, here
    // from 40 to 10.
    ASSERT_TRUE(grid.RemoveSerie(late));
    EXPECT_DOUBLE_EQ(grid.NewestX(0), 10);
    // Clearing takes the points but keeps the series, which is why RemovePane still returns the id
    // of the first one below. The second was removed before and is not in that list.
    grid.ClearSeries();
    EXPECT_EQ(surface.PointCount(early), 0u);
    // A pane without points and a removed pane are reported by constants of their own.
    EXPECT_EQ(grid.NewestX(0), CGraphGridModel::kNoNewestX);
    EXPECT_EQ(grid.RemovePane(0, 0), std::vector<int>{early});
    EXPECT_EQ(grid.NewestX(0), CGraphGridModel::kRemovedNewestX);
    EXPECT_EQ(grid.AddSerie(1, 0, 0, Serie("A")), -1) << "no pane";
}

TEST_F(GridModelFixture, BadInputIsLoggedOncePerKindAndDropped)
{
    Pane(0, 0);
    const int serie = grid.AddSerie(1, 0, 0, Serie("A"));
    TraceLogCapture log;
    // The two points for the unknown number 9 are dropped without stopping the batch: the good
    // point after them still arrives.
    Add({Point(9, 1, 1), Point(9, 2, 2), Point(1, 3, 3)});
    EXPECT_EQ(surface.PointCount(serie), 1u);

    CGraphGridModel::AxisPair axes;
    axes.x.type = 17;
    EXPECT_FALSE(grid.CanTakeAxes(0, 0, axes));
    // Refused axes leave the pane without any, so a good pair can still be set afterwards. The bad
    // type is offered twice, here and to CanTakeAxes, yet logged once.
    EXPECT_FALSE(grid.SetPaneAxes(0, 0, axes));
    EXPECT_FALSE(grid.PaneAxes(0));
    axes.x.type = AXIS_TIME;
    EXPECT_TRUE(grid.SetPaneAxes(0, 0, axes)) << "the pane still takes good axes";
    EXPECT_FALSE(grid.SetPaneAxes(0, 0, axes)) << "but only once";

    SerieConfig odd = Serie("odd");
    odd.type = 9;
    EXPECT_EQ(grid.AddSerie(1, 0, 0, odd), -1);
    // The same bad type again, to show that the second refusal adds no log line.
    EXPECT_EQ(grid.AddSerie(1, 0, 0, odd), -1);

    const std::string text = log.Text();
    // Counts the hits of a text in the log. The loop steps one past each hit, as it would
    // otherwise find the same one for ever.
    const auto count = [&text](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(count("series number 9"), 1u) << text;
    EXPECT_EQ(count("unknown axis type 17"), 1u) << text;
    EXPECT_EQ(count("unknown series type 9"), 1u) << text;
}

TEST(GraphSerieLookTest, EachSerieTypeTakesItsBlock)
{
    // Every field is filled before the type is chosen, so a look shows which of them its type
    // takes.
    SerieConfig config;
    config.pointShape = 2;
    config.pointWidth = 7;
    config.pointHeight = 9;
    config.color = 0x00FF8040;
    config.lineWidth = 3;
    config.flag = true;
    config.barParam = 12;

    config.type = SERIE_POINTS;
    SerieLook look = SerieLook::Of(config);
    EXPECT_EQ(std::tie(look.shape, look.markerWidth, look.markerHeight, look.colour), std::make_tuple(2, 7, 9, 0x00FF8040u));
    config.type = SERIE_BAR;
    look = SerieLook::Of(config);
    // The border colour is the whole colour value halved, not each channel: 0xFF8040 / 2 =
    // 0x7FC020, where the lowest bit of 0xFF moves into the next byte and makes it 0xC0 instead of
    // 0x40.
    EXPECT_EQ(std::tie(look.barWidth, look.borderWidth, look.borderColour), std::make_tuple(12, 1, 0x007FC020u));
    config.type = SERIE_POINTS_LINE;
    look = SerieLook::Of(config);
    EXPECT_EQ(std::tie(look.shape, look.lineWidth, look.smooth), std::make_tuple(2, 3, true));
    config.type = SERIE_VERTICAL_LINE;
    look = SerieLook::Of(config);
    EXPECT_EQ(std::tie(look.lineWidth, look.smooth), std::make_tuple(3, false)) << "its flag is not used";
}

} // namespace
