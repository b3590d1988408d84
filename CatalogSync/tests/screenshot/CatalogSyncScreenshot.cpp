// The version check dialog in the main program's theme, drawn by a real X server and saved
// for review: the sample database installed, the device on the same version, a path history
// of three files with the last one in the path box.
#include "CCheckVerDlg.h"
#include "core/CCheckVerController.h"
#include "core/ReadDbVersion.h"

#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "ui/CGUIWindow.h"
#include "ui/CMessageBoxNotifier.h"

#include "DialogTheme.h"
#include "WindowGrab.h"
#include "ZirkTestSupport.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalogsync_screenshot <folder>\n");
        return 2;
    }
    const std::string file = std::string(argv[1]) + "/catalog-sync.png";
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;

    const zirktest::TempDir dir;
    const std::string shipped = std::string(ZIRK_PROGRAM_DIR) + "/DB/reports.txt";
    std::filesystem::create_directories(dir / "DB");
    std::filesystem::copy_file(shipped, dir / "DB/reports.txt");
    CBankWrapper::SetDBPath(dir / "DB");
    CXMLAdapter config(dir / "zirk.xml");
    const char* history[] = {"/home/engineer/db/MV220_R2.4_reports.txt", "/home/engineer/db/MV220_R2.3_reports.txt",
                             "/mnt/share/releases/MV400/reports-c1.txt"};
    for (int slot = 0; slot < 3; ++slot)
        config.SetText("CheckVersion\\Dev_0_Path\\Path" + std::to_string(slot), history[slot]);
    config.SetText("CheckVersion\\Last_Path_Dev0\\Path", history[0]);

    CCheckVerController controller(0, ReadDbVersion(shipped), config, {}, CGUIWindow::Factory());
    CMessageBoxNotifier notifier;
    CCheckVerDlg dialog(controller, notifier);
    dialog.move(60, 60);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    QTest::qWait(300);
    if (!screenshot::GrabFrame(&dialog, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
}
