#pragma once
#include "CGraphLoader.h"
#include "CPluginManager.h"
#include "ListLayout.h"
#include "PlotDeskServices.h"
#include "SignalAnalizer.h"
#include "core/CMessageTransfer.h"
#include "core/CThread.h"
#include "core/ImcListener.h"
#include "trace/road/CLiveMessageQueue.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class CDeviceLinkCalls;
class COmnitraceFile;
class CSystemTime;
class CZIRKMessage;
class IProgressStatus;
class IWorkerEventSink;
class RWTSPt;

// The graph viewer's data side: one object serves every graph view. It listens to the IMC
// ids below, owns the thread "GraphContainer" and feeds every message and throughput sample
// through the host signal table to the analyser plug-ins, whose points and cells land in the
// FIFOs; the views read those at their own pace and only hear from the container, through
// their event sinks (IGraphViewMessages), when to clear, start, pause, stop or show.
//
// Online, a receiver of the dispatcher ("PlotDesk") delivers while a view is open; at most
// kMaxLive + 1 live messages and kMaxThroughput throughput samples wait, the rest is dropped.
// The throughput callback is registered through the device observer it was given and taken
// back first at Stop. Offline, the thread loads the announced log (range from its index)
// through a CGraphLoader: its readers read ahead and look the messages up in the host table
// (a batch read before the tables were built again is looked up anew), this thread calls the
// plug-ins a batch at a time, its result readers store the points and cells; "Loading: %.1f%%" is written as it grows
// and 100.0 once everything is stored. A worker reads the log's throughput file beside it.
// Table reloads and close requests are served between batches.
//
// Threading: Start and Stop on the module's thread; OnMsgReceived on the IMC thread or a
// sender's; LiveCallback on the receiver's looper; OnThroughput on the device link's thread;
// the views and status bars register from the user-interface thread. Analysis runs one at a
// time under the analysis lock. Stop joins every thread it started before it returns.
class CGraphContainer : public ImcListener, public CThread {
public:
    static constexpr const char* kName = "PlotDesk";
    static constexpr size_t kMaxLive = 5000;
    static constexpr size_t kMaxThroughput = 5000;
    static constexpr uint32_t kLogClosedWaitMs = 3000;
    static constexpr uint64_t kNoNumber = UINT64_MAX;
    static constexpr uint32_t kOnlineMaxPoints = 200000, kOnlineDeleteCount = 4000;
    static constexpr uint32_t kOfflineMaxPoints = 600000, kOfflineDeleteCount = 6000;

    explicit CGraphContainer(PlotDeskServices services);
    ~CGraphContainer() override;

    // Opens "Graph.log" in the run's folder, loads the plug-ins, listens, registers the
    // receiver (online) and starts the thread; 1.
    int Start();
    // Takes the throughput callback back, stops and joins every thread, drops the plug-ins and
    // closes the trace log; 0.
    int Stop();

    long OnMsgReceived(CMessage* message) override;

    // A view's sink gets the next view id; the first view starts the live receiver.
    int RegisterView(IWorkerEventSink& view);
    // Online, the last view going stops the receiver and empties the FIFOs.
    void UnregisterView(int viewId);
    void AddStatusBar(IProgressStatus& status);
    void RemoveStatusBar(IProgressStatus& status);
    void ShowProgress(const std::string& text);

    std::shared_ptr<ListLayout> GetListLayout() const;
    // A view added a throughput series: the callback is registered again through the device
    // link (the library keeps one per user, so this only replaces it); online and started only.
    bool RegisterThroughput();
    // The lookups of the view and the chart grid; null before Start and after Stop.
    const CPluginManager* Plugins() const { return m_plugins.get(); }

    // The device link's throughput callback; user is the container.
    static void OnThroughput(void* user, CSystemTime* time, unsigned int throughput);
    // The live receiver's consumer; user is the container.
    static void LiveCallback(void* user, std::shared_ptr<CZIRKMessage> message);

    // One trace message or one throughput sample through the plug-ins into the FIFOs.
    void HandleMessage(const std::shared_ptr<CZIRKMessage>& message);
    void HandleMessage(const std::shared_ptr<RWTSPt>& sample);

