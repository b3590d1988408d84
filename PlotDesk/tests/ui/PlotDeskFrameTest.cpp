// The graph viewer's windows offscreen, hosted as the main window hosts them: frames that swap
// their toolbars, the status bar's texts from a worker, a tick that draws the controller's
// batch, a show request sent as the main window sends it, closing a graph tab, and the export
// dialog and wait dialog.
#include "CChartSerie.h"
#include "CDlgExportSeriesInfo.h"
#include "CPersentStatusBar.h"
#include "CPlotDeskFrame.h"
#include "CPlotDeskView.h"
#include "CWaitDialog.h"
#include "Graph/CGraph1.h"
#include "PlotDeskManager.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CCellFIFO.h"
#include "core/CGraphFIFO.h"
#include "core/CImcBulidIn.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "trace/road/CMessageDispatcher.h"

#include <DbTestSupport.h>
#include <FakeMainWindowHost.h>
#include <FakeMainWindowImc.h>
#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <ZirkTestSupport.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QToolBar>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The main window's requests, with the closing-graph notes kept.
class RecordingRequests : public CImcBulidIn {
public:
    // Overrides the request so that the name is kept for the test.
    void SendClosingGraph(const std::string& name) override { closed.push_back(name); }
    std::vector<std::string> closed;
};

// Processes events between checks, so work queued to this thread can finish while the test waits.
// The default gives 2000 rounds of 5 ms. Only the sleeps are counted, so slow events make the real
// wait longer. The condition is checked once more at the end.
bool Within(const std::function<bool()>& done, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 5) {
        QApplication::processEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class PlotDeskFrames : public ::testing::Test {
protected:
    // The fake main window gets its state before the module registers. The running play state is
    // what the timer check in the tick test depends on.
    PlotDeskFrames()
    {
        m_mainWindow.SetLoggingPath(m_logs.Path());
        m_mainWindow.SetPlayState(CAPTURE_START);
        m_config.SetBool("Common\\IsOnline", false);
        // Matched to the fields by position. The points and cells are the fixture's own queues, so
        // tests do not share data through the global ones, and the null at the end means no device
        // observer.
        PlotDeskServices services{m_dispatcher, m_config, m_notifier, *CBankWrapper::Instance(0), m_clock,
                                  m_points, m_cells, ZIRK_PROGRAM_DIR, {PlotDeskManager::kPlugin}, nullptr};
        m_manager = std::make_unique<PlotDeskManager>(services, m_requests);
        EXPECT_TRUE(m_manager->Register());
    }
    ~PlotDeskFrames() override
    {
        // Views close while the manager still exists, then the module unregisters, the templates
        // go, and the manager is destroyed. The hub is drained last, so leftovers do not reach the
        // next test.
        for (CDocumentTemplate* tpl : Templates())
            tpl->CloseAllDocuments();
        m_manager->Unregister();
        m_host.templates.clear();
        m_manager.reset();
        zirktest::DrainImcHub();
    }
    // The pointers are borrowed: the host owns the templates, and they dangle once its list is
    // cleared.
    std::vector<CDocumentTemplate*> Templates()
    {
        std::vector<CDocumentTemplate*> list;
        for (auto& tpl : m_host.templates)
            list.push_back(tpl.get());
        return list;
    }
    // A new graph tab, shown and active; its frame.
    CPlotDeskFrame* Open()
    {
        CDocument* doc = Templates().at(0)->OpenNewDocument(nullptr, nullptr, 1);
        if (!doc)
            return nullptr;
        auto* view = qobject_cast<CPlotDeskView*>(doc->GetFirstView());
        // Lets the events caused by opening the tab run before a test looks at the frame.
        QApplication::processEvents();
        return view ? qobject_cast<CPlotDeskFrame*>(view->parentWidget()) : nullptr;
    }
    // Only queues the points, and nothing is drawn until a refresh. The x values are one second
    // apart and y cycles through -90 to -84.
    void AddPoints(const std::string& name, int count)
    {
        const int number = m_manager->Container().Plugins()->SerieNumber(name);
        for (int i = 0; i < count; ++i) {
            auto point = std::make_shared<GxPtMessage>();
            point->m_id = number;
            point->m_x = 1704164645.0 + i;
            point->m_y = -90 + i % 7;
            point->m_msgIndex = static_cast<uint64_t>(i);
            m_points.AddTail(point);
        }
    }

    // Members are destroyed in reverse order, so the folders declared first outlive the settings
    // and everything else that follows.
    zirktest::TempDir m_logs;
    zirktest::TempDir m_settings;
    zirktest::FakeMainWindowImc m_mainWindow;
    zirktest::FakeMainWindowHost m_host;
    CXMLAdapter m_config{m_settings / "zirk.xml"};
    dbtest::RecordingNotifier m_notifier;
    CMessageDispatcher m_dispatcher;
    zirktest::ManualClock m_clock;
    CGraphFIFO m_points;
    CCellFIFO m_cells;
    RecordingRequests m_requests;
    std::unique_ptr<PlotDeskManager> m_manager;
};

TEST_F(PlotDeskFrames, TwoFramesSwapTheirToolbars)
{
    m_host.area.show();
    CPlotDeskFrame* first = Open();
    CPlotDeskFrame* second = Open();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->ToolBar() && second->ToolBar());
    EXPECT_NE(first->ToolBar(), second->ToolBar());
    EXPECT_EQ(first->ToolBar()->actions().size(), 5);
    EXPECT_EQ(first->ToolBar()->actions().at(4)->toolTip().toStdString(), "Export\nSave series as csv");
    // Going back to the first frame shows that the swap also works for a frame that was active
    // before.
    for (CPlotDeskFrame* active : {first, second, first}) {
        // Cleared each round, so the searches below find just the requests of this switch.
        m_host.toolbarRequests.clear();
        m_host.area.setActiveSubWindow(CDocumentTemplate::ParentFrame(active->View()));
        QApplication::processEvents();
        CPlotDeskFrame* other = active == first ? second : first;
        EXPECT_TRUE(active->IsActive());
        EXPECT_FALSE(other->IsActive());
        EXPECT_EQ(m_manager->ActiveFrame(), active);
        const auto& requests = m_host.toolbarRequests;
        // Searching the list leaves the order of the show and hide requests open.
        EXPECT_NE(std::find(requests.begin(), requests.end(), std::make_pair(active->ToolBar(), int{TOOLBAR_SHOW})), requests.end());
        EXPECT_NE(std::find(requests.begin(), requests.end(), std::make_pair(other->ToolBar(), int{TOOLBAR_HIDE})), requests.end());
    }
}

