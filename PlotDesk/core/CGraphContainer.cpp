/*
 * Feeds the point and cell stores with analysis results, from live messages when online and from a
 * recorded log when offline. Start sets everything up and creates the thread last; Process then
 * runs ReceivingThread or LoadingThread. OnMsgReceived turns announcements into request counters
 * and wakes that thread, which serves them one by one. A second worker thread brings in throughput
 * samples, and both threads use the plugins under m_analysisMutex. Stop cuts off the sources
 * first, then ends the threads, and only then destroys the plugins.
 */
#include "CGraphContainer.h"

#include "CCellFIFO.h"
#include "CGraphLoader.h"
#include "CGraphFIFO.h"
#include "IGraphViewMessages.h"
#include "IProgressStatus.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CUtil.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "platform/CFileException.h"
#include "platform/CThreadName.h"
#include "platform/IClock.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceLinkCalls.h"
#include "trace/road/CMessageDispatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <strings.h>

namespace {

// The view ids of the process: 1 for the first view, then 2, ...
std::atomic<int> g_nextViewId{0};

// A 64-bit message number from two 32-bit words of the announcement (low first).
uint64_t Number(const int* words)
{
    // The low word is made unsigned before it is widened, or a negative int would set all the
    // upper bits. The words {5, 1} give 4294967301, and {-1, 0} give 4294967295.
    return static_cast<uint32_t>(words[0]) | static_cast<uint64_t>(static_cast<uint32_t>(words[1])) << 32;
}

std::string ProgressText(double percent)
{
    char text[32];
    std::snprintf(text, sizeof text, "Loading: %.1f%%", percent);
    return text;
}

} // namespace

CGraphContainer::CGraphContainer(PlotDeskServices services) : CThread("GraphContainer"), m_services(std::move(services))
{
}

CGraphContainer::~CGraphContainer()
{
    Stop();
    // Stop returns early on a container that is not started, so the thread is waited for here as
    // well, while the members it uses still exist.
    StopAndWait();
}

int CGraphContainer::Start()
{
    if (m_started)
        return 1;
    m_started = true;
    const std::string folder = CImcBulidIn().GetFmtLogPath();
    if (!folder.empty())
        CLog::GetInstance().Init(folder + "/Graph.log");
    m_online = m_services.config.GetBool("Common\\IsOnline", true);
    // Stop destroys the plugins, so a later Start loads them again. They are loaded into a local
    // first, and the analysis lock is held just for handing the pointer over.
    if (!m_plugins) {
        auto plugins = std::make_unique<CPluginManager>(m_services.config, m_services.notifier);
        plugins->LoadComponents(m_services.pluginFolder, m_services.plugins);
        std::lock_guard lock(m_analysisMutex);
        m_plugins = std::move(plugins);
    }
    for (uint32_t id : {IMC_DEVICE_CHANGED, IMC_DATABASE_CHANGED, IMC_LOADING_NEWLOG, IMC_NEWLOG_LOADED, IMC_START,
                        IMC_PAUSE, IMC_STOP, IMC_CLEAR, IMC_SHOW_MESSAGE})
        m_transfer.Listen(id);
    // Cleared before anyone can ask: a request that arrives before the thread runs is kept.
    m_reloads = 0;
    m_closeRequests = 0;
    m_openRequests = 0;
    m_transfer.Register(this);
    if (m_online) {
        m_services.points.SetMaxSize(kOnlineMaxPoints, kOnlineDeleteCount);
        m_receiver.SetName(kName);
        m_receiver.SetCallback(&CGraphContainer::LiveCallback, this);
        bool viewOpen;
        {
            // Views may register before Start. The answer is copied so that the views lock is not
            // held during the registration below.
            std::lock_guard lock(m_viewsMutex);
            viewOpen = !m_views.empty();
        }
        // Delivering only while a view is open.
        m_receiver.Register(viewOpen, m_services.dispatcher);
        if (m_services.observer) {
            m_deviceLink = std::make_unique<CDeviceLinkCalls>(*m_services.observer);
            m_throughputRegistered = m_deviceLink->RegThroughputFunc(this, &CGraphContainer::OnThroughput);
        }
    } else {
        m_services.points.SetMaxSize(kOfflineMaxPoints, kOfflineDeleteCount);
    }
    // Last, because Process relies on the mode, the plugins and the request counters set above.
    Create();
    return 1;
}

