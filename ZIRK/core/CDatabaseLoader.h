#pragma once
#include "database/InstallDatabaseText.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CImcBulidIn;
class CBankWrapper;
class CFramePostsLink;
class CXMLAdapter;

// Loading the signal database of a device and announcing it: the window counts running
// loads (WM_USER+204), and the viewers learn of a new version (IMC_DATABASE_CHANGED) or of
// a load that kept it (IMC_LOADDB_DONE_VER_UNCHANGED). Also the update of the database text
// on request, and the start-up check that the installed text fits the chip family of the
// last run.
//
// Threads: StartLoad and StartLoadForNewDevice run each load on a thread of its own
// ("LoadingDb"), owned here and joined by Stop (and the destructor); a load that throws is
// logged and announces nothing. UpdateDatabaseFile runs on the caller's thread and waits for
// the reload on a worker it joins. Any thread may call; the bank serialises the loads.
class CDatabaseLoader {
public:
    // requests: the viewers hear of the loaded database and the connected device (IMC).
    // folders: where an update may install (InstallDatabaseText); none installs into the
    // database folder in use.
    CDatabaseLoader(CBankWrapper& bank, CFramePostsLink& window, CImcBulidIn& requests,
                    DatabaseFolders folders = {});
    ~CDatabaseLoader();
    CDatabaseLoader(const CDatabaseLoader&) = delete;
    CDatabaseLoader& operator=(const CDatabaseLoader&) = delete;

    // Loads on the calling thread and announces.
    void LoadDatabase(int device);
    void StartLoad(int device);
    // A device that changed to connected: loaded (and announced to the viewers as connected
    // afterwards) when it speaks the trace protocol and is not a plain serial console.
    void StartLoadForNewDevice(int device, int status, int protocol, bool serialConsole);
    // Joins every loading thread.
    void Stop();

    // Reloads device 0's database after its text was replaced; true when it loaded.
    bool UpdateDatabaseTask();
    // Installs the file at path (read only) as the database text (InstallDatabaseText) and
    // reloads it; the result text for the requester, empty on success. A failed reload puts
    // the previous text back (or the previous folder, when the install moved it) and reloads
    // that, so the file and the loaded database never disagree.
    std::string UpdateDatabaseFile(const std::string& path);

    // Online start-up: when the installed text's chip family differs from the one remembered
    // in Common\IsC1Chip, the program's replacement text (replacementFolder/reports-c1.txt or
    // reports-n.txt) is copied over it. A missing or failed copy is logged at ERROR and
    // leaves the installed text whole.
    void CheckChipType(CXMLAdapter& config, const std::string& replacementFolder);

private:
    void Launch(const char* function, int device, std::function<void()> body);
    void RollBack(const DatabaseInstall& install);

    CBankWrapper& m_bank;
    CFramePostsLink& m_window;
    CImcBulidIn& m_requests;
    const DatabaseFolders m_folders;
    std::mutex m_mutex;
    std::vector<std::thread> m_threads; // under m_mutex
};