TEST_F(PlotDeskFrames, ManyStatusTextsFromAWorkerLeaveTheLast)
{
    CPlotDeskFrame* frame = Open();
    ASSERT_TRUE(frame);
    CPersentStatusBar& bar = frame->StatusBar();
    // The worker sends 2001 texts while this thread waits in join() and processes no events.
    std::thread worker([&bar] {
        for (int i = 0; i <= 2000; ++i)
            bar.SetPaneTextAsync(0, "Loading: " + std::to_string(i / 20.0) + "%", 1);
    });
    worker.join();
    // Built with the same expression as in the worker. std::to_string writes six decimals, so the
    // text is "Loading: 100.000000%".
    const std::string last = "Loading: " + std::to_string(2000 / 20.0) + "%";
    // The texts are applied on this thread, so the check has to keep events moving until the last
    // one is shown.
    EXPECT_TRUE(Within([&] { return bar.PaneText(0) == last; })) << bar.PaneText(0);
}

TEST_F(PlotDeskFrames, ATickDrawsWhatTheControllerHandsOver)
{
    CPlotDeskFrame* frame = Open();
    ASSERT_TRUE(frame);
    CPlotDeskView* view = frame->View();
    EXPECT_TRUE(view->IsTimerActive()) << "the main window is running";
    // One pane: 1 in the upper half and 1 in the lower, 65537 in all. The result 0 means the
    // request was taken.
    EXPECT_EQ(IGraphViewRequests::SendShowSeries(view, 1 << 16 | 1, "RSRP"), 0);
    EXPECT_EQ(view->TabName(), "RSRP") << "the request reached the controller";
    EXPECT_EQ(view->Document().GetTitle(), "RSRP");
    AddPoints("RSRP", 450);
    // No pane shows this series, so these points must not raise the count below.
    AddPoints("SNR", 10);
    const std::vector<int> series = view->Grid()->Model().SeriesOfPane(0);
    ASSERT_EQ(series.size(), 1u);
    // Called directly, with no events processed in between, so the view's own timer cannot add a
    // batch. The first call takes 300 points and the second the remaining 150, which makes 450.
    view->OnRefreshTimer();
    EXPECT_EQ(view->Grid()->Serie(series[0])->GetPointsCount(), 300u);
    view->OnRefreshTimer();
    EXPECT_EQ(view->Grid()->Serie(series[0])->GetPointsCount(), 450u);
}

