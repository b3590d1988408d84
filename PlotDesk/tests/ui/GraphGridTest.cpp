// The chart pane grid offscreen, worked with the mouse as a person would: wheel zoom on linked
// and unlinked axes, point tooltips, a double click reaching the view, the value list's place
// and look.
#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartSerie.h"
#include "CToolTipWnd.h"
#include "Graph/CGraph1.h"
#include "Graph/CGraphList.h"
#include "Graph/ISerieMouseEvents.h"
#include "core/GxCellMessage.h"
#include "core/GxPtMessage.h"
#include "ui/CWindowMessageMap.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A graph view as far as the grid needs one: the parent of the charts and the receiver of
// the series mouse events.
class TestView : public QWidget, public ISerieMouseEvents {
public:
    // The map is already constructed when the body runs, so binding here works. The 800 x 600 size
    // reaches the grid through view.rect(), and the layout test's expected rectangles follow from
    // it.
    TestView()
    {
        ISerieMouseEvents::BindMessages(m_map, *this);
        resize(800, 600);
    }

    // Keeps a copy of the fields, so a test can look at them after the message itself is gone.
    LRESULT OnSerieMouseEvent(CMessageRef<CSerieMouseEventMessage> message) override
    {
        received.push_back(*message);
        return 0;
    }

    struct Seen {
        int event, row, column, serie, index;
        std::uint64_t number;
        Seen(const CSerieMouseEventMessage& m)
            : event(m.event), row(m.row), column(m.column), serie(m.serie), index(m.pointIndex), number(m.number)
        {
        }
    };
    std::vector<Seen> received;

protected:
    // The map gets each event first, and QWidget handles just those it does not take.
    bool event(QEvent* event) override { return m_map.Dispatch(event) || QWidget::event(event); }

private:
    CWindowMessageMap m_map;
};

// The spans limit zooming: no narrower than 0.5, no wider than 1000. The minimal span test relies
// on the 0.5.
AxisConfig Axis(const char* title, double min, double max)
{
    AxisConfig axis;
    axis.type = AXIS_STANDARD;
    axis.min = min;
    axis.max = max;
    axis.minSpan = 0.5;
    axis.maxSpan = 1000;
    axis.title = title;
    return axis;
}

// The ranges 0 to 100 and 0 to 10 are the starting values that the zoom tests compare against.
SerieConfig Serie(const char* title)
{
    SerieConfig config;
    config.type = SERIE_POINTS_LINE;
    config.name = config.title = title;
    config.x = Axis("X", 0, 100);
    config.y = Axis("Y", 0, 10);
    config.pointWidth = config.pointHeight = 5;
    config.lineWidth = 1;
    config.color = ChartRgb(90, 200, 255);
    return config;
}

// The number must equal the one given to AddSerie for the grid to put the point in that series.
// The message number is what the tooltip shows as its index.
std::shared_ptr<GxPtMessage> Point(int number, double x, double y, std::uint64_t message, const char* tip = "cell 311")
{
    auto point = std::make_shared<GxPtMessage>();
    point->m_id = number;
    point->m_x = x;
    point->m_y = y;
    point->m_msgIndex = message;
    point->m_color = ChartRgb(90, 200, 255);
    point->SetTexts(tip, {}, {});
    return point;
}

// The view is declared before the grid because the grid's initialiser uses it, and it is destroyed
// after the grid.
struct GraphGridFixture : ::testing::Test {
    TestView view;
    CGraph1 grid{&view, view.rect()};

    void SetUp() override { view.show(); }

    // A pane of the view: its chart, its axes from the series' definition, the link key.
    int Pane(int row, int column, int number, bool linked = true)
    {
        // EXPECT is used throughout since the ASSERT macros return without a value and do not
        // compile in a function returning int.
        EXPECT_TRUE(grid.AddChart(row, column, ""));
        if (linked) {
            EXPECT_TRUE(grid.SetLinkKey(row, column));
        }
        // Every pane gets the title "RSRP", so panes are told apart by number and position, not by
        // name.
        const SerieConfig config = Serie("RSRP");
        EXPECT_TRUE(grid.CreatePaneAxes(row, column, config.x, config.y));
        const int serie = grid.AddSerie(number, row, column, config);
        EXPECT_GE(serie, 0);
        grid.Chart(row, column)->ReplotNow();
        return serie;
    }

    static std::pair<double, double> Range(CChartAxis* axis)
    {
        double min = 0;
        double max = 0;
        axis->GetMinMax(min, max);
        return {min, max};
    }

