/*
 * Sets up the program's services in the order they depend on each other, runs the Qt event loop
 * and takes the services down again. InitInstance opens the log and the crash handler in a folder
 * named after the start time, then sets the notifier, makes the main window and loads the modules
 * into it. Run passes the loop's result to ExitInstance, and CloseForLostDisplay reaches the same
 * ExitInstance without going back to the loop. Both ways leave the process's result in m_exitCode.
 */
#include "CZIRKApp.h"

#include "CDisplayLossWatch.h"
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "ui/CMessageBoxNotifier.h"
#include "CQuitSignals.h"
#include "CSystemSession.h"
#include "CUserSettings.h"

#include "core/CCoresManager.h"
#include "core/CCrashHandler.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "Sue/CSueDataManager.h"
#include "platform/CAppPaths.h"
#include "platform/CNamedLock.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

CZIRKApp::CZIRKApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("ZIRK"));
    setOrganizationName(QStringLiteral("Morvex-Tel-xxx"));
}

CZIRKApp::~CZIRKApp() = default;

std::string CZIRKApp::RunFolderName(const SYSTEMTIME& t)
{
    char name[64];
    // Fixed-width parts make the names sort by time: 5 March 2024, 07:08:09 gives 20240305_070809.
    // Two runs begun in the same second get the same name.
    std::snprintf(name, sizeof(name), "%u%02u%02u_%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return name;
}

bool CZIRKApp::InitInstance(const std::vector<std::string>& args, ILoggerControl* logger)
{
    m_runFolder = CAppPaths::DataDir() + "/Logs/" + RunFolderName(GetLocalSystemTime());
    std::error_code ec;
    std::filesystem::create_directories(m_runFolder, ec);
    CCoresManager::Instance()->InitLogFmt(m_runFolder + "/ZIRK.log");
    CCrashHandler::Install(m_runFolder);
    m_notifier = std::make_shared<CMessageBoxNotifier>();
    CNotifierHost::Instance().Set(m_notifier);
    CUserSettings::KeepQtSettingsInDataFolder();
    // Set up before the main window exists, so CloseForLostDisplay may find m_mainFrame still
    // null; ExitInstance only resets it, which accepts that.
    m_displayLoss = std::make_unique<CDisplayLossWatch>([this] { CloseForLostDisplay(); });

    std::string crashFile;
    // Taken after the notifier is set, because the message is shown through it.
    const std::string crash = CCrashHandler::TakePendingCrashMessage({}, &crashFile);
    if (!crash.empty()) {
        ZLOG_WARNING("The previous run ended in a crash: %s", crashFile.c_str());
        CNotifierHost::Instance().Show(crash, "ZIRK", INotifier::Error);
    }

    m_mainFrame = std::make_unique<CMainFrame>();
    m_mainFrame->SetLogFolder(m_runFolder);
    m_mainFrame->SetLoggerControl(logger);
    m_mainFrame->SetStructureSources(CSueDataManager::Instance(), *m_notifier);
    if (!m_mainFrame->Create()) {
        m_mainFrame.reset();
        return false;
    }
    m_mainFrame->SetCmdLine(args);
    m_mainFrame->show();
    // closeAllWindows and quit are static, so the lambda captures nothing of this object.
    m_quitSignals = std::make_unique<CQuitSignals>([](int signal) {
        ZLOG_NOTICE("Signal %d: closing", signal);
        closeAllWindows();
        quit();
    });
    // The modules load before the clock is looked up, since the lookup searches their exports.
    m_mainFrame->Modules().LoadAllModuleLibraries();
    UseModuleAutoSaveClock();
    return true;
}

void CZIRKApp::CloseForLostDisplay()
{
    ZLOG_NOTICE("The display is gone: closing");
    // Nothing can be shown any more, and no box may wait for an answer: they are logged only.
    CNotifierHost::Instance().Set(nullptr);
    closeAllWindows();
    // Run cannot overwrite this code with the loop's result, because std::exit does not return.
    m_exitCode = kExitDisplayLost;
    // Qt's exit would follow the return; this one runs once every thread of the program stopped.
    std::exit(ExitInstance());
}

void CZIRKApp::UseModuleAutoSaveClock()
{
    // Start-up is posted: the auto-save timer starts after this.
    using ClockEntry = IClock* (*)();
    // The export comes back untyped, so a module has to give it exactly this signature. Without an
    // export, a clock or a session, nothing is set.
    const auto entry = reinterpret_cast<ClockEntry>(m_mainFrame->Modules().AnyModuleExport("AutoSaveClock"));
    IClock* clock = entry ? entry() : nullptr;
    if (clock && m_mainFrame->Session())
        m_mainFrame->Session()->SetAutoSaveClock(*clock);
}

int CZIRKApp::Run()
{
    m_exitCode = exec();
    return ExitInstance();
}

int CZIRKApp::ExitInstance()
{
    // The signal watcher goes before the window, the reverse of their creation.
    m_quitSignals.reset();
    m_mainFrame.reset();
    // The settings the windows saved in the background reach the disk before the process ends.
    try {
        // A timeout or an exception is only logged, so the lock files and the log are still dealt
        // with below.
        if (!CXMLAdapter::Instance().WaitFlushed())
            ZLOG_WARNING("the configuration is still being written at exit");
    } catch (const std::exception& e) {
        ZLOG_WARNING("configuration: %s", e.what());
    }
    // Left behind they do no harm, but the data folder keeps only what someone uses.
    CNamedLock::RemoveIfFree(CSystemSession::OnlineLockPath(CAppPaths::DataDir()));
    CNamedLock::RemoveIfFree(CXMLAdapter::DefaultFileName() + ".lock");
    // Closed last, as the steps above may still log warnings.
    CLog::GetInstance().Close();
    return m_exitCode;
}

namespace {

// The loop's guard reports under the loop's own name.
void LogPumpException(const char* what)
{
    CLog& log = CLog::GetInstance();
    log.LogFunction(LL_ERROR, "CZIRKApp::Run", __LINE__, "Exception throw from PumpMessage()");
    log.LogFormat(LL_ERROR, "CZIRKApp::Run", __LINE__, "exception: %s", what);
}

} // namespace

bool CZIRKApp::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        LogPumpException(e.what());
    } catch (...) {
        LogPumpException("(not a std::exception)");
    }
    // After an exception the receiver gave no result, so the event is reported as not handled.
    return false;
}