TEST_F(PlotDeskFrames, TabNamesWithAnAmpersandShowItAsItIs)
{
    CPlotDeskFrame* frame = Open();
    ASSERT_TRUE(frame);
    IGraphViewRequests::SendShowSeries(frame->View(), 2 << 16 | 1, "RSRP&SNR");
    EXPECT_EQ(frame->View()->Document().GetTitle(), "CELL_CHANGE&CELL_CHANGE");
    // Qt reads a single ampersand in such a title as a shortcut marker, so the window title
    // carries it doubled while the document keeps the plain name.
    EXPECT_EQ(CDocumentTemplate::ParentFrame(frame->View())->windowTitle().toStdString(), "CELL_CHANGE&&CELL_CHANGE");
}

TEST_F(PlotDeskFrames, ClosingAGraphTabTellsTheMainWindow)
{
    CPlotDeskFrame* frame = Open();
    ASSERT_TRUE(frame);
    IGraphViewRequests::SendShowSeries(frame->View(), 1 << 16 | 1, "SNR");
    CDocumentTemplate::ParentFrame(frame->View())->close();
    // Checked without processing events, so the note must be sent during close() itself.
    EXPECT_EQ(m_requests.closed, std::vector<std::string>{"SNR"});
}

TEST_F(PlotDeskFrames, ExportingNoSeriesIsRefusedAndAnExportClosesItsWaitDialog)
{
    CPlotDeskFrame* frame = Open();
    ASSERT_TRUE(frame);
    CPlotDeskView* view = frame->View();
    IGraphViewRequests::SendShowSeries(view, 1 << 16 | 1, "RSRP");
    AddPoints("RSRP", 2000);
    // The test owns this dialog, and it is destroyed before the fixture closes the view.
    std::unique_ptr<CDlgExportSeriesInfo> dialog(view->MakeExportDialog());
    ASSERT_EQ(dialog->List().GetItemCount(), 1);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Save series to csv file");
    dialog->SetChecked(0, false);
    EXPECT_FALSE(dialog->OnBnClickedExport());
    // Take() also empties the notifier, so the next check sees its own message alone.
    EXPECT_EQ(m_notifier.Take(), std::vector<std::string>{"Please select series."});
    dialog->SetChecked(0, true);
    dialog->SetFolder("");
    EXPECT_FALSE(dialog->OnBnClickedExport());
    EXPECT_EQ(m_notifier.Take(), std::vector<std::string>{"Please select output path."});
    const std::string out = m_settings / "exported";
    dialog->SetFolder(out);
    ASSERT_TRUE(dialog->OnBnClickedExport());

    // The wait dialog deletes itself, so it is held by a QPointer and its title is read before any
    // events are processed.
    QPointer<CWaitDialog> wait = view->RunExport(dialog->ChosenNames(), dialog->ChosenFolder());
    EXPECT_EQ(wait->windowTitle().toStdString(), "Export to ...");
    EXPECT_TRUE(Within([&] { return wait.isNull(); })) << "the wait dialog deletes itself when the export ends";
    // One line is counted for each of the 2000 points queued above, although no refresh has drawn
    // them.
    EXPECT_EQ(view->Controller().Exporter().LastOutcome().lines, 2000u);
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/RSRP.csv"));
}

TEST(PlotDeskWaitDialog, OneClosedWithoutTheFlagStaysForItsOwner)
{
    for (const bool flag : {true, false}) {
        QPointer<CWaitDialog> dialog = new CWaitDialog;
        dialog->SetDeleteOnClose(flag);
        dialog->show();
        dialog->close();
        // No event loop runs here to carry out a deferred delete, so it is delivered by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog.isNull(), flag);
        // With the flag set the pointer is null by now and delete does nothing. Without it the
        // dialog is still alive and is freed here.
        delete dialog.data();
    }
}

} // namespace
