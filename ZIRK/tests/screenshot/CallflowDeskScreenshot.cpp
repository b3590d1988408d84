// The signalling viewer in the main program on a real X server, loaded through the module host:
// offline, a generated saved log of the sample database read to its "END!" row with one
// message decoded by tshark in the "ASN1/NAS" pane; live, messages of the sample database
// arriving through the message dispatcher. Each failing step says which it was.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"
#include "FakeLogLoaderImc.h"
#include "SampleDatabaseSupport.h"
#include "SampleSignallingSupport.h"
#include "ScreenshotSupport.h"

#include "core/CImcBulidIn.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "trace/road/CMessageDispatcher.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A small IPv4/UDP packet between two loopback addresses: what tshark decodes into the pane.
const std::vector<uint8_t> kIpPacket = {0x45, 0x00, 0x00, 0x21, 0x12, 0x34, 0x40, 0x00, 0x40, 0x11, 0x00,
                                        0x00, 0x7f, 0x00, 0x00, 0x01, 0x7f, 0x00, 0x00, 0x02, 0x13, 0x88,
                                        0x13, 0x89, 0x00, 0x0d, 0x00, 0x00, 'h',  'e',  'l',  'l',  'o'};

struct Step {
    const char* name;
    std::function<bool()> done; // polled until true or the step's time runs out
    int timeoutMs;
};

// Runs the steps one after the other on the event loop, then closes the window. All state
// lives in main, which outlives the loop.
struct Runner {
    std::vector<Step> steps;
    size_t current = 0;
    QElapsedTimer clock;
    QTimer poll;
    bool failed = false;
};

QString Cell(QTableView* list, int row, int column)
{
    return list->model()->index(row, column).data().toString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: callflowdesk_screenshot <folder> offline|live\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool live = std::string(argv[2]) == "live";
    const std::string out = folder + (live ? "/callflowdesk-live.png" : "/callflowdesk-offline.png");
    const std::string data = folder + (live ? "/callflowdesk-live-data" : "/callflowdesk-offline-data");
    screenshot::UseFreshDataFolder(data);
    std::filesystem::create_directories(data + "/config");
    std::filesystem::copy_file(ZIRK_PROGRAM_DIR "/config/dbkey", data + "/config/dbkey");
    CXMLAdapter& config = CXMLAdapter::Instance();
    config.SetBool("Common\\IsOnline", live);
    config.SetBool("CallflowDesk\\Pane\\Visible", true);
    config.SetInt("CallflowDesk\\Pane\\W", 330);
    config.SetText("Common\\UIFontName", "DejaVu Sans");
    config.SetInt("Common\\UIFontSize", 12);
    config.Flush();

    zirktest::FakeLogLoaderImc loader(live ? zirktest::FakeLogLoaderImc::Mode::online
                                           : zirktest::FakeLogLoaderImc::Mode::offline);
    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(
        app, ZIRK_PROGRAM_DIR, {"ZIRK", live ? "-c" : "-b", "-s"});
    if (!frame) {
        std::fprintf(stderr, "step failed: start the main window\n");
        return 1;
    }
    frame->setGeometry(0, 0, 1200, 660);
    if (!zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR)) {
        std::fprintf(stderr, "step failed: load the sample database\n");
        return 1;
    }
    std::string error;
    auto catalog = samplesig::Catalog(ZIRK_PROGRAM_DIR, error);
    if (!catalog) {
        std::fprintf(stderr, "step failed: read the sample catalogue: %s\n", error.c_str());
        return 1;
    }
    const std::string log = data + "/sample-signalling.otr";
    if (!live) {
        if (!samplesig::WriteLog(ZIRK_PROGRAM_DIR, log, 600, error)) {
            std::fprintf(stderr, "step failed: write the saved log: %s\n", error.c_str());
            return 1;
        }
        loader.AnnounceLog(log, {0}, {1}, true);
    }

    QTableView* list = nullptr;
    QTextEdit* pane = nullptr;
    int decodedRow = -1;
    samplesig::LiveMessages messages(catalog);
    bool deviceAnnounced = false;
    Runner runner;
    runner.steps = {
        {"open the module's view",
         [&] {
             if (frame->Modules().LoadingModuleByName("CallflowDesk") != 1)
                 return false;
             list = frame->findChild<QTableView*>(QStringLiteral("CallflowList"));
             auto* dock = frame->findChild<QDockWidget*>(QStringLiteral("ASN1/NAS"));
             pane = dock ? dock->findChild<QTextEdit*>() : nullptr;
             return list && pane;
         },
         0},
        {live ? "show live messages" : "read the log to its END! row",
         [&] {
             if (live) {
                 // Device 0 connected with trace data, as the device link reports it.
                 if (!deviceAnnounced)
                     CImcBulidIn().PostMsgDeviceChanged(0, 1, 1, 0);
                 deviceAnnounced = true;
                 // Started as a user would, should the main window be paused or stopped.
                 for (QAction* action : frame->findChildren<QAction*>())
                     if (action->text() == "Start Record" && action->isEnabled())
                         action->trigger();
                 for (int i = 0; i < 20; ++i)
                     CMessageDispatcher::Instance()->DispatchMessageW(messages.Next());
                 return list->model()->rowCount() >= 40;
             }
             const int rows = list->model()->rowCount();
             const int message = list->model()->columnCount() - 2;
             return rows > 0 && Cell(list, rows - 1, message) == "END!";
         },
         40000},
        {"decode a message into the pane",
         [&] {
             if (decodedRow < 0) {
                 if (live)
                     return true;
                 // Near the end, so the picture shows the decoded row and the "END!" row.
                 decodedRow = list->model()->rowCount() - 4;
                 const uint64_t number = Cell(list, decodedRow, 0).toULongLong();
                 CBankWrapper::Instance(0)->SetASN1Data(number, "IP_PKG_DUMP", kIpPacket.data(),
                                                        static_cast<int>(kIpPacket.size()), "IP");
                 list->selectionModel()->setCurrentIndex(list->model()->index(decodedRow, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
                 list->scrollToBottom();
             }
             return pane->toPlainText().startsWith("Index:");
         },
         40000},
        {"save the picture", [&] { return screenshot::GrabFrame(frame, out); }, 0},
    };
    runner.poll.setInterval(50);
    QObject::connect(&runner.poll, &QTimer::timeout, [&] {
        Step& step = runner.steps[runner.current];
        if (step.done()) {
            runner.clock.restart();
            if (++runner.current == runner.steps.size()) {
                runner.poll.stop();
                frame->close();
            }
            return;
        }
        if (runner.clock.elapsed() > step.timeoutMs) {
            std::fprintf(stderr, "step failed: %s\n", step.name);
            runner.failed = true;
            runner.poll.stop();
            frame->close();
        }
    });
    runner.clock.start();
    runner.poll.start();
    app.Run();
    std::printf("%s %s\n", runner.failed ? "failed to save" : "saved", out.c_str());
    return runner.failed ? 1 : 0;
}