bool CGraphContainer::RegisterThroughput()
{
    if (!m_started || !m_online || !m_deviceLink)
        return false;
    const bool registered = m_deviceLink->RegThroughputFunc(this, &CGraphContainer::OnThroughput);
    // A failed repeat must not wipe out an earlier success: Stop unregisters the callback just
    // when this flag is set.
    m_throughputRegistered = m_throughputRegistered || registered;
    return registered;
}

// The order matters. The callbacks are unregistered while the members they use still exist, then
// the container's thread is ended, then the worker, since online it is Process that starts the
// worker. The plugins go after both threads, which call them, and the log is closed after the last
// line written here.
int CGraphContainer::Stop()
{
    if (!m_started)
        return 0;
    m_started = false;
    m_workerStop = true;
    // No throughput call may reach the container once it starts going.
    if (m_throughputRegistered)
        m_deviceLink->UnRegThroughputFunc(this, &CGraphContainer::OnThroughput);
    m_throughputRegistered = false;
    m_deviceLink.reset();
    m_transfer.Unregister();
    m_receiver.UnregisterBase();
    m_receiver.RemoveAll();
    CThread::StopThread(false);
    // The thread may be in a wait without a time limit, so it has to be woken to see that it is
    // stopping; otherwise StopAndWait below would not return.
    Wake();
    m_live.Wake();
    StopAndWait();
    {
        std::lock_guard lock(m_workerMutex);
        StopWorker();
    }
    {
        std::lock_guard lock(m_analysisMutex);
        ZLOG_INFO("Destroy PluginManager...");
        m_plugins.reset();
        ZLOG_INFO("PluginManager destroyed");
    }
    CLog::GetInstance().Close();
    return 0;
}

// Online, the throughput worker is started before ReceivingThread, which does not return until the
// end. An exception that gets as far as this is logged and ends the processing; neither loop is
// entered again.
void CGraphContainer::Process()
{
    try {
        if (m_online) {
            StartWorker([this] { ThroughputWorker(); }, "GraphThroughput");
            ReceivingThread();
        } else {
            LoadingThread();
        }
    } catch (const std::exception& e) {
        ZLOG_ERROR("Exception throw from Thread. (%s)", e.what());
    } catch (...) {
        ZLOG_ERROR("Exception throw from Thread.");
    }
}

// ---- requests ------------------------------------------------------------------------------

void CGraphContainer::Wake()
{
    // Taking the lock orders the change before the waiter's next look at its condition.
    { std::lock_guard lock(m_mutex); }
    m_wake.notify_all();
}

void CGraphContainer::Decrement(std::atomic<int>& requests)
{
    // fetch_sub returns the old count. From 2 it leaves 1; from 0 it would leave -1, which is put
    // back to 0 so that the next request is not swallowed.
    if (requests.fetch_sub(1) <= 0)
        requests = 0;
}

void CGraphContainer::RequestReload()
{
    // Under the container lock: the thread serves the flag and the count together.
    {
        std::lock_guard lock(m_mutex);
        // ReloadSignals consumes this flag. A count raised without it would just drop the layout
        // and log that no database is loaded.
        m_databaseLoaded = true;
        ++m_reloads;
    }
    m_wake.notify_all();
}

template <class Post>
void CGraphContainer::PostToViews(Post post)
{
    // Held while posting, so UnregisterView waits for a post in progress, and a view gets no more
    // posts from here once it has returned.
    std::lock_guard lock(m_viewsMutex);
    for (auto& [id, sink] : m_views)
        post(sink);
}

