// Starts the main program on a real X server with two test modules, one opened as a document
// tab with its own menu and toolbar, one docked as a pane, and saves a picture for review.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"

#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: module_host_screenshot <png> <module folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string data = std::filesystem::path(out).parent_path().string() + "/module-host-data";
    std::filesystem::remove_all(data);
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data + "/userconfig").c_str(), 1);

    CZIRKApp app(argc, argv);
    if (!app.InitInstance({"ZIRK", "-b", "-s"}))
        return 1;
    CMainFrame* frame = app.MainFrame();
    frame->setGeometry(0, 0, 1024, 640);
    CModuleHost& modules = frame->Modules();
    modules.SetModuleFolder(argv[2]);
    modules.SetModuleTable({
        {0, "TestView", "libzirk_test_view.so", true, true, false, nullptr},
        {1, "TestPane", "libzirk_test_pane.so", false, false, false, nullptr},
    });
    modules.LoadAllModuleLibraries();
    const bool opened = modules.LoadingModuleByName("testview") == 1 && modules.LoadingModuleByName("TestPane") == 1;

    int result = 1;
    QTimer::singleShot(800, [&] {
        const QRect area = frame->frameGeometry();
        const QPixmap shot = frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        std::filesystem::create_directories(std::filesystem::path(out).parent_path());
        result = opened && shot.save(QString::fromStdString(out)) ? 0 : 1;
        frame->close();
    });
    app.Run();
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
