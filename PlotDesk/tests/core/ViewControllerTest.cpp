// A graph view's rules against its container and the real analyser plug-in's series, with a
// window of plain vectors: the show requests, the play states the main window's answers set
// (through the container, drained as the user-interface thread would), the tick's batch, the
// double-click rule and the commands' enable rules.
#include "GraphContainerFixture.h"
#include "PlainSurface.h"

#include "core/CImcBulidIn.h"
#include "core/CPlotDeskViewController.h"
#include "core/CSerieMouseEventMessage.h"
#include "core/GxCellMessage.h"
#include "trace/road/CDeviceLinkCalls.h"
#include "trace/road/CDeviceObserver.h"

#include <ManualEventSink.h>

using namespace plotdesktest;

namespace {

// The view's window as the rules see it: a grid model over plain vectors.
class PlainWindow : public IPlotDeskViewWindow {
public:
    bool HasGrid() const override { return m_model != nullptr; }
    void CreateGrid(std::uint64_t maxPoints) override
    {
        // The model draws into the surface member, which is where PointsOf later finds the points.
        m_model = std::make_unique<CGraphGridModel>(surface);
        m_model->SetMaxPoints(maxPoints);
        ++grids;
    }
    const CGraphGridModel* Model() const override { return m_model.get(); }
    // This and the calls below use m_model unchecked, so CreateGrid must have run before them.
    // Only HasGrid and Model can be asked without a grid.
    void RemovePane(int row, int column) override { m_model->RemovePane(row, column); }
    bool AddChart(int row, int column) override { return m_model->AddPane(row, column); }
    bool SetLinkKey(int row, int column) override { return m_model->SetLinkKey(row, column); }
    bool CreatePaneAxes(int row, int column, const AxisConfig& x, const AxisConfig& y) override
    {
        return m_model->SetPaneAxes(row, column, {x, y});
    }
    int AddSerie(int number, int row, int column, const SerieConfig& config) override
    {
        return m_model->AddSerie(number, row, column, config);
    }
    // Empties the charts and the list together. The counter lets a test wait for a clear that
    // leaves no other lasting trace, such as one that ends in the same timer state.
    void ClearAll() override
    {
        m_model->ClearSeries();
        cells.clear();
        ++clears;
    }
    void CenterPoint(std::uint64_t number) override { centred.push_back(number); }
    void SetListLayout(const ListLayout* layout) override { listRows = layout ? layout->rows.size() : 0; }
    void Layout() override {}
    void SetTitles(const std::string& name) override { title = name; }
    // Only notes the state; no clock runs behind it, and a test makes each tick itself.
    void SetTimer(Timer state) override { timer = state; }

    // What a tick draws.
    void Draw(const CPlotDeskViewController::Batch& batch)
    {
        // A batch with cells alone leaves the model untouched, so it can be drawn before there is
        // a grid.
        if (!batch.points.empty())
            m_model->AddPoints(batch.points);
        cells.insert(cells.end(), batch.cells.begin(), batch.cells.end());
    }
    // Series names per pane, panes in order.
    std::vector<std::string> NamesOf(int pane) const
    {
        std::vector<std::string> names;
        for (int serie : m_model->SeriesOfPane(pane))
            names.push_back(m_model->FindSerie(serie)->config.name);
        return names;
    }
    std::size_t PointsOf(int pane) const
    {
        std::size_t count = 0;
        // A series that has had no point yet may have no entry in the surface, and at() would
        // throw for it, so it counts as 0.
        for (int serie : m_model->SeriesOfPane(pane))
            count += surface.points.count(serie) ? surface.points.at(serie).size() : 0;
        return count;
    }