// Each case casts to the message type it expects and ignores a message that has the id but not the
// type. The slow work, opening logs and rebuilding tables, is left to the container's thread
// through the counters; just the closing of a log is waited for here.
long CGraphContainer::OnMsgReceived(CMessage* message)
{
    switch (message->GetMsgId()) {
    case IMC_DEVICE_CHANGED:
        if (auto* changed = dynamic_cast<CMsgDeviceChanged*>(message); changed && changed->m_protocolType == 1)
            ResetAnalysis();
        break;
    case IMC_LOADING_NEWLOG:
        OnLoadingNewLog();
        break;
    case IMC_NEWLOG_LOADED:
        if (auto* loaded = dynamic_cast<CMsgNewLogLoaded*>(message)) {
            // The old results, graphs and plugin state go before the new log is taken over. The
            // request is counted after TakeOverLog, so the thread that serves it finds the new
            // path and range.
            ClearGraphData();
            PostToViews(IGraphViewMessages::PostClearGraphs);
            ResetAnalysis();
            TakeOverLog(loaded->m_logFile, Number(loaded->m_range), Number(loaded->m_range + 2));
            ++m_openRequests;
            Wake();
        }
        break;
    case IMC_DATABASE_CHANGED:
        if (auto* changed = dynamic_cast<CMsgDatabaseChanged*>(message);
            changed && changed->m_versionBefore != changed->m_versionAfter) {
            ClearGraphData();
            PostToViews(IGraphViewMessages::PostClearGraphs);
            RequestReload();
            ZLOG_INFO("Received MsgDatabaseChanged(%d)", changed->m_device);
        }
        break;
    case IMC_SHOW_MESSAGE:
        // A message sent under the container's own name is skipped, whatever its case, so the
        // views do not react to what was sent from here.
        if (auto* show = dynamic_cast<CMsgShowMessage*>(message); show && strcasecmp(show->m_sender.c_str(), kName) != 0) {
            ZLOG_INFO("ShowMsg:%llu", static_cast<unsigned long long>(show->m_messageNumber));
            PostToViews([n = show->m_messageNumber](IWorkerEventSink* view) { IGraphViewMessages::PostShowMessage(view, n); });
        }
        break;
    case IMC_START:
        if (auto* start = dynamic_cast<CMsgStart*>(message); start && start->m_fromMainWindow) {
            PostToViews([s = start->m_playState](IWorkerEventSink* view) { IGraphViewMessages::PostStartDrawing(view, s); });
            if (m_online)
                m_receiver.StartReceiver();
        }
        break;
    case IMC_PAUSE:
        if (auto* pause = dynamic_cast<CMsgPause*>(message); pause && pause->m_fromMainWindow)
            PostToViews([s = pause->m_playState](IWorkerEventSink* view) { IGraphViewMessages::PostPauseDrawing(view, s); });
        break;
    case IMC_STOP:
        if (auto* stop = dynamic_cast<CMsgStop*>(message); stop && stop->m_fromMainWindow) {
            PostToViews([s = stop->m_playState](IWorkerEventSink* view) { IGraphViewMessages::PostStopDrawing(view, s); });
            if (m_online) {
                // Delivery stops before the stores are emptied; the other way round, arriving
                // messages could go on filling them.
                m_receiver.StopReceiver();
                m_receiver.RemoveAll();
                ClearGraphData();
            }
        }
        break;
    case IMC_CLEAR:
        if (auto* clear = dynamic_cast<CMsgClear*>(message); clear && clear->m_fromMainWindow)
            PostToViews(IGraphViewMessages::PostClearGraphs);
        break;
    default:
        break;
    }
    return 0;
}

void CGraphContainer::OnLoadingNewLog()
{
    {
        // The event is cleared before the request is counted. In the reverse order the thread
        // could close the log and signal in between, and the signal would be lost. A timeout is
        // just logged: the handler returns and the request stays counted.
        std::lock_guard lock(m_closedMutex);
        m_logClosed = false;
    }
    ++m_closeRequests;
    Wake();
    if (!WaitLogClosed(kLogClosedWaitMs))
        ZLOG_ERROR("WaitForLogClosed timeout");
}

void CGraphContainer::SetLogClosed()
{
    {
        std::lock_guard lock(m_closedMutex);
        m_logClosed = true;
    }
    m_closedCond.notify_all();
}

bool CGraphContainer::WaitLogClosed(uint32_t ms)
{
    IClock& clock = m_services.clock;
    std::unique_lock lock(m_closedMutex);
    // The deadline is fixed once, so an early wake-up does not extend the wait. With ms 5000 and
    // the clock at 1000 it is 6000, and a wake-up at 4000 waits for 2000 more. The flag is checked
    // before the time, so a signal seen at the deadline still counts.
    const uint64_t end = clock.NowMs() + ms;
    while (!m_logClosed) {
        const uint64_t now = clock.NowMs();
        if (now >= end)
            return false;
        clock.Wait(m_closedCond, lock, end - now);
    }
    m_logClosed = false; // an auto-reset event
    return true;
}

void CGraphContainer::ClearGraphData()
{
    m_services.points.RemoveAll();
    m_services.cells.Clear();
}

void CGraphContainer::ResetAnalysis()
{
    {
        std::lock_guard lock(m_analysisMutex);
        if (m_plugins)
            m_plugins->ResetPlugin();
    }
    // Posted after the analysis lock is released, so analysis is not held up by the views and the
    // two locks are not nested.
    PostToViews(IGraphViewMessages::PostPluginsReset);
}

