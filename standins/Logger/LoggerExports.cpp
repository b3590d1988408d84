// The library's C entry points, as the main window calls them by name (paths are UTF-8),
// and the Logger's composition: CLogger::Instance builds it from the configuration.
#include "CLoggerDlg.h"
#include "CLoggerProgressDlg.h"
#include "core/CLog.h"
#include "core/CLogger.h"
#include "core/CStatvfsProbe.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "platform/CAppPaths.h"
#include "platform/CModuleLibrary.h"
#include "trace/road/CMessageDispatcher.h"

#include <QApplication>
#include <QFileDialog>
#include <QMetaObject>

#include <memory>
#include <mutex>

namespace {

// Runs the body of an entry point and returns its result, or logs the exception and returns -1. No
// exception may leave an extern "C" function towards a caller that knows only its int result.
template <class Body>
int Guard(const char* what, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        ZLOG_ERROR("%s: %s", what, e.what());
    } catch (...) {
        ZLOG_ERROR("%s: unknown exception", what);
    }
    return -1;
}

// The device link names its raw dump after the log begun.
CLogRecorder::TitleHook RecvDumpTitleHook()
{
    // Copies of the hook share this one holder, so the library is loaded once, at the first title,
    // and stays loaded as long as a copy lives.
    auto library = std::make_shared<std::unique_ptr<CModuleLibrary>>();
    return [library](const std::string& title) {
        if (!*library)
            *library = std::make_unique<CModuleLibrary>(CAppPaths::ProgramDir() + "/libCommunications.so");
        using SetTitle = int (*)(const char*);
        // Looked up by name at each call; when the export is not found, the title is simply not
        // passed on.
        if (auto set = reinterpret_cast<SetTitle>((*library)->Export("global_comm_SetRecvDumpTitle")))
            set(title.c_str());
    };
}

CLogger::Parts PartsFromConfig()
{
    CXMLAdapter& config = CXMLAdapter::Instance();
    // Static because parts carries only its address, which must stay good after this function
    // returns.
    static CStatvfsProbe probe;
    CLogger::Parts parts;
    parts.online = config.GetBool("Common\\IsOnline", true);
    parts.folder = CAppPaths::DataSubDir("omni_data");
    // Reads a size in MiB and returns bytes. Zero and negative values count as not set: with a
    // fallback of 50, a stored -5 gives 50 * kMiB.
    auto mib = [&](const char* key, int fallback) {
        const int value = config.GetInt(key, fallback);
        return static_cast<uint64_t>(value > 0 ? value : fallback) * CLoggerSettings::kMiB;
    };
    parts.settings.maxLogBytes = mib("Logger\\MaxFilesizeInMB", 50);
    // Unlike the log size, zero is a valid choice here: 0 or less gives a minimum of 0 bytes, so
    // no free space is demanded. Only a missing key gives 5000. A negative number must not reach
    // the cast, which would turn it into a huge minimum.
    const int minFree = config.GetInt("Logger\\MinFreeDiskSpace", 5000);
    parts.settings.minFreeBytes = static_cast<uint64_t>(minFree > 0 ? minFree : 0) * CLoggerSettings::kMiB;
    parts.settings.diskFullOperation = config.GetInt("Logger\\DiskFullOperation", 0);
    parts.settings.removeOldestWhenFull = config.GetBool("Logger\\RemoveOldestWhenDiskFull", true);
    parts.probe = &probe;
    // Offline no dispatcher is set, so parts carries no source of live messages.
    if (parts.online)
        parts.dispatcher = CMessageDispatcher::Instance();
    parts.titleHook = RecvDumpTitleHook();
    parts.box = [](const std::string& text) { CNotifierHost::Instance().Show(text, "Logger", INotifier::Error); };
    return parts;
}

// Finds the dialog among the application's top-level windows instead of keeping a pointer, which
// would dangle once a parent window had deleted its child dialog. Null when no open is showing
// progress. Widgets may be touched on the user-interface thread only, so the caller must be there.
CLoggerProgressDlg* OpenProgressDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CLoggerProgressDlg*>(window))
            return dialog;
    return nullptr;
}

