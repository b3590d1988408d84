// A graph chosen from the View menu of an installation without the graph viewer's module file,
// on a real X server: one box names the missing file over the main window, saved for review.
#include "CMainFrame.h"
#include "CZIRKApp.h"
#include "CommandIds.h"
#include "ScreenshotSupport.h"

#include "core/CNotifierHost.h"
#include "ui/CMessageBoxNotifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

int g_boxes = 0;
std::string g_text;

void Fail(const char* step)
{
    std::fprintf(stderr, "failed at: %s\n", step);
    QCoreApplication::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: module_missing_screenshot <picture>\n");
        return 2;
    }
    const std::string picture = argv[1];
    const std::string data = picture + "-data";
    screenshot::UseFreshDataFolder(data);
    // The module files are looked for in a folder that has none.
    const std::string modules = data + "/modules";
    std::filesystem::create_directories(modules);

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, modules.c_str());
    if (!frame)
        return screenshot::Fail("start the main window");
    frame->show();

    int result = 1;
    QTimer::singleShot(60000, [] { Fail("the run did not end"); });
    // Every box shown is counted and kept open until its picture is taken.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        ++g_boxes;
        g_text = box->text().toStdString();
        QTimer::singleShot(400, box, [&, box] {
            // The window with the box over it, wherever the box is placed.
            const QRect area = frame->frameGeometry().united(box->frameGeometry());
            if (g_boxes == 1 && !frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                     .save(QString::fromStdString(picture)))
                return Fail("saving the picture");
            box->accept();
        });
    });
    QTimer::singleShot(800, [&] {
        // Boxes are shown from here on (the start-up's are past).
        CNotifierHost::Instance().Set(std::make_shared<CMessageBoxNotifier>());
        watch.start(50);
        frame->SendCommand(ID_GRAPH_RSRP_SNR); // returns once its box is answered
        QTimer::singleShot(600, [&] {
            if (g_boxes != 1)
                return Fail(("one box for the request, got " + std::to_string(g_boxes)).c_str());
            if (g_text != "libPlotDesk.so is not installed") {
                std::fprintf(stderr, "the box says \"%s\"\n", g_text.c_str());
                return Fail("the box's text");
            }
            result = 0;
            frame->close();
        });
    });
    app.Run();
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", picture.c_str());
    if (result == 0)
        std::filesystem::remove_all(data);
    return result;
}