// Path and numbers change under one lock, so OpenFile does not mix the values of two logs.
// StartWorker first ends the reader of the previous log. The new reader gets its own copy of the
// path, as it runs on after this call and the caller's message may be gone by then.
void CGraphContainer::TakeOverLog(const std::string& path, uint64_t first, uint64_t last)
{
    {
        std::lock_guard lock(m_logMutex);
        m_logPath = path;
        m_first = first;
        m_last = last;
    }
    StartWorker([this, path] { ThroughputFileReader(path); }, "GraphTdfReader");
}

// ---- views and status bars -----------------------------------------------------------------

int CGraphContainer::RegisterView(IWorkerEventSink& view)
{
    // Just the address is kept, so a view has to unregister before it is destroyed. The first view
    // starts the delivery, the counterpart of the last one stopping it in UnregisterView.
    std::lock_guard lock(m_viewsMutex);
    const int id = ++g_nextViewId;
    m_views[id] = &view;
    if (m_views.size() == 1)
        m_receiver.StartReceiver();
    return id;
}

void CGraphContainer::UnregisterView(int viewId)
{
    std::lock_guard lock(m_viewsMutex);
    m_views.erase(viewId);
    // With no view open the stores would grow without a reader, so online they are emptied and the
    // delivery is stopped. Offline they are kept, since the log is not read again for a new view.
    if (m_online && m_views.empty()) {
        m_receiver.StopReceiver();
        m_receiver.RemoveAll();
        ClearGraphData();
    }
}

void CGraphContainer::AddStatusBar(IProgressStatus& status)
{
    std::lock_guard lock(m_statusMutex);
    m_statusBars.insert(&status);
}

void CGraphContainer::RemoveStatusBar(IProgressStatus& status)
{
    std::lock_guard lock(m_statusMutex);
    m_statusBars.erase(&status);
}

void CGraphContainer::ShowProgress(const std::string& text)
{
    // The lock is held during the calls, so a status bar is not used after RemoveStatusBar has
    // returned.
    std::lock_guard lock(m_statusMutex);
    for (IProgressStatus* status : m_statusBars)
        status->ShowText(text);
}

// Callers get a copy of their own, which a rebuild does not touch. The result is null until the
// first build and from the start of a rebuild until it succeeds.
std::shared_ptr<ListLayout> CGraphContainer::GetListLayout() const
{
    std::lock_guard lock(m_layoutMutex);
    return m_layout ? std::make_shared<ListLayout>(*m_layout) : nullptr;
}

std::pair<uint64_t, uint64_t> CGraphContainer::ReadRange() const
{
    std::lock_guard lock(m_logMutex);
    return m_range;
}

// ---- live messages and throughput ----------------------------------------------------------

void CGraphContainer::LiveCallback(void* user, std::shared_ptr<CZIRKMessage> message)
{
    auto* self = static_cast<CGraphContainer*>(user);
    if (!self || !message)
        return;
    // Only a push into an empty queue can find the thread waiting for one.
    if (self->m_live.Push(std::move(message)) && self->m_live.Count() == 1)
        self->Wake();
}

void CGraphContainer::OnThroughput(void* user, CSystemTime* time, unsigned int throughput)
{
    auto* self = static_cast<CGraphContainer*>(user);
    if (!self)
        return;
    self->m_throughputCalls.fetch_add(1);
    // A call without a time is stamped with the local time of its arrival.
    self->PushThroughput(time ? *time : CSystemTime(GetLocalSystemTime()), throughput);
}

void CGraphContainer::PushThroughput(const CSystemTime& time, unsigned value)
{
    {
        std::lock_guard lock(m_throughputMutex);
        // When the queue is full the new sample is dropped and the waiting ones are kept, so a
        // slow analysis cannot make memory grow without bound.
        if (m_throughput.size() >= kMaxThroughput)
            return;
        m_throughput.push_back(std::make_shared<RWTSPt>(time, value, 0));
    }
    m_throughputArrived.notify_one();
}

size_t CGraphContainer::ThroughputCount() const
{
    std::lock_guard lock(m_throughputMutex);
    return m_throughput.size();
}

void CGraphContainer::ThroughputWorker()
{
    for (;;) {
        std::shared_ptr<RWTSPt> sample;
        {
            std::unique_lock lock(m_throughputMutex);
            // Stopping comes before the queue: samples still waiting when m_workerStop is set are
            // not analysed.
            m_throughputArrived.wait(lock, [this] { return m_workerStop.load() || !m_throughput.empty(); });
            if (m_workerStop)
                return;
            // The sample stays at the front while it is analysed, so ThroughputCount includes it
            // until it is done. The lock is released meanwhile, and PushThroughput can add at the
            // back without waiting for the plugins.
            sample = m_throughput.front();
        }
        HandleMessage(sample);
        std::lock_guard lock(m_throughputMutex);
        if (!m_throughput.empty())
            m_throughput.pop_front();
    }
}

