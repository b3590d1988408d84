// The graph viewer's windows drawn by a real X server and saved for review: a 2 x 2 graph tab
// fed online by the simulated device (graph-view.png), the "APM" value list
// (graph-apm.png), "Save series to csv file" (graph-export-dialog.png) and the wait dialog of
// an export (graph-wait-dialog.png). The module runs in-process as the main window hosts it,
// on the process's dispatcher, the sample database and the device-link library of the program
// folder with slot 0 on its in-process simulated device.
#include "CDlgExportSeriesInfo.h"
#include "CPlotDeskFrame.h"
#include "CPlotDeskView.h"
#include "CWaitDialog.h"
#include "DialogTheme.h"
#include "PlotDeskManager.h"
#include "WindowGrab.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CCellFIFO.h"
#include "core/CGraphFIFO.h"
#include "core/CImcBulidIn.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "platform/CSteadyClock.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <FakeMainWindowHost.h>
#include <FakeMainWindowImc.h>
#include <ZirkTestSupport.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Becomes the exit status. It goes from 0 to 1 at the first failed check and is never set back, so
// one missing picture fails the run.
int g_result = 0;

// Reports a failed check and carries on, so one bad screenshot does not keep the later ones from
// being taken.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        g_result = 1;
    }
}

// Runs the steps one after the other, each after its delay.
void RunSteps(std::vector<std::pair<int, std::function<void()>>> steps, std::size_t next = 0)
{
    // Past the last step the application quits, which is what lets app.exec() in main return. An
    // empty list quits at once.
    if (next >= steps.size()) {
        QApplication::quit();
        return;
    }
    // The delay is read before the call below because the capture there moves the vector. Within
    // one call the order of arguments is unspecified, so steps[next] might already be empty.
    const int delay = steps[next].first;
    // The lambda owns the steps until the timer fires, and is mutable so it can move them on to
    // the next round. Each delay therefore counts from the end of the step before it, not from the
    // start of the run.
    QTimer::singleShot(delay, [steps = std::move(steps), next]() mutable {
        steps[next].second();
        RunSteps(std::move(steps), next + 1);
    });
}

