#pragma once
#include "CDatabaseLoader.h"
#include "CFramePostsLink.h"
#include "CImcBridge.h"
#include "CProcessModulator.h"
#include "CProcessSampler.h"


#include <memory>
#include <string>

class CBankWrapper;
class CXMLAdapter;

// The main program's start-up and shutdown without a window: it owns the online services
// in start-up order and stops them in reverse. So far: the IMC endpoint (CImcBridge), the
// machine report, the load monitor (online), the database folder and its chip-type check
// (online), device 0's database load and the error report; Stop undoes them once, in the
// shutdown order, and remembers device 0's chip type when its database loaded in this run.
//
// Folders: the database folder is "DB" online and "DB/0" offline, taken from the data folder
// when it holds a reports.txt there, else from the program folder's shipped copy.
//
// Threads: Start and Stop on one thread (the window's); the bridge and the loader have their
// own contracts. A composition point: it takes the process's device table, filters, disk
// manager, error report and clock itself; the configuration and the bank are handed in.
class CSystemSession {
public:
    struct Folders {
        std::string program; // the shipped files: DB/, DB/0/, DB/reports-c1.txt ...
        std::string data;    // where the program writes
    };

    CSystemSession(CXMLAdapter& config, CBankWrapper& bank, Folders folders);
    ~CSystemSession();
    CSystemSession(const CSystemSession&) = delete;
    CSystemSession& operator=(const CSystemSession&) = delete;

    CFramePostsLink& FrameLink() { return m_frame; }
    CImcBridge& Bridge() { return m_bridge; }
    CDatabaseLoader& Loader() { return m_loader; }

    void SetLogFolder(const std::string& folder) { m_bridge.SetLogFolder(folder); }
    bool IsOnline() const { return m_online; }
    bool IsStarted() const { return m_started; }

    // The database folder for the mode, as chosen above.
    static std::string DatabaseFolder(const Folders& folders, bool online);

    // Start-up from the IMC registration on, in the mode the window read.
    void Start(bool online);
    // Shutdown, once; also when Start never ran (a cancelled data-source dialog).
    void Stop();

private:
    CXMLAdapter& m_config;
    CBankWrapper& m_bank;
    Folders m_folders;
    CFramePostsLink m_frame;
    CImcBridge m_bridge;
    CDatabaseLoader m_loader;
    CProcessSampler m_sampler;
    std::unique_ptr<CProcessModulator> m_monitor;
    bool m_online = false;
    bool m_started = false;
    bool m_stopped = false;
};