// There is one worker at a time, and starting another waits for the current one to end. A body
// therefore has to watch m_workerStop, or this call would block until the body is finished.
void CGraphContainer::StartWorker(std::function<void()> body, const char* name)
{
    std::lock_guard lock(m_workerMutex);
    StopWorker();
    // Cleared after the old worker is joined; any earlier, that worker could miss the stop and the
    // join would hang.
    m_workerStop = false;
    m_worker = std::thread([body = std::move(body), name] {
        CThreadName::SetCurrent(name);
        body();
    });
}

// The caller holds m_workerMutex. The empty lock below keeps the notification from falling between
// the worker's look at the flag and its sleep, where it would be lost.
void CGraphContainer::StopWorker()
{
    m_workerStop = true;
    { std::lock_guard lock(m_throughputMutex); }
    m_throughputArrived.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

// ---- analysis ------------------------------------------------------------------------------

void CGraphContainer::HandleMessage(const std::shared_ptr<CZIRKMessage>& message)
{
    std::lock_guard lock(m_analysisMutex);
    Analyse(message);
}

// The caller holds m_analysisMutex, which guards the tables, the plugins and the lists of new
// results. A message whose id the tables lack is skipped without a log entry.
void CGraphContainer::Analyse(const std::shared_ptr<CZIRKMessage>& message)
{
    if (!CGraphLoader::IsLiveTrace(*message) || !m_signals || message->GetProtocol() != 1 || !m_plugins)
        return;
    int dataLen = 0;
    try {
        int signalId = 0;
        if (!m_signals->Lookup(message->GetMsgId(), signalId))
            return;
        dataLen = message->GetDataLen();
        DropNew();
        AnalizeInput input{};
        input.msgIndex = message->GetMessageNumber();
        // Divided as a double so that the fraction is kept: 1500 becomes 1.5. The throughput
        // overload does the same, so both kinds of result share one time scale.
        input.time = static_cast<double>(CUtil::SystemTimeToInt64(message->GetPCTimeStamp())) / 1000.0;
        input.targetTs = message->GetTargetTs();
        input.signalId = static_cast<uint32_t>(signalId);
        input.dataLen = dataLen;
        input.data = message->GetData(0);
        m_plugins->AnalizeMessage(ANALIZE_TRACE_MESSAGE, input, m_newPoints, m_newCells);
        // Counted after the plugins have returned; a message that made them throw is not included.
        m_analysed.fetch_add(1);
        Store(message->GetStoredDevice());
    } catch (const std::bad_alloc& e) {
        ZLOG_WARNING("MemException, MessageIndex:%llu, DataLen:%d, Err:%.256s",
                     static_cast<unsigned long long>(message->GetMessageNumber()), dataLen, e.what());
        // Running out of memory is passed on to the caller. Other exceptions end here, so one bad
        // message does not stop those after it.
        throw;
    } catch (const CFileException& e) {
        ZLOG_WARNING("FileException, MessageIndex:%llu, DataLen:%d, err:%s",
                     static_cast<unsigned long long>(message->GetMessageNumber()), dataLen, e.what());
    } catch (...) {
        ZLOG_WARNING("Exception, MessageIndex:%llu, DataLen:%d",
                     static_cast<unsigned long long>(message->GetMessageNumber()), dataLen);
    }
}

void CGraphContainer::HandleMessage(const std::shared_ptr<RWTSPt>& sample)
{
    std::lock_guard lock(m_analysisMutex);
    if (!m_plugins)
        return;
    try {
        DropNew();
        AnalizeInput input{};
        input.time = static_cast<double>(CUtil::SystemTimeToInt64(*sample)) / 1000.0;
        input.throughput = sample->m_value;
        m_plugins->AnalizeMessage(ANALIZE_THROUGHPUT, input, m_newPoints, m_newCells);
        m_throughputAnalysed.fetch_add(1);
        // A sample names no device, so its results are stored under device 0. Unlike a message it
        // needs no signal tables either, and is analysed even before a database is loaded.
        Store(0);
    } catch (...) {
        ZLOG_WARNING("Error in RWTPT message, error code: %d, time: %04d%02d%02d_%02d%02d%02d%03d", errno,
                     sample->wYear, sample->wMonth, sample->wDay, sample->wHour, sample->wMinute, sample->wSecond,
                     sample->wMilliseconds);
    }
}

void CGraphContainer::DropNew()
{
    // Left by a message whose analysis failed half way: none of its points count.
    m_newPoints.clear();
    m_newCells.clear();
}

void CGraphContainer::Store(int device)
{
    // The device is set before the hand-over, because readers can reach the points and cells as
    // soon as they are in the stores.
    for (auto& point : m_newPoints)
        point->m_device = device;
    for (auto& cell : m_newCells)
        cell->m_device = device;
    if (!m_newPoints.empty())
        m_services.points.AddTail(m_newPoints);
    if (!m_newCells.empty())
        m_services.cells.Append(m_newCells);
}

// Gives 0 just when the tables cannot be loaded, and both thread loops end on that. With no
// database announced it gives 1 and leaves the old tables in use, though the layout is already
// gone. The build itself runs without the analysis lock, which is taken just for the swap.
int CGraphContainer::ReloadSignals()
{
    {
        std::lock_guard lock(m_layoutMutex);
        m_layout.reset();
    }
    // Taken before the build: a change announced during it asks for another one.
    if (!m_databaseLoaded.exchange(false)) {
        ZLOG_INFO("DB not load, reload signal failed!");
        return 1;
    }
    auto signals = std::make_shared<plotdesk::SignalAnalizer>();
    if (!signals->LoadTables(m_services.database))
        return 0;
    auto layout = signals->BuildListLayout();
    {
        std::lock_guard lock(m_analysisMutex);
        m_signals = std::move(signals);
    }
    std::lock_guard lock(m_layoutMutex);
    m_layout = std::move(layout);
    return 1;
}

bool CGraphContainer::AnyDatabaseLoaded()
{
    bool loaded = false;
    // The call stands left of the || so that each of the three devices is asked, even after one
    // has said yes.
    for (int device = 0; device < 3; ++device)
        loaded = CImcBulidIn().IsDatabaseLoaded(device) || loaded;
    return loaded;
}

// ---- online --------------------------------------------------------------------------------

int CGraphContainer::ReceivingThread()
{
    // A database loaded before the container listened is not announced again, so the thread
    // requests the build itself. This has to come before the lock below, because RequestReload
    // takes m_mutex too.
    if (AnyDatabaseLoaded()) {
        RequestReload();
        ZLOG_INFO("Query MsgDatabaseChanged");
    }
    std::unique_lock lock(m_mutex);
    while (!IsStopping()) {
        m_wake.wait(lock, [this] { return IsStopping() || m_reloads > 0 || m_live.Count() > 0; });
        // Reloads go before live messages, so messages still queued are looked up in the new
        // tables.
        if (m_reloads > 0) {
            // One rebuild serves every request made before it: the tables are read anew.
            m_reloads = 0;
            if (!ReloadSignals())
                return 0;
            ZLOG_INFO("Processed ReloadSignals Event.");
        } else if (!IsStopping()) {
            // The wait above has already seen a message in the queue, so no time is allowed for
            // another to arrive.
            auto message = m_live.TakeOne(std::chrono::milliseconds(0), m_stop);
            if (message && CGraphLoader::IsLiveTrace(*message)) {
                m_taken.fetch_add(1);
                try {
                    HandleMessage(message);
                } catch (...) {
                    ZLOG_WARNING("HandleMessage Exception");
                }
            }
        }
    }
    return 0;
}

// ---- offline -------------------------------------------------------------------------------

void CGraphContainer::AskLoadedLog()
{
    auto* request = new CMsgGetLoadedLogInf;
    // Covers a log that was loaded before this thread started and whose announcement was therefore
    // missed. It is taken over in the same way as in OnMsgReceived.
    if (CImcBulidIn().GetLoadedInfo(*request, kName)) {
        TakeOverLog(request->m_logFile, Number(request->m_range), Number(request->m_range + 2));
        ++m_openRequests;
        Wake();
        // A device whose protocol is 1 had its database loaded with the log.
        const size_t count = std::min(request->m_devices.size(), request->m_protocols.size());
        for (size_t i = 0; i < count; ++i)
            if (request->m_protocols[i] == 1)
                RequestReload();
    } else if (AnyDatabaseLoaded()) {
        RequestReload();
        ZLOG_INFO("Query MsgDatabaseChanged");
    }
    request->DecRef();
}

// Each round serves one thing, in a fixed order. A close comes first, since OnLoadingNewLog is
// waiting for it; a reload comes before an open, so that a new loader starts with the current
// tables; a batch is analysed when nothing is requested. The timed wait may end with nothing to
// do, and then the round falls through all branches.
int CGraphContainer::LoadingThread()
{
    AskLoadedLog();
    // The open log's loading, null between logs.
    std::unique_ptr<CGraphLoader> loader;
    uint64_t start = COmnitraceFile::kFirstRecord, end = COmnitraceFile::kFirstRecord;
    uint32_t lastProgress = 0;
    std::unique_lock lock(m_mutex);
    while (!IsStopping()) {
        const auto ready = [&] {
            return IsStopping() || m_closeRequests > 0 || m_reloads > 0 || m_openRequests > 0 ||
                   (loader && loader->HasRead());
        };
        // While a log loads its readers wake this thread only with the last batch.
        if (loader)
            m_wake.wait_for(lock, CHandOver<int>::kRecheck, ready);
        else
            m_wake.wait(lock, ready);
        if (IsStopping())
            break;
        if (m_closeRequests > 0) {
            Decrement(m_closeRequests);
            // The loader's reader takes the container lock to wake this thread.
            lock.unlock();
            // The loader goes before the signal, since the waiting side takes the signal to mean
            // that the log is no longer in use.
            loader.reset();
            SetLogClosed();
            lock.lock();
        } else if (m_reloads > 0) {
            m_reloads = 0;
            if (!ReloadSignals())
                break;
            if (loader)
                loader->SetTable(m_signals);
        } else if (m_openRequests > 0) {
            Decrement(m_openRequests);
            lock.unlock();
            loader.reset();
            // Null when there are no plugins or the file cannot be opened; the thread then waits
            // for the next request without a time limit.
            loader = OpenLog(start, end);
            lastProgress = 0;
            lock.lock();
        } else if (auto batch = loader ? loader->TakeRead() : nullptr) {
            // The requests of the IMC thread are not held up while a batch is analysed.
            lock.unlock();
            const bool last = batch->last;
            const uint64_t position = batch->end;
            AnalyseBatch(*loader, std::move(batch));
            // 100.0 once every point and cell of the log is in the FIFOs.
            if (last)
                loader->WaitStored();
            // Held at 999 until the last batch, so 100.0% does not show while results are still on
            // their way. A value of 253 is shown as 25.3%, and one that has not risen is not shown
            // again.
            const uint32_t perMille = last ? 1000 : std::min<uint32_t>(ProgressPerMille(position, start, end), 999);
            if (perMille > lastProgress || last) {
                lastProgress = perMille;
                ShowProgress(ProgressText(static_cast<float>(perMille) / 10.0f));
            }
            // Joining the stages and giving back their memory is not part of the loading.
            if (last)
                loader.reset();
            lock.lock();
        }
    }
    // Released first for the same reason as at a close: the loader's reader may need this lock
    // before it can be joined.
    lock.unlock();
    loader.reset();
    return 0;
}

std::unique_ptr<CGraphLoader> CGraphContainer::OpenLog(uint64_t& start, uint64_t& end)
{
    if (!m_plugins)
        return nullptr;
    auto loader = std::make_unique<CGraphLoader>(*m_plugins, m_services.points, m_services.cells, [this] { Wake(); });
    std::string path;
    if (!OpenFile(loader->File(), path, start, end))
        return nullptr;
    // The tables are set before Start, so the first records read are already looked up in them.
    // The start position needs no passing on, because OpenFile has moved the file there.
    loader->SetTable(m_signals);
    loader->Start(path, end);
    return loader;
}

void CGraphContainer::AnalyseBatch(CGraphLoader& loader, std::unique_ptr<CGraphLoader::LogBatch> batch)
{
    // Taken at the first selected record and then kept from record to record, which saves locking
    // for each one. It is given up whenever room has to be made.
    std::unique_lock analysis(m_analysisMutex, std::defer_lock);
    m_taken.fetch_add(batch->taken);
    // Counted once a batch: the count is shared with the readers of the figures.
    uint64_t analysed = 0;
    const auto count = [&] { m_analysed.fetch_add(analysed, std::memory_order_relaxed); };
    // Read ahead before the tables were built again: the new ones decide.
    if (batch->table != m_signals)
        batch->LookUp(m_signals);
    for (const CGraphLoader::Record& record : batch->records) {
        if (!record.selected)
            continue;
        if (loader.NeedsRoom()) {
            // Without the analysis lock: a result reader may be waited for.
            if (analysis.owns_lock())
                analysis.unlock();
            // On failure the rest of the batch is dropped, and just the records analysed so far
            // are counted.
            if (!loader.MakeRoom())
                return count();
        }
        if (!analysis.owns_lock())
            analysis.lock();
        // Checked again after each locking, since Stop may have destroyed the plugins while the
        // lock was free.
        if (!m_plugins)
            break;
        CGraphLoader::ResultBatch& results = loader.Filling();
        m_plugins->CallPlugins(ANALIZE_TRACE_MESSAGE, record.input, results.blocks);
        // One entry per message goes in beside the plugins' results, carrying the number, device
        // and length that belong to them.
        results.messages.push_back({record.input.msgIndex, record.device, record.input.dataLen});
        ++analysed;
    }
    if (analysis.owns_lock())
        analysis.unlock();
    count();
    const bool last = batch->last;
    loader.GiveBack(std::move(batch));
    // Comes after all records of the log, and before LoadingThread waits in WaitStored for the
    // results to be stored.
    if (last)
        loader.HandLast();
}

// Gives 0 just when the log itself cannot be opened. A missing index or a number it lacks widens
// the range to the first record or the header position instead, so the log is still read.
int CGraphContainer::OpenFile(COmnitraceFile& file, std::string& path, uint64_t& start, uint64_t& end)
{
    if (file.IsOpen())
        file.Close();
    uint64_t first, last;
    {
        std::lock_guard lock(m_logMutex);
        path = m_logPath;
        first = m_first;
        last = m_last;
    }
    // Read-only: a damaged log is read as far as its records go and never changed.
    if (!file.Open(path, 0, 0, 1)) {
        ZLOG_ERROR("Open Log File failed: %s (%s)", path.c_str(), file.GetLastErrorText().c_str());
        return 0;
    }
    if (file.IsRecoveredInMemory())
        ZLOG_WARNING("%s is damaged or still written: only its complete records are read", path.c_str());
    const uint64_t header = file.GetHeaderPosition();
    start = COmnitraceFile::kFirstRecord;
    end = header;
    if (first != kNoNumber && last != kNoNumber) {
        CLogExtFile index(kName);
        if (index.Open(path, 0, 1)) {
            start = index.GetOffset(first);
            end = index.GetOffset(last);
            index.Close();
        } else {
            ZLOG_WARNING("Open lif failed:%s (%s)", path.c_str(), index.GetError().c_str());
        }
        if (start == CLogExtFile::kNotFound)
            start = COmnitraceFile::kFirstRecord;
        // One past the last record's offset, so that its start lies inside the range: an offset of
        // 800 gives 801. Without an index, end is still the header position here, and the min
        // below trims the added 1 again.
        end = end == CLogExtFile::kNotFound ? header : end + 1;
    }
    end = std::min(end, header);
    start = std::max<uint64_t>(start, COmnitraceFile::kFirstRecord);
    {
        std::lock_guard lock(m_logMutex);
        m_range = {start, end};
    }
    file.Seek(static_cast<int64_t>(start), CFile::begin);
    return 1;
}

uint32_t CGraphContainer::ProgressPerMille(uint64_t position, uint64_t start, uint64_t end)
{
    // An empty range counts as no progress and avoids a division by zero. The subtraction below is
    // unsigned, so position must not be below start. From 100 to 1100, position 350 gives 250.
    if (end <= start)
        return 0;
    return static_cast<uint32_t>(static_cast<double>(position - start) * 1000.0 / static_cast<double>(end - start));
}

// Runs on the worker thread beside the loading of the log, so samples and records take turns at
// the analysis lock. A log without a readable sample file is still loaded, just without
// throughput.
void CGraphContainer::ThroughputFileReader(const std::string& path)
{
    CThroughputFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        ZLOG_WARNING("no throughput samples for %s: %s", path.c_str(), file.GetLastErrorText().c_str());
        return;
    }
    try {
        const uint64_t length = file.GetLength();
        uint64_t position = file.GetPosition();
        if ((length - position) % RWTSPt::kSize != 0)
            ZLOG_WARNING("%s ends inside a sample: the samples before it are read", path.c_str());
        // The stop flag is looked at before each sample, so StopWorker waits for one sample at
        // most and not for the whole file. Just complete samples are read: two and a half give
        // two.
        while (!m_workerStop && position + RWTSPt::kSize <= length) {
            auto sample = std::make_shared<RWTSPt>();
            file.ReadPT(*sample);
            HandleMessage(sample);
            position += RWTSPt::kSize;
        }
    } catch (const std::exception& e) {
        ZLOG_WARNING("%s: %s", path.c_str(), e.what());
    }
    file.Close();
}