// Gives null when no document was made or when its first view is of another type.
CPlotDeskView* OpenTab(CDocumentTemplate& tpl)
{
    CDocument* doc = tpl.OpenNewDocument(nullptr, nullptr, 1);
    return doc ? qobject_cast<CPlotDeskView*>(doc->GetFirstView()) : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: plotdesk_view_screenshot <folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    zirktest::DataFolder data(ZIRK_PROGRAM_DIR "/config/dbkey");
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;
    CNotifierHost::Instance().Set(nullptr);

    zirktest::FakeMainWindowImc mainWindow;
    mainWindow.SetLoggingPath(data.Path());
    mainWindow.SetPlayState(CAPTURE_START);
    CDatabaseKey key;
    std::string error;
    // The comma operator prints the message, discards the count from fprintf and returns 1. The
    // early exits below use the same form.
    if (!CDatabaseKey::LoadFile(ZIRK_PROGRAM_DIR "/config/dbkey", key, error))
        return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    CDataReader::Instance(0)->SetKey(key);
    if (!CDataReader::Instance(0)->LoadDataBase(ZIRK_PROGRAM_DIR "/DB/reports.txt"))
        return std::fprintf(stderr, "the sample database did not load\n"), 1;
    // The version is read after the load above, so it belongs to the sample database.
    mainWindow.SetDatabaseVersion(0, static_cast<uint32_t>(CBankWrapper::Instance(0)->GetVersion()));

    CXMLAdapter& config = CXMLAdapter::Instance(data / "config/zirk.xml");
    const std::string slot = CCommProfile::Section(0) + "\\";
    // Slot 0 is set up as the simulated device, and the settings are flushed before the library is
    // loaded and the slot opened.
    config.SetText(slot + "COMName", "SIM");
    config.SetText(slot + "ProtocolType", "RawData");
    config.SetText(slot + "SimDatabase", ZIRK_PROGRAM_DIR "/DB/reports.txt");
    config.SetInt(slot + "Enabled", 0);
    config.SetInt("Communications\\SaveRecvDump", 0);
    config.SetBool("Common\\IsOnline", true);
    config.Flush();

    CMessageDispatcher& dispatcher = *CMessageDispatcher::Instance();
    CDeviceObserver observer(ZIRK_PROGRAM_DIR "/libCommunications.so", dispatcher);
    // The handle is tested first, so OpenDevice is not tried without a library. A result of 0
    // means the slot did not open.
    if (!observer.GetLibraryHandle() || observer.OpenDevice(0) == 0)
        return std::fprintf(stderr, "the simulated device did not open\n"), 1;

    // Declared outside the block below, so the host is still there when the manager goes at the
    // end of that block.
    zirktest::FakeMainWindowHost host;
    host.area.setWindowTitle(QStringLiteral("ZIRK - PlotDesk"));
    host.area.setGeometry(30, 30, 1180, 760);
    host.area.show();
    {
        // The initialisers are matched to the fields by position, so their order must follow the
        // struct.
        PlotDeskServices services{dispatcher,
                                  config,
                                  CNotifierHost::Instance(),
                                  *CBankWrapper::Instance(0),
                                  CSteadyClock::Instance(),
                                  CGraphFIFO::Instance(),
                                  CCellFIFO::Instance(),
                                  ZIRK_PROGRAM_DIR,
                                  {PlotDeskManager::kPlugin},
                                  &observer};
        PlotDeskManager manager(services, CImcBulidIn::Instance());
        Check(manager.Register(), "register the module");
        // Registering has to come first: at(0) throws if the host holds no template.
        CDocumentTemplate& tpl = *host.templates.at(0);
        CPlotDeskView* graphs = OpenTab(tpl);
        Check(graphs != nullptr, "open a graph tab");
        if (graphs) {
            QMdiSubWindow* tab = CDocumentTemplate::ParentFrame(graphs);
            tab->showMaximized();
            // The shift binds tighter than the or, so this is 0x00020002, a 2 in each half for the
            // 2 x 2 grid. The four names are joined by ampersands.
            IGraphViewRequests::SendShowSeries(graphs, 2 << 16 | 2, "RSRP&SNR&TXPOWER&DATA_THROUGHPUT");
        }
        CPlotDeskView* apm = nullptr;
        // Filled in one step and used in the next, so it lives outside both. QPointer turns null
        // if the dialog is destroyed in between.
        QPointer<CWaitDialog> wait;
        // The lambdas capture main's locals by reference, which holds because app.exec() below
        // returns only after the last step. The delays add up to 16 seconds.
        RunSteps({
            {9000,
             [&] {
                 // Each step first saves what the step before it put on screen, then prepares the
                 // next picture, so the delay between them is the time that window has to fill and
                 // paint.
                 Check(screenshot::GrabFrame(&host.area, out + "/graph-view.png"), "save graph-view.png");
                 apm = OpenTab(tpl);
                 Check(apm != nullptr, "open the APM tab");
                 if (apm) {
                     CDocumentTemplate::ParentFrame(apm)->showMaximized();
                     IGraphViewRequests::SendShowApm(apm, 1 << 16 | 1);
                 }
             }},
            {5000,
             [&] {
                 Check(screenshot::GrabFrame(&host.area, out + "/graph-apm.png"), "save graph-apm.png");
                 host.area.setActiveSubWindow(CDocumentTemplate::ParentFrame(graphs));
                 auto* dialog = graphs->MakeExportDialog();
                 // Nothing here keeps a pointer to the dialog, so closing it in the next step also
                 // has to free it.
                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                 dialog->SetFolder(data / "exported");
                 dialog->move(host.area.geometry().center() - QPoint(210, 180));
                 dialog->show();
             }},
            {800,
             [&] {
                 // The dialog was local to the previous step, so it is looked up by type among the
                 // top-level windows, and hidden ones are passed over.
                 for (QWidget* top : QApplication::topLevelWidgets())
                     if (auto* dialog = dynamic_cast<CDlgExportSeriesInfo*>(top); dialog && dialog->isVisible()) {
                         Check(screenshot::GrabFrame(dialog, out + "/graph-export-dialog.png"),
                               "save graph-export-dialog.png");
                         dialog->close();
                     }
                 wait = new CWaitDialog(graphs);
                 wait->SetCaption(QString::fromUtf8(CPlotDeskView::kExportCaption));
                 wait->StartTimer(CPlotDeskView::kWaitTickMs);
                 wait->show();
                 wait->move(host.area.geometry().center() - QPoint(150, 50));
             }},
            {1200,
             [&] {
                 Check(screenshot::GrabFrame(wait, out + "/graph-wait-dialog.png"), "save graph-wait-dialog.png");
                 // Must be set before close(), since it decides whether the closed dialog deletes
                 // itself.
                 wait->SetDeleteOnClose(true);
                 wait->close();
             }},
        });
        app.exec();
        // Documents close first, then the module unregisters, and the templates go last, all while
        // the manager still exists.
        tpl.CloseAllDocuments();
        manager.Unregister();
        host.templates.clear();
    }
    // The slot is closed after the views and the manager are gone.
    observer.CloseDevice(0);
    // Looked up by name and skipped if the library has no such function. The compiler cannot check
    // the cast, so the signature must match the library's.
    if (auto term = reinterpret_cast<int (*)(int)>(observer.FindFunction("Term")))
        term(0);
    std::printf("%s the screenshots in %s\n", g_result == 0 ? "saved" : "failed to save", out.c_str());
    return g_result;
}