    // The event is sent, not posted, so the chart has handled it by the time this returns. The
    // coordinates are relative to the plot widget.
    static void Send(CChartCtrl* chart, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent event(type, QPointF(at), chart->PlotWidget()->mapToGlobal(QPointF(at)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(chart->PlotWidget(), &event);
    }

    // Qt counts 120 for one notch of a usual wheel. The tests expect a positive delta to zoom in
    // and a negative one to zoom out.
    static void Wheel(CChartCtrl* chart, QPoint at, int delta)
    {
        QWheelEvent wheel(QPointF(at), chart->PlotWidget()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->PlotWidget(), &wheel);
    }

    // Turns axis values into a pixel of the plot widget. The replot comes first so that the
    // conversion uses the current ranges and size.
    static QPoint At(CChartCtrl* chart, double x, double y)
    {
        chart->ReplotNow();
        return QPoint(static_cast<int>(std::lround(chart->GetBottomAxis()->ValueToScreen(x))),
                      static_cast<int>(std::lround(chart->GetLeftAxis()->ValueToScreen(y))));
    }
};

TEST_F(GraphGridFixture, ABottomAxisZoomsEveryLinkedPaneALeftAxisOnlyItself)
{
    Pane(0, 0, 1);
    Pane(1, 0, 2);
    Pane(0, 1, 3, false);
    CChartCtrl* top = grid.Chart(0, 0);
    CChartCtrl* linked = grid.Chart(1, 0);
    CChartCtrl* alone = grid.Chart(0, 1);
    const QRect plot = top->PlottingRect();

    // Eight pixels below the plotting area the pointer is over the bottom axis, so the wheel works
    // on that axis alone.
    Wheel(top, QPoint(plot.center().x(), plot.bottom() + 8), 120);
    const auto zoomed = Range(top->GetBottomAxis());
    EXPECT_LT(zoomed.second - zoomed.first, 100.0) << "zoomed in";
    EXPECT_EQ(Range(linked->GetBottomAxis()), zoomed) << "the linked pane follows";
    EXPECT_EQ(Range(alone->GetBottomAxis()), std::make_pair(0.0, 100.0)) << "an unlinked pane does not";

    // Now eight pixels to the left, over the left axis, and one notch outwards.
    Wheel(top, QPoint(plot.left() - 8, plot.center().y()), -120);
    const auto left = Range(top->GetLeftAxis());
    EXPECT_GT(left.second - left.first, 10.0) << "zoomed out";
    EXPECT_EQ(Range(linked->GetLeftAxis()), std::make_pair(0.0, 10.0)) << "a left axis zooms only itself";
    // The left axis must not have disturbed the shared bottom range either.
    EXPECT_EQ(Range(linked->GetBottomAxis()), zoomed);
}

TEST_F(GraphGridFixture, AWheelBelowTheMinimalSpanKeepsItFromTheNewMinimum)
{
    Pane(0, 0, 1);
    CChartCtrl* chart = grid.Chart(0, 0);
    // The span of 0.52 is just above the minimal 0.5, so one notch inwards would pass the limit.
    // The pointer is put at 10.26, the middle of the range.
    chart->GetBottomAxis()->SetZoomMinMax(10, 10.52);
    const QPoint at = At(chart, 10.26, 5);
    Wheel(chart, QPoint(at.x(), chart->PlottingRect().bottom() + 8), 120);
    const auto range = Range(chart->GetBottomAxis());
    EXPECT_NEAR(range.second - range.first, 0.5, 1e-9);
    // The minimum has moved up from 10 and the span is exactly 0.5, so the limit was applied from
    // the new minimum and not by refusing the zoom.
    EXPECT_GT(range.first, 10.0);
}

TEST_F(GraphGridFixture, MovingToTheNextPointSwitchesToTheShortDescription)
{
    const int serie = Pane(0, 0, 1);
    grid.AddPoints({Point(1, 20, 5, 101, "first"), Point(1, 40, 6, 102, "second")});
    CChartCtrl* chart = grid.Chart(0, 0);
    // Fixes the range after the points are added, so 20, 40 and 80 all lie on the plot.
    chart->GetBottomAxis()->SetZoomMinMax(0, 100);
    CToolTipWnd& tip = chart->ToolTip();

    Send(chart, QEvent::MouseMove, At(chart, 20, 5));
    EXPECT_TRUE(tip.IsActive());
    EXPECT_EQ(tip.ToolText(), "RSRP");
    // The first tip has the long form with the coordinates. The short one expected below has no
    // space after "Index:" and no X line.
    EXPECT_TRUE(tip.Description().startsWith("Index: 101\nX: ")) << tip.Description().toStdString();
    EXPECT_TRUE(tip.Description().endsWith("\nfirst"));

    Send(chart, QEvent::MouseMove, At(chart, 40, 6));
    EXPECT_TRUE(tip.IsActive());
    EXPECT_EQ(tip.Description(), "Index:102\nsecond");

    // Well away from both points, at 20, 5 and 40, 6.
    Send(chart, QEvent::MouseMove, At(chart, 80, 1));
    EXPECT_FALSE(tip.IsActive()) << "off the series the tip goes";
    EXPECT_NE(grid.Serie(serie), nullptr);
}

TEST_F(GraphGridFixture, APointWithoutUserDataShowsNoTooltipAndADoubleClickPostsNumberZero)
{
    const int serie = Pane(0, 0, 1);
    Pane(0, 1, 2);
    CChartCtrl* chart = grid.Chart(0, 1);
    // The second pane's series is taken to have the index after the first one's. Adding the point
    // straight to the chart series goes past the grid's AddPoints, so no message number comes with
    // it.
    grid.Serie(serie + 1)->AddPoint(50, 5); // a series without trace-message numbers
    chart->GetBottomAxis()->SetZoomMinMax(0, 100);

    const QPoint at = At(chart, 50, 5);
    Send(chart, QEvent::MouseMove, at);
    EXPECT_FALSE(chart->ToolTip().IsActive());

    Send(chart, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    // The mouse event is sent directly, but the grid's message to the view is posted and arrives
    // only when events are processed.
    QApplication::processEvents();
    ASSERT_EQ(view.received.size(), 1u);
    const TestView::Seen& seen = view.received[0];
    EXPECT_EQ(seen.event, kLeftDoubleClick);
    EXPECT_EQ(seen.number, 0u);
    EXPECT_EQ(std::make_tuple(seen.row, seen.column, seen.serie, seen.index), std::make_tuple(0, 1, serie + 1, 0));
    EXPECT_TRUE(chart->IsActive()) << "the clicked chart is the active one";
    EXPECT_FALSE(grid.Chart(0, 0)->IsActive());
}

TEST_F(GraphGridFixture, TheGridLaysOutItsPanesAndTheListCoversTheView)
{
    Pane(0, 0, 1);
    Pane(1, 0, 2);
    grid.Layout();
    // Two rows and one column share 800 x 600, so each pane is the full width and 300 high.
    EXPECT_EQ(grid.Chart(0, 0)->geometry(), QRect(0, 0, 800, 300));
    EXPECT_EQ(grid.Chart(1, 0)->geometry(), QRect(0, 300, 800, 300));

    ListLayout layout;
    layout.columns = {"Total", "Used", "Ratio", "UE Time", "PC Time"};
    // The keys hold a row number above the low 16 bits and the cell id 1059 in them: 65536 + 1059
    // = 66595 for AP and 132131 for CP.
    layout.rows = {{"AP", 65536 + 1059}, {"CP", 2 * 65536 + 1059}};
    // The two values of cell 1059 go to the AP row, the first under "Total" and the second under
    // "Used".
    layout.cells[1059] = {{65536 + 1059, 0}, {65536 + 1059, 1}};
    grid.SetListLayout(&layout);
    CGraphList* list = grid.List();
    ASSERT_NE(list, nullptr);
    // The view shrinks after the list exists, so the next layout must resize the list and leave
    // the hidden grid's rectangles alone.
    view.resize(640, 480);
    grid.Layout();
    EXPECT_EQ(list->geometry(), view.rect());
    EXPECT_EQ(grid.Chart(1, 0)->geometry(), QRect(0, 300, 800, 300)) << "the charts are not moved";

    auto cell = std::make_shared<GxCellMessage>();
    cell->m_id = 1059;
    cell->m_values = {4, 2};
    grid.UpdateCells({cell});
    QAbstractItemModel* model = list->model();
    // Model column 0 holds the row title, so "Ratio" is column 3. With Total 4 and Used 2 it shows
    // 2 / 4 = 0.50.
    EXPECT_EQ(model->data(model->index(0, 3)).toString(), "0.50");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Total");
    EXPECT_EQ(list->columnWidth(0), 200);
    EXPECT_EQ(list->columnWidth(1), 150);
    // Rows alternate between two shades, starting with the darker one.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(30, 30, 30));
    EXPECT_EQ(model->data(model->index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(40, 40, 40));
    EXPECT_EQ(list->font().pixelSize(), 16);
    EXPECT_TRUE(list->font().families().contains("DejaVu Sans"));

    // Clearing empties the values but keeps the row titles, which come from the layout.
    grid.ClearAll();
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "");
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "AP");
}

TEST_F(GraphGridFixture, AnUnknownAxisTypeMakesNoAxes)
{
    ASSERT_TRUE(grid.AddChart(0, 0, ""));
    AxisConfig odd = Axis("odd", 0, 1);
    odd.type = 11;
    // The Y axis is valid, yet neither axis may be made when the other one is refused.
    EXPECT_FALSE(grid.CreatePaneAxes(0, 0, odd, Axis("Y", 0, 10)));
    EXPECT_EQ(grid.Chart(0, 0)->GetBottomAxis(), nullptr);
    EXPECT_EQ(grid.Chart(0, 0)->GetLeftAxis(), nullptr);
    // The refused attempt leaves the pane usable, so valid axes can still be made.
    EXPECT_TRUE(grid.CreatePaneAxes(0, 0, Axis("X", 0, 1), Axis("Y", 0, 10)));
}

} // namespace