    PlainSurface surface;
    std::string title;
    Timer timer = Timer::stopped;
    std::vector<std::uint64_t> centred;
    std::vector<CCellFIFO::Message> cells;
    std::size_t listRows = 0;
    int grids = 0;
    int clears = 0;

private:
    // Declared after surface and so destroyed before it, since the model works on that surface.
    std::unique_ptr<CGraphGridModel> m_model;
};

// The main window's requests, with the show-message requests kept.
class RecordingRequests : public CImcBulidIn {
public:
    void SyncMessage(uint64_t number, const std::string& sender, int view) override
    {
        synced.push_back({number, sender, view});
    }
    struct Sync {
        uint64_t number;
        std::string sender;
        int view;
        // Lets EXPECT_EQ compare whole vectors of requests, so a missing, extra or wrong request
        // fails alike.
        bool operator==(const Sync&) const = default;
    };
    std::vector<Sync> synced;
};

class ViewController : public ContainerFixture {
protected:
    // Brings up the container with the real plug-in and then the view on top of it. The play state
    // is set first, so the view's timer is already right when Open returns, with no event drained.
    // A test may call it again once it has reset the view and stopped the container.
    CPlotDeskViewController& Open(bool online, ECaptureAction playState = CAPTURE_START,
                                  CDeviceObserver* observer = nullptr)
    {
        m_mainWindow->SetPlayState(playState);
        Start(online, {"libPlotFeed.so"}, ZIRK_PROGRAM_DIR, observer);
        m_view = std::make_unique<CPlotDeskViewController>(
            PlotDeskViewServices{*m_container, m_points, m_cells, m_requests, m_settings->Store(), m_sinks.Factory()},
            m_window);
        m_view->OnInitialUpdate();
        return *m_view;
    }
    // The numbers come from the loaded plug-ins, so this and AddPoints work only after Open.
    int Number(const std::string& name) const { return m_container->Plugins()->SerieNumber(name); }
    // x starts at 0 again in each call; firstMessage keeps the message numbers of several calls
    // apart.
    void AddPoints(const std::string& name, int count, uint64_t firstMessage = 1)
    {
        for (int i = 0; i < count; ++i) {
            auto point = std::make_shared<GxPtMessage>();
            point->m_id = Number(name);
            point->m_name = name;
            point->m_x = i;
            point->m_y = -90;
            point->m_msgIndex = firstMessage + static_cast<uint64_t>(i);
            m_points.AddTail(point);
        }
    }
    void AddCells(int count)
    {
        for (int i = 0; i < count; ++i)
            m_cells.Append(std::make_shared<GxCellMessage>());
    }
    // Drains the view's events until the timer is in the state (the container posts them).
    void DrainUntil(IPlotDeskViewWindow::Timer timer)
    {
        ASSERT_TRUE(m_sinks.DrainUntil([&] { return m_window.timer == timer; }, std::chrono::seconds(10)));
    }
    // Takes and draws one batch whatever the timer state is, so a view that must draw nothing has
    // to hold its points back in TakeBatch.
    void Tick() { m_window.Draw(m_view->TakeBatch()); }

    // The view refers to the window, the sinks and the container, so it goes before any of them.
    ~ViewController() override { m_view.reset(); }