// The progress of an offline open, shown on the user-interface thread: one dialog per open,
// over the window active when the open began, gone at its end.
void ShowOpenProgress(LogOpenProgress::Stage stage, const std::string& file, int percent)
{
    // Without an application there is no event loop to run the queued call and no window to show.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued to the application's thread, as reports may come from a background open. The values
    // are captured by copy because the caller's file string may be gone when the call runs; queued
    // calls keep their order, so Done comes after the reports posted before it by the same thread.
    QMetaObject::invokeMethod(
        app,
        [stage, file, percent] {
            CLoggerProgressDlg* dialog = OpenProgressDialog();
            if (stage == LogOpenProgress::Stage::Done) {
                if (dialog) {
                    dialog->Report(stage, file, percent);
                    // Deleted from the event loop, not at once, so that events already under way
                    // for the dialog can finish.
                    dialog->deleteLater();
                }
                return;
            }
            if (!dialog)
                dialog = new CLoggerProgressDlg(QApplication::activeWindow());
            dialog->Report(stage, file, percent);
        },
        Qt::QueuedConnection);
}

// Starts in the folder given, or in the current directory when none is.
int OpenWithDialog(const char* caption, const std::string& folder = {})
{
    const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), caption,
                                                      QString::fromStdString(folder), "Logs (*.otr *.bin);;All files (*)");
    // A cancelled dialog is no error: it returns 0, just as a started open does.
    if (file.isEmpty())
        return 0;
    CLogger::Instance()->OpenLogInBackground(file.toStdString());
    return 0;
}

} // namespace

CLogger* CLogger::Instance()
{
    static std::once_flag once;
    static std::unique_ptr<CLogger> logger;
    // The configuration is read at the first call only. When building throws, the flag stays unset
    // and the next call tries again.
    std::call_once(once, [] { logger = std::make_unique<CLogger>(PartsFromConfig()); });
    return logger.get();
}

#define LOGGER_C_EXPORT extern "C" __attribute__((visibility("default")))

LOGGER_C_EXPORT int Init(int)
{
    return Guard("Init", [] {
        // Set before Init(), so that the hook is in place for the first open.
        CLogger::Instance()->SetOpenProgress(ShowOpenProgress);
        CLogger::Instance()->Init();
        return 0;
    });
}

// The Logger has no pane.
LOGGER_C_EXPORT int LoadPane(int)
{
    return 0;
}

LOGGER_C_EXPORT int ImportLog()
{
    // The logs this program recorded lie in the data folder, not where the shell started it.
    return Guard("ImportLog", [] { return OpenWithDialog("Open Log File", CAppPaths::DataSubDir("omni_data")); });
}

LOGGER_C_EXPORT int OpenSDLog()
{
    return Guard("OpenSDLog", [] { return OpenWithDialog("Open SD-Card Log"); });
}

LOGGER_C_EXPORT int GetActiveDlg()
{
    return Guard("GetActiveDlg", [] {
        // Lives on the stack for the length of exec(), so closing the window also ends its refresh
        // timer. The event loop keeps running meanwhile, which is what lets the timer fire.
        CLoggerDlg dialog(*CLogger::Instance(), QApplication::activeWindow());
        dialog.exec();
        return 0;
    });
}

LOGGER_C_EXPORT int OnOpenDragDropFiles(const char* path)
{
    return Guard("OnOpenDragDropFiles", [path] {
        // A null path is refused with -1. A 0 only says that the open was handed to the
        // background, not that the file could be read.
        if (!path)
            return -1;
        CLogger::Instance()->OpenLogInBackground(path);
        return 0;
    });
}

LOGGER_C_EXPORT int OnOpenLogAndSaveCsv(const char* log, const char* csv)
{
    return Guard("OnOpenLogAndSaveCsv", [log, csv] {
        // A std::string must not be built from a null pointer, so a missing argument becomes an
        // empty one.
        CLogger::Instance()->OpenLogAndSaveCsv(log ? log : "", csv ? csv : "");
        return 0;
    });
}
