// The Log and Tools menus of the main window in one mode ("online" or "offline"), opened on a
// real X server and saved side by side in one picture for review: which commands are enabled.
#include "CMainFrame.h"
#include "CZIRKApp.h"
#include "ScreenshotSupport.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies the area from the screen instead of rendering the widget, because an open menu is a
// window of its own and would be missing from the widget's picture. The frame geometry takes in
// the title bar and borders as well.
QPixmap Grab(QWidget* window)
{
    const QRect area = window->frameGeometry();
    return window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

QPixmap SideBySide(const QPixmap& left, const QPixmap& right)
{
    // As wide as both pictures together and as high as the taller: two of 640 by 420 give 1280 by
    // 420. The fill is needed because a new pixmap's contents are undefined.
    QPixmap both(left.width() + right.width(), std::max(left.height(), right.height()));
    both.fill(Qt::black);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width(), 0, right);
    return both;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[2], "online") != 0 && std::strcmp(argv[2], "offline") != 0)) {
        std::fprintf(stderr, "usage: menu_screenshot <png> online|offline\n");
        return 2;
    }
    const std::string out = argv[1];
    const bool online = std::strcmp(argv[2], "online") == 0;
    // The mode is part of the folder name, so the two modes do not share data: "shots/menu.png"
    // with online uses "shots/menu-online-data".
    screenshot::UseFreshDataFolder(std::filesystem::path(out).parent_path().string() + "/menu-" + argv[2] + "-data");

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, "", {"ZIRK", online ? "-c" : "-b", "-s"});
    if (!frame) {
        std::fprintf(stderr, "failed at: starting the main window\n");
        return 1;
    }
    // Only the window's own area is grabbed, so it has to be large enough for the opened menus to
    // fall inside it.
    frame->setGeometry(0, 0, 640, 420);
    frame->show();

    // One step per tick; every step's state lives here, for the whole run.
    QMenu* log = frame->menuBar()->actions()[0]->menu();
    // Menus are found by position, first and third in the bar, so a reordered menu bar changes
    // what is photographed.
    QMenu* tools = frame->menuBar()->actions()[2]->menu();
    QPixmap logShot;
    QPixmap toolsShot;
    // Opening a menu and taking its picture are separate steps so that the event loop can paint
    // the menu between two ticks. A step returns false to fail the run.
    const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
        {"the window settles", [] { return true; }},
        {"opening the Log menu", [&] { frame->menuBar()->setActiveAction(log->menuAction()); return log->isVisible(); }},
        {"taking the Log menu", [&] { logShot = Grab(frame); log->close(); return !logShot.isNull(); }},
        {"opening the Tools menu",
         [&] { frame->menuBar()->setActiveAction(tools->menuAction()); return tools->isVisible(); }},
        {"taking the Tools menu", [&] { toolsShot = Grab(frame); tools->close(); return !toolsShot.isNull(); }},
        {"saving the picture",
         [&] { return SideBySide(logShot, toolsShot).save(QString::fromStdString(out)); }},
    };
    size_t next = 0;
    int result = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // A failed step moves next to the end, so the increment below passes it and the run stops
        // on the same tick. Without a failure the sixth step raises next from 5 to 6, which ends
        // the run too.
        if (next < steps.size() && !steps[next].second()) {
            std::fprintf(stderr, "failed at: %s\n", steps[next].first);
            result = 1;
            next = steps.size();
        }
        if (++next >= steps.size()) {
            ticks.stop();
            frame->close();
        }
    });
    // With six steps at 400 ms each, a full run takes about 2.4 seconds.
    ticks.start(400);
    app.Run();
    if (result == 0)
        std::printf("saved %s\n", out.c_str());
    return result;
}
