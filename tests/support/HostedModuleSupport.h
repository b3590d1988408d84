#pragma once
// The main window of a screenshot program hosting shipped modules: offline, on a data folder
// of its own, its module host loading the given rows' files from a folder (the program folder
// for shipped modules). Header-only; the program links ZIRKMain.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"

#include "core/CNotifierHost.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zirktest {

// Points the program's data folder and per-user settings at a fresh folder.
inline void UseFreshDataFolder(const std::string& folder)
{
    std::filesystem::remove_all(folder);
    setenv("ZIRK_DATA_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/userconfig").c_str(), 1);
}

// The main window with only the given modules, loaded; null when the program does not start.
inline CMainFrame* StartHostingWindow(CZIRKApp& app, const std::string& moduleFolder, std::vector<ModuleRecord> rows)
{
    if (!app.InitInstance({"ZIRK", "-b", "-s"}))
        return nullptr;
    // Boxes of the start-up (no database beside a test program) are logged, not shown.
    CNotifierHost::Instance().Set(nullptr);
    CMainFrame* frame = app.MainFrame();
    frame->setGeometry(0, 0, 1100, 640);
    CModuleHost& modules = frame->Modules();
    modules.SetModuleFolder(moduleFolder);
    modules.SetModuleTable(std::move(rows));
    modules.LoadAllModuleLibraries();
    return frame;
}

} // namespace zirktest