    PlainWindow m_window;
    RecordingRequests m_requests;
    zirktest::ManualEventSinks m_sinks;
    std::unique_ptr<CPlotDeskViewController> m_view;
};

using Timer = IPlotDeskViewWindow::Timer;

TEST_F(ViewController, ATwoByOneRequestShowsTheSeriesAndTheMarkersInBothPanes)
{
    CPlotDeskViewController& view = Open(false);
    // A layout request holds the row count in the upper 16 bits and the column count in the lower:
    // 2 << 16 | 1 is two rows of one column. Panes count along the rows of a grid two wide, so the
    // second row's first pane is number 2, not 1.
    EXPECT_EQ(view.OnShowSeries(2 << 16 | 1, "RSRP&SNR"), 0);
    // CELL_CHANGE was not asked for: the view adds the markers to each pane it fills.
    EXPECT_EQ(m_window.NamesOf(0), (std::vector<std::string>{"RSRP", "CELL_CHANGE"}));
    EXPECT_EQ(m_window.NamesOf(2), (std::vector<std::string>{"SNR", "CELL_CHANGE"}));
    EXPECT_FALSE(m_window.Model()->HasPane(1));
    EXPECT_EQ(view.TabName(), "CELL_CHANGE&CELL_CHANGE");
    EXPECT_EQ(m_window.title, "CELL_CHANGE&CELL_CHANGE");
    EXPECT_EQ(m_window.grids, 1);
    // The markers stand in both panes but are listed once, at their first place.
    EXPECT_EQ(view.ExportNames(), (std::vector<std::string>{"RSRP", "CELL_CHANGE", "SNR"})) << "each series once";
    EXPECT_EQ(m_window.Model()->MaxPoints(), 100000u) << "PlotDesk\\Options\\General\\MaxPointCount's default";
}

TEST_F(ViewController, GroupRequestsStopAtTheFirstSeriesThatDoesNotFit)
{
    CPlotDeskViewController& view = Open(false);
    // Here the position is one cell counted from 1, not a size: 1 << 16 | 2 is row 1, column 2,
    // pane (1 - 1) * 2 + (2 - 1) = 1. The first name is the tab's and the series follow. In
    // "unequal axes" RSRP goes in, SNR fails and CELL_CHANGE is never tried, so RSRP alone stays.
    // A pane of -1 means there is none to look at.
    const struct {
        const char* what;
        uint32_t position;
        std::vector<std::string> names;
        long result;
        int pane;
        std::vector<std::string> shown;
    } cases[] = {
        {"all fit", 2 << 16 | 2, {"RSRP+", "RSRP", "CELL_CHANGE"}, 0, 3, {"RSRP", "CELL_CHANGE"}},
        {"unequal axes", 1 << 16 | 2, {"Mixed", "RSRP", "SNR", "CELL_CHANGE"}, -1, 1, {"RSRP"}},
        {"the same series twice", 1 << 16 | 1, {"Twice", "SNR", "SNR", "RSRP"}, -1, 0, {"SNR"}},
        {"an unknown series", 2 << 16 | 1, {"Unknown", "NO_SUCH_SERIES", "RSRP"}, -1, 2, {}},
        {"a position outside", 3 << 16 | 1, {"Outside", "RSRP"}, -1, -1, {}},
        {"no names", 1 << 16 | 1, {}, -1, -1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view.OnShowSeriesInPane(c.position, c.names), c.result) << c.what;
        if (!c.names.empty()) {
            EXPECT_EQ(view.TabName(), c.names[0]) << c.what;
        }
        if (c.pane >= 0) {
            EXPECT_EQ(m_window.NamesOf(c.pane), c.shown) << c.what;
        }
    }
}

TEST_F(ViewController, ALayoutOutsideTheGridOpensNothing)
{
    CPlotDeskViewController& view = Open(false);
    // Three rows do not fit the grid, and the request is refused as a whole: not even the two
    // series that would have had a place are shown.
    EXPECT_EQ(view.OnShowSeries(3 << 16 | 1, "RSRP&SNR&TXPOWER"), -1);
    for (int pane = 0; pane < CGraphGridModel::kPanes; ++pane)
        EXPECT_TRUE(m_window.NamesOf(pane).empty());
}

TEST_F(ViewController, APausedViewDrawsNothingUntilPlayAndPlayAfterStopEmptiesTheCharts)
{
    CPlotDeskViewController& view = Open(false, CAPTURE_PAUSE);
    // Checked without draining: the view takes up the main window's state while it opens.
    EXPECT_EQ(m_window.timer, Timer::paused);
    view.OnShowSeries(1 << 16 | 1, "RSRP");
    // 700 points need three ticks after Play: 300, 300 and 100.
    AddPoints("RSRP", 700);
    Tick();
    EXPECT_EQ(m_window.PointsOf(0), 0u) << "paused";

    view.OnCommand(CPlotDeskViewController::Play);
    // The command is only a request. The timer changes when the answer comes back through the
    // container as an event, and that event waits in the sinks until it is drained.
    DrainUntil(Timer::running);
    Tick();
    EXPECT_EQ(m_window.PointsOf(0), 300u) << "at most 300 points a tick";
    Tick();
    Tick();
    EXPECT_EQ(m_window.PointsOf(0), 700u);

    view.OnCommand(CPlotDeskViewController::Stop);
    DrainUntil(Timer::stopped);
    // Read after Stop has been handled, so the one clear counted below belongs to Play.
    const int clears = m_window.clears;
    view.OnCommand(CPlotDeskViewController::Play);
    DrainUntil(Timer::running);
    EXPECT_EQ(m_window.clears, clears + 1) << "Play after Stop empties the charts";
    EXPECT_EQ(view.PointPosition(), 0u);
    Tick();
    EXPECT_EQ(m_window.PointsOf(0), 300u) << "and draws the FIFO again from its start";
}

TEST_F(ViewController, ClearKeepsThePointPositionAndFillsTheListAgain)
{
    CPlotDeskViewController& view = Open(false);
    view.OnShowSeries(1 << 16 | 1, "RSRP");
    AddPoints("RSRP", 50);
    AddCells(20);
    Tick();
    ASSERT_EQ(m_window.cells.size(), 20u);
    const int clears = m_window.clears;
    view.OnCommand(CPlotDeskViewController::Clear);
    // Clear ends in the timer state it began with, so waiting for the timer could return at once;
    // the clear count shows that the event was handled.
    ASSERT_TRUE(m_sinks.DrainUntil([&] { return m_window.clears > clears; }, std::chrono::seconds(10)));
    EXPECT_EQ(m_window.timer, Timer::running) << "the play state from before";
    EXPECT_EQ(m_window.PointsOf(0), 0u);
    EXPECT_EQ(view.PointPosition(), 50u);
    Tick();
    EXPECT_EQ(m_window.PointsOf(0), 0u) << "the charts only take points that come later";
    // Still 20 and not 40: the clear emptied the window's list, and the cells are then read from
    // the first one again.
    EXPECT_EQ(m_window.cells.size(), 20u) << "the list is filled again from the whole cell FIFO";
    AddPoints("RSRP", 5, 100);
    Tick();
    EXPECT_EQ(m_window.PointsOf(0), 5u);
}

TEST_F(ViewController, ANewSeriesRedrawsFromTheStartOfflineAndTakesOnlyNewPointsOnline)
{
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        // The FIFO belongs to the fixture and would carry the first round's points into the
        // second.
        m_points.RemoveAll();
        CPlotDeskViewController& view = Open(online);
        view.OnShowSeries(1 << 16 | 1, "RSRP");
        AddPoints("RSRP", 40);
        // These 40 points pass while no pane shows SNR, and the tick below moves the view beyond
        // them. Whether they are drawn later depends on where the view reads on from once SNR is
        // added.
        AddPoints("SNR", 40, 100);
        Tick();
        ASSERT_EQ(m_window.PointsOf(0), 40u);
        ASSERT_EQ(view.OnShowSeriesInPane(1 << 16 | 1, {"RSRP+SNR", "SNR"}), 0);
        AddPoints("SNR", 10, 200);
        Tick();
        const std::size_t snr = m_window.surface.points[m_window.Model()->SerieOfName(0, 0, "SNR")].size();
        // Offline the view goes back to the start and draws 40 + 10 points; online it draws just
        // the 10 that came after the request.
        EXPECT_EQ(snr, online ? 10u : 50u);
        // The view goes first, then the container stops, then a fresh window without a grid takes
        // the old one's place for the next Open.
        m_view.reset();
        m_container->Stop();
        m_window = {};
    }
}

