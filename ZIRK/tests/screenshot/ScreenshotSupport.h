#pragma once
// Shared by the screenshot programs: a data folder of their own, the main window with the test
// modules at hand, and a window as the X server shows it.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"
#include "DialogTheme.h"
#include "WindowGrab.h"

#include "core/CNotifierHost.h"


#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace screenshot {

// Points the program's data folder and per-user settings at a fresh folder.
inline void UseFreshDataFolder(const std::string& folder)
{
    std::filesystem::remove_all(folder);
    setenv("ZIRK_DATA_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/userconfig").c_str(), 1);
}

// The main window at a fixed place and size, its modules looked for in `moduleFolder`; none when
// the program does not start. Offline unless the command line says otherwise.
inline CMainFrame* StartMainWindow(CZIRKApp& app, const char* moduleFolder,
                                   const std::vector<std::string>& commandLine = {"ZIRK", "-b", "-s"})
{
    if (!app.InitInstance(commandLine))
        return nullptr;
    // The test program's folder holds no database: the boxes that say so are logged, not shown
    // (one left open would keep the program from ending when the window closes).
    CNotifierHost::Instance().Set(nullptr);
    CMainFrame* frame = app.MainFrame();
    frame->setGeometry(0, 0, 1024, 640);
    frame->Modules().SetModuleFolder(moduleFolder);
    return frame;
}

// Says which step of a screenshot program failed; the program's exit code.
inline int Fail(const std::string& step)
{
    std::fprintf(stderr, "failed at: %s\n", step.c_str());
    return 1;
}

} // namespace screenshot