    bool IsOnline() const { return m_online; }
    COmnitraceMessageLooper& Receiver() { return m_receiver; }
    size_t LiveCount() const { return m_live.Count(); }
    uint64_t LiveDropped() const { return m_live.Dropped(); }
    size_t ThroughputCount() const;
    // Trace messages the loading or receiving thread took up, those handed to the plug-ins,
    // and throughput samples handed to them, since construction.
    uint64_t TakenCount() const { return m_taken.load(); }
    uint64_t AnalysedCount() const { return m_analysed.load(); }
    uint64_t ThroughputAnalysedCount() const { return m_throughputAnalysed.load(); }
    // Throughput callbacks that reached the container since construction.
    uint64_t ThroughputCalls() const { return m_throughputCalls.load(); }
    // The offsets the current log is read between (offline).
    std::pair<uint64_t, uint64_t> ReadRange() const;

protected:
    void Process() override;

private:
    int ReceivingThread();
    int LoadingThread();
    void AskLoadedLog();
    bool AnyDatabaseLoaded();
    int ReloadSignals();
    // Opens the announced log (its path goes to path) and places it at the range's start.
    int OpenFile(COmnitraceFile& file, std::string& path, uint64_t& start, uint64_t& end);
    // HandleMessage with the analysis lock held.
    void Analyse(const std::shared_ptr<CZIRKMessage>& message);
    // The announced log opened for loading between start and end, or null.
    std::unique_ptr<CGraphLoader> OpenLog(uint64_t& start, uint64_t& end);
    // The plug-ins on a read batch's messages, handed on to the loader's result readers.
    void AnalyseBatch(CGraphLoader& loader, std::unique_ptr<CGraphLoader::LogBatch> batch);
    static uint32_t ProgressPerMille(uint64_t position, uint64_t start, uint64_t end);
    void ThroughputWorker();
    void ThroughputFileReader(const std::string& path);
    void StartWorker(std::function<void()> body, const char* name);
    void StopWorker();
    // Moves the message's new points and cells into the FIFOs.
    void Store(int device);
    void DropNew();
    void PushThroughput(const CSystemTime& time, unsigned value);

    void ClearGraphData();
    void ResetAnalysis();
    void TakeOverLog(const std::string& path, uint64_t first, uint64_t last);
    void OnLoadingNewLog();
    // Wakes the container thread; the change it is told about was made before.
    void Wake();
    void RequestReload();
    void SetLogClosed();
    bool WaitLogClosed(uint32_t ms);
    template <class Post> void PostToViews(Post post);
    static void Decrement(std::atomic<int>& requests);

    PlotDeskServices m_services;
    bool m_started = false;
    bool m_online = true;

    // The container lock: requests and the thread's waits; held while one message is analysed.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<int> m_reloads{0};
    std::atomic<int> m_closeRequests{0};
    std::atomic<int> m_openRequests{0};
    std::atomic<bool> m_databaseLoaded{false};

    // The announced log and its range.
    mutable std::mutex m_logMutex;
    std::string m_logPath;
    uint64_t m_first = kNoNumber;
    uint64_t m_last = kNoNumber;
    std::pair<uint64_t, uint64_t> m_range{0, 0};

    std::mutex m_closedMutex;
    std::condition_variable m_closedCond;
    bool m_logClosed = false;

    std::mutex m_viewsMutex;
    std::map<int, IWorkerEventSink*> m_views;
    std::mutex m_statusMutex;
    std::set<IProgressStatus*> m_statusBars;

    // Analysis: one at a time, over the container thread's table.
    std::mutex m_analysisMutex;
    std::shared_ptr<const plotdesk::SignalAnalizer> m_signals;
    std::unique_ptr<CPluginManager> m_plugins;
    CPluginManager::Points m_newPoints; // one message's, reused
    CPluginManager::Cells m_newCells;
    mutable std::mutex m_layoutMutex;
    std::shared_ptr<ListLayout> m_layout;

    CLiveMessageQueue m_live{kMaxLive};
    mutable std::mutex m_throughputMutex;
    std::condition_variable m_throughputArrived;
    std::deque<std::shared_ptr<RWTSPt>> m_throughput;

    std::mutex m_workerMutex; // starting and stopping the worker
    std::thread m_worker;
    std::atomic<bool> m_workerStop{false};
    std::unique_ptr<CDeviceLinkCalls> m_deviceLink;
    bool m_throughputRegistered = false;

    std::atomic<uint64_t> m_taken{0};
    std::atomic<uint64_t> m_analysed{0};
    std::atomic<uint64_t> m_throughputAnalysed{0};
    std::atomic<uint64_t> m_throughputCalls{0};

    CMessageTransfer m_transfer;
    // Last: it goes first, so no callback reaches a half-destroyed container.
    COmnitraceMessageLooper m_receiver;
};