TEST_F(ViewController, ADoubleClickAsksTheOtherViewersOnlyWhenTheDataStandStill)
{
    // The data stand still offline or when paused online. Even then only event 3 asks, and a
    // throughput tab does not.
    const struct {
        bool online;
        ECaptureAction state;
        const char* tab;
        int event;
        bool asks;
    } cases[] = {
        {false, CAPTURE_START, "RSRP", 3, true},
        {true, CAPTURE_START, "RSRP", 3, false},
        {true, CAPTURE_PAUSE, "RSRP", 3, true},
        {false, CAPTURE_START, "RSRP", 2, false},
        {false, CAPTURE_START, "DATA_THROUGHPUT", 3, false},
    };
    for (const auto& c : cases) {
        CPlotDeskViewController& view = Open(c.online, c.state);
        view.OnShowSeries(1 << 16 | 1, c.tab);
        // The recorder outlives each round, so requests from opening the view or from the round
        // before are dropped here.
        m_requests.synced.clear();
        // The message is reference counted: it is made with new and given up through DecRef, not
        // deleted.
        auto* click = new CSerieMouseEventMessage;
        click->event = c.event;
        click->number = 4711;
        view.OnSerieMouseEvent(*click);
        click->DecRef();
        const std::vector<RecordingRequests::Sync> expected =
            c.asks ? std::vector<RecordingRequests::Sync>{{4711, "PlotDesk", view.ViewId()}}
                   : std::vector<RecordingRequests::Sync>{};
        EXPECT_EQ(m_requests.synced, expected) << c.online << " " << c.state << " " << c.tab << " " << c.event;
        m_view.reset();
        m_container->Stop();
        m_window = {};
    }
}

TEST_F(ViewController, TheCommandsFollowThePlayState)
{
    using C = CPlotDeskViewController;
    // Each state disables its own command; a stopped view also has nothing to pause. Clear and
    // SaveCsv stay enabled in all three.
    const struct {
        ECaptureAction state;
        bool play, pause, stop;
    } cases[] = {
        {CAPTURE_START, false, true, true},
        {CAPTURE_PAUSE, true, false, true},
        {CAPTURE_STOP, true, false, false},
    };
    for (const auto& c : cases) {
        CPlotDeskViewController& view = Open(false, c.state);
        EXPECT_EQ(view.IsCommandEnabled(C::Play), c.play) << c.state;
        EXPECT_EQ(view.IsCommandEnabled(C::Pause), c.pause) << c.state;
        EXPECT_EQ(view.IsCommandEnabled(C::Stop), c.stop) << c.state;
        EXPECT_TRUE(view.IsCommandEnabled(C::Clear));
        EXPECT_TRUE(view.IsCommandEnabled(C::SaveCsv));
        m_view.reset();
        m_container->Stop();
    }
}

