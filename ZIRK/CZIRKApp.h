#pragma once
#include "platform/PlatformTypes.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

class CDisplayLossWatch;
class CMainFrame;
class CQuitSignals;
class ILoggerControl;
class INotifier;

// The application object: the first phase of start-up (run folder, trace log, main window,
// command line), the message loop with its guard, and at exit the close of the trace log and
// the removal of the data folder's lock files that no one holds. A quit signal (CQuitSignals)
// closes the windows as the user would; so does the loss of the display (CDisplayLossWatch),
// which then ends the process with kExitDisplayLost. A module's clock for the auto-save timer,
// when one gives it, is passed to the session after the modules loaded.
class CZIRKApp : public QApplication {
public:
    // The exit code of a run that its display left (an ended X server or remote session).
    static constexpr int kExitDisplayLost = 3;

    CZIRKApp(int& argc, char** argv);
    ~CZIRKApp() override;

    // False ends the process. The logger is the linked Logger's control, null while none is
    // linked; the main window's session makes and stops it.
    bool InitInstance(const std::vector<std::string>& args, ILoggerControl* logger = nullptr);
    // Runs the message loop, then ExitInstance; the result is the process's exit code.
    int Run();
    int ExitInstance();

    // Every event's handling runs under this guard: an exception is logged and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    const std::string& RunFolder() const { return m_runFolder; }
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

    // The run folder's name for a start time: "%u%02u%02u_%02u%02u%02u".
    static std::string RunFolderName(const SYSTEMTIME& time);

private:
    // A module may give the auto-save timer its clock, through an export "AutoSaveClock" (an
    // IClock* function); the modules are loaded, start-up has not run yet.
    void UseModuleAutoSaveClock();
    // The display is gone, Qt is about to exit: the close a quit signal runs, then the exit.
    [[noreturn]] void CloseForLostDisplay();

    std::string m_runFolder;
    std::shared_ptr<INotifier> m_notifier;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<CQuitSignals> m_quitSignals;
    std::unique_ptr<CDisplayLossWatch> m_displayLoss;
    int m_exitCode = 0;
};
