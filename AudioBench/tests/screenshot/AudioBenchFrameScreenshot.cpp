// The audio module's window in the main program's theme, drawn by a real X server and saved
// for review: the simulated device plays a 440 Hz tone through the device-link library, the
// observer and the dispatcher into an open frame, whose list shows the captured audio
// messages with all four panes up, the audio path pane in front of PlayBack, its tab
// neighbour, showing the default image's block and log-point states; then the "Audio" save dialog over the module's message
// names with two rows picked, and the "Copy" dialog with one source and two targets ticked.
#include "AudioCaptureTestSupport.h"
#include "CAudioBenchDoc.h"
#include "CAudioBenchFrm.h"
#include "CAudioBenchManager.h"
#include "CAudioBenchView.h"
#include "CAudioListModel.h"
#include "CAudioSaveDlg.h"
#include "CCopyModeDlg.h"
#include "FakeMainWindowHost.h"
#include "SampleDatabaseSupport.h"
#include "SimulatedDeviceSlot.h"
#include "SueCtrl/CSuePane.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CAudioMessageNames.h"
#include "core/CPCMTarget.h"
#include "core/CXMLAdapter.h"
#include "trace/road/CDeviceObserver.h"
#include "ui/CGUIWindow.h"
#include "ui/CListColor.h"
#include "ui/CTreeCtrlEx.h"
#include "Sue/CSueDataManager.h"

#include "DialogTheme.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstdio>
#include <string>

namespace {
bool Save(QWidget* window, const std::string& file)
{
    QTest::qWait(300);
    if (!screenshot::GrabFrame(window, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

QTreeWidgetItem* Mode(CTreeCtrlEx& tree, int device, int mode)
{
    return tree.topLevelItem(0)->child(device)->child(mode);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: audiobench_frame_screenshot <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;

    if (!zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR)) {
        std::fprintf(stderr, "cannot load the sample database\n");
        return 1;
    }
    CFilterMgr::Instance().DeleteOldFilter(0);
    audiotest::Services base;
    zirktest::TempDir dir;
    CXMLAdapter config(dir / "config/zirk.xml");
    config.SetBool("Common\\IsOnline", true);
    config.SetInt("Common\\UIFontSize", 13);
    CPCMTarget target;
    AudioBenchServices services = base.Get();
    services.config = &config;
    services.structs = &CSueDataManager::Instance();
    services.pcmTarget = &target;
    services.sinks = CGUIWindow::Factory();
    // The shipped default image and message names of the program folder.
    services.programDir = ZIRK_PROGRAM_DIR;
    CAudioBenchManager manager(services);

    zirktest::FakeMainWindowHost host;
    CDocumentTemplate* tpl = manager.CreateTemplate();
    manager.ModuleManager().RegisterDocTpl(tpl);
    host.area.resize(1240, 760);
    host.area.move(20, 20);
    host.area.show();
    CDocument* doc = tpl->OpenNewDocument(nullptr, nullptr, 1);
    auto* frame = doc ? dynamic_cast<CAudioBenchFrm*>(doc->GetFirstView()->parentWidget()) : nullptr;
    if (!frame) {
        std::fprintf(stderr, "the audio frame did not open\n");
        return 1;
    }
    frame->EnsureCreated();
    frame->OnCommand(CAudioBenchController::ShowPlayBackPane);
    frame->AudioPathPane()->raise();
    frame->StructPane()->show();
    if (!QTest::qWaitForWindowExposed(&host.area))
        return 1;

    zirktest::SimulatedDeviceSlot sim;
    std::string error;
    if (!sim.Start(ZIRK_PROGRAM_DIR, 0, {"--rate", "400", "--audio-tone", "440"}, error)) {
        std::fprintf(stderr, "the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    CDeviceObserver observer(ZIRK_PROGRAM_DIR "/libCommunications.so", base.Dispatcher());
    if (!observer.OpenDevice(0)) {
        std::fprintf(stderr, "the simulated device did not open\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return frame->Model()->rowCount() >= 60; }, 60000)) {
        std::fprintf(stderr, "the list shows %d rows\n", frame->Model()->rowCount());
        return 1;
    }
    observer.CloseDevice(0);
    // The shipped image, named by the sample database loaded before the frame: TX AEC works,
    // TX DRC is bypassed.
    const CAudioPathController& path = frame->Core().Path();
    if (!QTest::qWaitFor([&] { return path.ModuleActive(13004) && !path.ModuleActive(13006); }, 5000)) {
        std::fprintf(stderr, "the audio path pane does not show the default image's blocks\n");
        return 1;
    }
    QTest::qWait(600);
    if (!Save(&host.area, folder + "/audio-frame.png"))
        return 1;

    CAudioSaveDlg save(CAudioBenchController::SaveRows(
                           CAudioMessageNames::ExportNames(frame->Core().Capture().ModuleNames()),
                           *CBankWrapper::Instance(0)),
                       base.Notifier());
    for (int row : {0, 2})
        save.List().selectionModel()->select(save.List().model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    save.move(60, 60);
    save.show();
    if (!QTest::qWaitForWindowExposed(&save) || !Save(&save, folder + "/audio-save-dialog.png"))
        return 1;
    save.hide();

    CCopyModeDlg copy(frame->Core());
    CTreeCtrlEx::SetCheck(Mode(copy.Source(), 0, 0), true);
    CTreeCtrlEx::SetCheck(Mode(copy.Target(), 0, 0), true);
    CTreeCtrlEx::SetCheck(Mode(copy.Target(), 3, 1), true);
    copy.move(60, 60);
    copy.show();
    if (!QTest::qWaitForWindowExposed(&copy) || !Save(&copy, folder + "/audio-copy-mode.png"))
        return 1;
    tpl->CloseAllDocuments();
    return 0;
}