TEST_F(ViewController, TheApmTabShowsTheListAndOffersItsRows)
{
    // Loaded before Open, because the list layout is built from the database. It arrives some time
    // after the start, hence the wait before the list is shown.
    LoadDatabase();
    CPlotDeskViewController& view = Open(false);
    ASSERT_TRUE(zirktest::Eventually([&] { return m_container->GetListLayout() != nullptr; }));
    view.OnShowList("APM");
    EXPECT_TRUE(view.IsApm());
    EXPECT_EQ(m_window.title, "APM");
    EXPECT_FALSE(m_window.Model()->HasPane(0));
    EXPECT_GT(m_window.listRows, 0u);
    EXPECT_EQ(view.ExportNames().size(), m_window.listRows);
    // Set to 0 so that a count above 0 afterwards can only come from the reset laying the list out
    // again.
    m_window.listRows = 0;
    view.OnPluginsReset();
    EXPECT_GT(m_window.listRows, 0u) << "the list is laid out again after a reset";
}

// Each throughput series registers the callback again; the library keeps one per user, so the
// FIFO gets one point per sample of the library, not one per series.
TEST_F(ViewController, TwoThroughputSeriesGiveOnePointPerSample)
{
    ASSERT_TRUE(SimulatedDeviceSettings().Flush());
    CDeviceObserver observer(ZIRK_PROGRAM_DIR "/libCommunications.so", m_dispatcher);
    ASSERT_TRUE(observer.GetLibraryHandle());
    ASSERT_NE(observer.OpenDevice(0), 0);
    std::atomic<uint64_t> probe{0};
    CDeviceLinkCalls link(observer);
    // The probe is a second user of the same callback and gives the library's own sample count to
    // measure the container against.
    ASSERT_TRUE(link.RegThroughputFunc(&probe, &CountSample));
    {
        CPlotDeskViewController& view = Open(true, CAPTURE_START, &observer);
        ASSERT_EQ(view.OnShowSeries(1 << 16 | 2, "DATA_THROUGHPUT&DATA_THROUGHPUT"), 0);
        ASSERT_EQ(m_window.NamesOf(0).at(0), "DATA_THROUGHPUT");
        ASSERT_EQ(m_window.NamesOf(1).at(0), "DATA_THROUGHPUT");
        // Waits until samples are flowing, so the start of the feed does not fall into the
        // measured span.
        ASSERT_TRUE(zirktest::Eventually([&] { return m_container->ThroughputCalls() >= 2; }));
        const uint64_t calls = m_container->ThroughputCalls();
        const uint64_t samples = probe.load();
        ASSERT_TRUE(zirktest::Eventually([&] { return probe.load() >= samples + 20; }));
        const uint64_t seen = probe.load() - samples;
        const uint64_t taken = m_container->ThroughputCalls() - calls;
        // The two counters are read one after the other while samples keep coming, so they may
        // differ by a few. A callback for each of the two series would give about 40 calls for 20
        // samples, far beyond the margin of 2.
        EXPECT_LE(taken, seen + 2) << "one callback per library sample";
        EXPECT_GE(taken + 2, seen);
        const int number = Number("DATA_THROUGHPUT");
        // Stopped before the count, as a sample coming in between would make the points and the
        // analysed count differ.
        m_container->Stop();
        uint64_t points = 0;
        uint64_t position = 0;
        // Get fails past the last point and so ends the loop. Points of other series may share the
        // FIFO and are left out by their number.
        for (CGraphFIFO::Message point; m_points.Get(position, point); ++position)
            points += point->m_id == number ? 1 : 0;
        EXPECT_EQ(points, m_container->ThroughputAnalysedCount()) << "one point per analysed sample";
        m_view.reset();
    }
    // The library holds the address of probe, so the callback is taken back before that variable
    // goes out of scope and before the device is closed.
    link.UnRegThroughputFunc(&probe, &CountSample);
    observer.CloseDevice(0);
    // Term is looked up by name at run time, and the call is left out when the library does not
    // have it.
    if (auto term = reinterpret_cast<int (*)(int)>(observer.FindFunction("Term")))
        term(0);
}

} // namespace
