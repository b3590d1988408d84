// The Logger dialog as a person sees it, drawn by a real X server, saved for review: online,
// 200 messages before Start (unrecorded), then 1500 recorded into the current log; beside it
// the progress dialog of an offline open part way through converting a raw stream.
#include "CLoggerDlg.h"
#include "CLoggerProgressDlg.h"
#include "core/CLogger.h"
#include "core/CStatvfsProbe.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CMessageDispatcher.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

void Feed(CMessageDispatcher& dispatcher, int count)
{
    std::vector<unsigned char> data(100, 0x5A);
    for (int i = 0; i < count; ++i)
        dispatcher.HandleMessage(
            CZIRKMessage::Create(1, CZIRKMessage::SOURCE_DEVICE, 0, data.data(), static_cast<int>(data.size()), 0, 0));
}

bool Grab(QWidget& window, const std::string& file)
{
    const QRect area = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(QString::fromStdString(file));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: logger_dialog_screenshot <png> [<progress png>]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string progressOut = argc > 2 ? argv[2] : "";
    const std::string data = std::filesystem::path(out).parent_path().string() + "/logger-data";
    std::filesystem::remove_all(data);
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);

    QApplication app(argc, argv);
    CMessageDispatcher dispatcher;
    CStatvfsProbe probe;
    CLogger::Parts parts;
    parts.online = true;
    parts.folder = data + "/omni_data";
    parts.settings.minFreeBytes = 100 * CLoggerSettings::kMiB;
    parts.probe = &probe;
    parts.dispatcher = &dispatcher;
    CLogger logger(parts);
    logger.Init();
    Feed(dispatcher, 200);
    for (int i = 0; i < 500 && logger.Recorder().GetStatus().unrecorded < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    logger.Recorder().SetRecording(true);
    Feed(dispatcher, 1500);
    for (int i = 0; i < 500 && logger.Recorder().GetStatus().recorded < 1500; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    logger.Recorder().Sync();
    logger.Recorder().CheckDisk();

    CLoggerDlg dialog(logger);
    dialog.show();
    // The progress of an offline open of a raw stream, part way through its conversion.
    CLoggerProgressDlg progress(nullptr, 0);
    progress.Report(LogOpenProgress::Stage::Converting, data + "/RecvDump/UE0_20261216_101010.bin", 42);
    int result = 1;
    QTimer::singleShot(500, [&] {
        dialog.Refresh();
        std::filesystem::create_directories(std::filesystem::path(out).parent_path());
        result = Grab(dialog, out) && (progressOut.empty() || Grab(progress, progressOut)) ? 0 : 1;
        dialog.close();
        progress.close();
        app.quit();
    });
    app.exec();
    logger.Stop();
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
