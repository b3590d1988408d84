// Starts the main program on a real X server with a module's docked pane and a docked list, and
// saves the theme's look for review: theme-colours.png, the main window with its File menu open.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"
#include "ScreenshotSupport.h"

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

void AddDockedList(CMainFrame* frame)
{
    auto* list = new QTableWidget(6, 3);
    list->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Layer"), QStringLiteral("Message")});
    const char* rows[][3] = {{"00:00:01.250", "PHY", "rsrp=-88 dBm"}, {"00:00:01.500", "RRC", "Reconfiguration"},
                             {"00:00:01.750", "NAS", "Attach accept"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            list->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    }
    auto* pane = new QDockWidget(QStringLiteral("Messages"), frame);
    pane->setObjectName(QStringLiteral("MessagesPane"));
    pane->setWidget(list);
    frame->addDockWidget(Qt::BottomDockWidgetArea, pane);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: theme_screenshot <folder> <module folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    screenshot::UseFreshDataFolder(out + "/theme-data");

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, argv[2]);
    if (!frame)
        return 1;
    CModuleHost& modules = frame->Modules();
    modules.SetModuleTable({{1, "TestPane", "libzirk_test_pane.so", false, false, false, nullptr}});
    modules.LoadAllModuleLibraries();
    const bool opened = modules.LoadingModuleByName("TestPane") == 1;
    AddDockedList(frame);

    const std::string colours = out + "/theme-colours.png";
    int result = 1;
    QTimer::singleShot(600, [&] {
        QMenu* file = frame->menuBar()->actions().first()->menu();
        frame->menuBar()->setActiveAction(file->menuAction());
        QTimer::singleShot(400, [&, file] {
            file->setActiveAction(file->actions().last());
            QTimer::singleShot(300, [&, file] {
                result = opened && screenshot::GrabFrame(frame, colours) ? 0 : 1;
                file->close();
                frame->close();
            });
        });
    });
    app.Run();
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", colours.c_str());
    return result;
}
