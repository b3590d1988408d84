#pragma once
#include "database/InstallDatabaseText.h"
#include "ui/CMessageBoxNotifier.h"

#include <memory>

class CXMLAdapter;

// The database update library's composition point and its one service: DoUpdateDatabase
// (CatalogSyncModule.cpp) makes this object once (CModuleEntry) and runs the version check
// dialog through it. It opens the library's own trace log, CatalogSync.log in the run's log
// folder, as soon as a main window names that folder. User-interface thread only.
class CatalogSyncManager {
public:
    static constexpr const char* kName = "CatalogSync";
    static constexpr const char* kModuleFile = "libCatalogSync.so";

    // Looks up the process's configuration (throws when it cannot be read) and folders.
    static std::unique_ptr<CatalogSyncManager> Compose();

    CatalogSyncManager(CXMLAdapter& config, DatabaseFolders folders);

    // Nothing to register with the main window: the library shows only its dialog.
    bool Register() { return true; }

    // Runs "CheckVersion" modally for the device; *pcVersion (when given) gets the installed
    // version read before the dialog (-1 when none). 1 when an update succeeded, else 0.
    int Run(int device, int ueVersion, int* pcVersion);

private:
    void OpenLog();

    CXMLAdapter& m_config;
    const DatabaseFolders m_folders;
    CMessageBoxNotifier m_notifier;
    bool m_logOpen = false;
};
