// Starts the main program on a real X server with two test modules, one opened as a document
// tab with its own menu and toolbar, one docked as a pane, and saves a picture for review.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"
#include "ScreenshotSupport.h"

#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: module_host_screenshot <png> <module folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    screenshot::UseFreshDataFolder(std::filesystem::path(out).parent_path().string() + "/module-host-data");

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, argv[2]);
    if (!frame)
        return 1;
    CModuleHost& modules = frame->Modules();
    modules.SetModuleTable({
        {0, "TestView", "libzirk_test_view.so", true, true, false, nullptr},
        {1, "TestPane", "libzirk_test_pane.so", false, false, false, nullptr},
    });
    modules.LoadAllModuleLibraries();
    const bool opened = modules.LoadingModuleByName("testview") == 1 && modules.LoadingModuleByName("TestPane") == 1;

    int result = 1;
    QTimer::singleShot(800, [&] {
        result = opened && screenshot::GrabFrame(frame, out) ? 0 : 1;
        frame->close();
    });
    app.Run();
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
