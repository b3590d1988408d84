#pragma once
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CDeviceIDFilter;
class CDiskManager;
class CFilterMgr;
class CFramePostsLink;
class IClock;
class CMessage;

// The main program's IMC endpoint: listens to the 25 ids the main window answers, answers
// the queries in place (log folder, database loaded, play state), keeps the play state and
// re-posts Start, Pause, Stop and Clear with the re-broadcast flag and the previous state,
// keeps the device filter table and the per-device database versions in step, keeps the
// open-graph list, and hands what touches widgets to the window (CFramePostsLink).
//
// Threads: OnMsgReceived runs on the sender's thread for sent messages and on the hub's
// thread for posted ones; the versions and the play state are atomic, the log folder and
// the open-graph list are under a mutex. Register after construction, Unregister before
// the bridge goes (the destructor does it too).
class CImcBridge : public ImcListener {
public:
    static constexpr uint32_t kIds[] = {6024, 6027, 6026, 6034, 6036, 6037, 6038, 6039, 6040, 6041, 6046, 6048, 6050,
                                        6051, 6053, 6054, 6055, 6057, 6058, 6059, 6065, 6069, 6070, 6073, 6074};
    static constexpr int kDevices = 3;

    // The database update of a request's file: the result text, empty on success.
    using UpdateDatabase = std::function<std::string(const std::string& path)>;

    // disk may be null (no automatic deletion to switch).
    CImcBridge(CFramePostsLink& window, CDeviceIDFilter& devices, CFilterMgr& filters, CDiskManager* disk,
               UpdateDatabase updateDatabase);
    ~CImcBridge();
    CImcBridge(const CImcBridge&) = delete;
    CImcBridge& operator=(const CImcBridge&) = delete;

    void Register();
    void Unregister();

    void SetLogFolder(const std::string& folder);
    std::string LogFolder() const;
    uint32_t DatabaseVersion(int device) const;
    int PlayState() const { return m_playState.load(); }
    void AddOpenGraph(const std::string& name);
    std::vector<std::string> OpenGraphs() const;
    // Exact, case-sensitive.
    bool IsGraphOpen(const std::string& name) const;
    // Why a remote CSV request's path cannot be written: empty, or its nearest existing
    // folder is not a writable folder. Empty text when it can.
    static std::string CsvPathProblem(const std::string& csvPath);

    // Online start-up: the device table from what the device link reports now; a trace
    // device gets its default filter once its database is loaded, or after 3 s of waiting
    // on the clock. Run after Register (this endpoint answers "loaded").
    void InitDeviceFilters(IClock& clock);

    long OnMsgReceived(CMessage* message) override;

private:
    long OnDeviceChanged(CMessage* message);
    long OnNewLogLoaded(CMessage* message);
    long OnDatabaseChanged(CMessage* message);
    long OnClosingGraph(CMessage* message);
    long OnOpenLogAndSaveCsv(CMessage* message);
    long OnUpdateDatabase(CMessage* message);
    long OnSavePcap();
    template <class T>
    long OnCapture(CMessage* message, int nextState);
    void SwitchAutoDeletion(bool on);

    CFramePostsLink& m_window;
    CDeviceIDFilter& m_devices;
    CFilterMgr& m_filters;
    CDiskManager* m_disk;
    UpdateDatabase m_updateDatabase;
    CMessageTransfer m_transfer;
    std::array<std::atomic<uint32_t>, kDevices> m_dbVersions{};
    std::atomic<int> m_playState{0};
    mutable std::mutex m_mutex;
    std::string m_logFolder;           // under m_mutex
    std::vector<std::string> m_graphs; // under m_mutex
};
