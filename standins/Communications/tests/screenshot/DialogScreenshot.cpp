// The connection dialog as a person sees it, drawn by a real X server, saved for review:
// slot 0 on the simulated device and connected, slot 1 an AT port, slot 2 closed.
#include "CActiveDevDlg.h"
#include "CCommManager.h"
#include "CDeviceLink.h"
#include "CommunicationsApi.h"
#include "core/CXMLAdapter.h"
#include "trace/road/CCommProfile.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

// Sets up a fresh data folder and points the environment to it before the configuration is first
// used, then gives the library two slot profiles and connects slot 0. The picture is taken by a
// timer inside the event loop, which then closes the dialog and quits. The exit code is 0 when the
// image was saved, 1 when not and 2 without an argument.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: comm_dialog_screenshot <png>\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string data = std::filesystem::path(out).parent_path().string() + "/comm-data";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "/config");
    std::filesystem::copy_file(std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey"), data + "/config/dbkey");
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    CXMLAdapter& config = CXMLAdapter::Instance();
    config.SetText(CCommProfile::Section(0) + "\\SimDatabase", std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt"));

    QApplication app(argc, argv);
    CCommProfile sim;
    sim.device = 0;
    sim.SetComName("SIM");
    global_comm_SetCommSettings(sim);
    CCommProfile at;
    at.device = 1;
    at.protocolType = CCommProfile::PROTOCOL_AT;
    at.baudRate = 115200;
    at.SetComName("/dev/ttyUSB0");
    global_comm_SetCommSettings(at);
    global_comm_EnableDev(0);
    // At most 200 polls of 10 ms, about 2 s; after that the dialog is drawn with whatever status
    // the slot has.
    for (int i = 0; i < 200 && global_comm_GetConnectionStatus(0) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    CActiveDevDlg dialog(CCommManager::Instance());
    dialog.show();
    int result = 1;
    // Fires only once exec runs, which leaves the dialog half a second to be shown and painted.
    QTimer::singleShot(500, [&] {
        const QRect area = dialog.frameGeometry();
        // Window 0 means the whole screen, so the frame's rectangle cuts out the dialog together
        // with its title bar.
        const QPixmap shot = dialog.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        result = shot.save(QString::fromStdString(out)) ? 0 : 1;
        dialog.close();
        app.quit();
    });
    app.exec();
    global_comm_DisableDev(0);
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
