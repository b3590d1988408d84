// Starts the main program online on a real X server and saves pictures of the main window
// (menus, toolbars, status panes) for review.
#include "CMainFrame.h"
#include "CZIRKApp.h"

#include "core/CNotifierHost.h"
#include "ui/CWindowMessageEvent.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zirk_screenshot <png>\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string data = std::filesystem::path(out).parent_path().string() + "/data";
    std::filesystem::remove_all(data);
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data + "/userconfig").c_str(), 1);

    CZIRKApp app(argc, argv);
    if (!app.InitInstance({"ZIRK", "-c", "-s"}))
        return 1;
    // The program folder of this picture has no device-link library: the box that says so
    // is logged, not shown.
    CNotifierHost::Instance().Set(nullptr);
    CMainFrame* frame = app.MainFrame();
    frame->setGeometry(0, 0, 1024, 640);
    for (const char* title : {"TraceDeck", "CallflowDesk"}) {
        QMdiSubWindow* doc = frame->MdiArea()->addSubWindow(new QTextEdit);
        doc->setWindowTitle(title);
        doc->show();
    }

    // The window alone, then again with the View menu and its Graph submenu open.
    const std::string menuShot = out.substr(0, out.size() - 4) + "-view-menu.png";
    auto grab = [frame](const std::string& file) {
        const QRect area = frame->frameGeometry();
        const QPixmap shot = frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        return shot.save(QString::fromStdString(file));
    };
    int result = 1;
    QTimer::singleShot(200, [&] {
        // Device 0 as the link reports a connected device, device 1 as a disabled one.
        SendWindowMessage(frame, WM_MAINFRM_DEVICE_INDICATOR, 0, IMainFrameMessages::PackStatus(1, 1));
        SendWindowMessage(frame, WM_MAINFRM_DEVICE_INDICATOR, 1, IMainFrameMessages::PackStatus(-1, 1));
    });
    QTimer::singleShot(500, [&] {
        const bool saved = grab(out);
        QMenu* view = frame->menuBar()->actions()[1]->menu();
        frame->menuBar()->setActiveAction(view->menuAction());
        QTimer::singleShot(300, [&, view, saved] {
            view->setActiveAction(view->actions().last());
            QTimer::singleShot(500, [&, view, saved] {
                result = saved && grab(menuShot) ? 0 : 1;
                view->close();
                frame->close();
            });
        });
    });
    app.Run();
    std::printf("%s %s and %s\n", result == 0 ? "saved" : "failed to save", out.c_str(), menuShot.c_str());
    return result;
}
