#pragma once
#include "CCallflowTextFile.h"
#include "CNasAsRows.h"
#include "core/CThread.h"
#include "core/INotifier.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CCallflowCache;
class CCallflowDeskWorker;
class IWorkerEventSink;
struct CallflowDeskServices;

// The signalling viewer's exports, run one after another on the thread "CallflowExport" so
// that the window stays usable: the list as text (menu "Save As Text", remote 6068), the
// text-log cache as text beside a saved log (6070), the pcap export (menu, remote 6074) and the
// NAS/AS dialog's "Save All Data".
//
// Remote requests are answered with 6066 ("SaveAsTxt" or "Save pcap"; an empty result text
// means success) from the export thread once the file is complete. Every finished export
// posts the frame's "export done" (WM_USER+613) with its request number; the window takes the
// outcome with TakeResult and shows what it says (a message box for the menu's exports).
//
// The requests of 6068, 6070 and 6074 arrive on the IMC thread (Queue) and wait until the
// window's handler of the frame's "queued" message of their kind (WM_USER+608, +610 or +611)
// starts them (StartQueued), which adds what only the window knows: the list's column count.
//
// Threading: every public operation from any thread; the exports run on the worker. The
// destructor stops the running export (its file is not written) and joins the thread.
class CCallflowExporter : private CThread {
public:
    static constexpr const char* kName = "CallflowExport";
    static constexpr const char* kTextAction = "SaveAsTxt";
    static constexpr const char* kPcapAction = "Save pcap";
    static constexpr const char* kTextCompleted = "Save Text File Completed!";

    enum class Kind { menuText, remoteText, cachedText, menuPcap, remotePcap, nasAs };
    // What an export came to, and the message box the menu's exports show.
    struct Result {
        Kind kind = Kind::menuText;
        bool ok = false;
        std::string text;
        std::string caption;
        INotifier::Icon icon = INotifier::Information;
        bool showBox = false;
    };

    CCallflowExporter(const CallflowDeskServices& services, CCallflowDeskWorker& worker, IWorkerEventSink& events);
    ~CCallflowExporter() override;

    // The list's rows (the rows the cache holds when the export starts), five fields when
    // the list has five columns or more. Answers the request number.
    uint64_t SaveListText(const std::string& path, int columns, Kind kind = Kind::menuText);
    // Beside the saved log target (extension replaced by "txt"): the text-log cache, which is
    // taken at once. Offline -1 and nothing happens; with caching off only the database's
    // payload store is cleared (0, nothing queued).
    int SaveCachedText(const std::string& target);
    uint64_t ExportPcap(const std::string& path, Kind kind = Kind::menuPcap);
    // The NAS/AS dialog's "Save All Data".
    uint64_t SaveNasAs(const std::string& path, NasAsSaveRows rows);

    // A request from the IMC thread (remoteText, cachedText or remotePcap), started by the
    // window's handler.
    void Queue(Kind kind, std::string path);
    // Starts the oldest waiting request of the kind; 0 when none waited (or for the text cache,
    // which takes no request number).
    uint64_t StartQueued(Kind kind, int columns);

    bool TakeResult(uint64_t request, Result& result);
    // Exports queued or running.
    size_t Pending() const;
    // Waits until nothing is pending (tests, benchmarks); false after the time-out.
    bool WaitIdle(std::chrono::milliseconds timeout) const;

protected:
    void Process() override;

private:
    using Task = std::function<Result()>;
    uint64_t Submit(Task task);
    Result RunListText(const std::string& path, int columns, Kind kind);
    Result RunCachedText(const std::string& path, CCallflowTextFile::Rows rows);
    Result RunPcap(const std::string& path, Kind kind);
    void Reply(const std::string& action, const std::string& result);

    const CallflowDeskServices& m_services;
    CCallflowDeskWorker& m_worker;
    CCallflowCache& m_cache;
    IWorkerEventSink& m_events;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::pair<uint64_t, Task>> m_tasks;
    bool m_running = false;
    bool m_started = false; // the thread runs from the first task to the destructor
    bool m_closing = false; // the destructor runs: the thread ends
    uint64_t m_next = 0;
    std::map<uint64_t, Result> m_results;
    std::multimap<Kind, std::string> m_queued; // oldest first within a kind
};
