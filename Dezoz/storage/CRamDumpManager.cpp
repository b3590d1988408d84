/*
 * Turns handshake signals in the trace stream into the start of a capture. The receiver's callback
 * only queues messages; the manager's own thread takes them out and counts matches in Detect, and
 * the trigger posted there comes back through OnMsgReceived, which is where handlers are started
 * and stopped. The signal ids are shared between the lookup and the detecting thread as atomics,
 * while m_mutex guards the queue. Shutting down goes in the reverse direction: listening ends
 * first, then the thread, then the captures.
 */
#include "CRamDumpManager.h"

#include "CFileSaver.h"
#include "CRamDumpDeviceLink.h"
#include "CRamDumpHandler.h"
#include "core/CLog.h"
#include "core/CMessageLoop.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "platform/CSteadyClock.h"
#include "trace/command/CCommandChannels.h"
#include "trace/command/CInternalCommandManager.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <string>

namespace {
struct Triple {
    const char* core;
    const char* module;
    const char* name;
};
constexpr Triple kUsbSignals[] = {{"PLAT_AP", "PLA_INTERNAL_CMD", "mvDumpUsbHandshakeProc"},
                                  {"PLAT_AP", "INTERNAL_CMD", "mvDumpUsbHandshakeProc"},
                                  {"PLAT_AP", "EXCEP_PRINT", "mvDumpUsbHandshakeProc"}};
constexpr Triple kSerialSignals[] = {{"PLAT_AP", "EXCEP_PRINT", "mv_assert_start"},
                                     {"PLAT_AP", "PLA_INTERNAL_CMD", "mvDumpHandshakeProc"},
                                     {"PLAT_AP", "INTERNAL_CMD", "mvDumpHandshakeProc"},
                                     {"PLAT_AP", "EXCEP_PRINT", "mvDumpHandshakeProc"}};

// Tries the triples in table order, so an earlier one wins even when the database holds a later
// one too. The result is kNotFound when there is no bank or no match.
template <size_t N>
uint32_t FirstFound(const Triple (&triples)[N])
{
    const CBankWrapper* bank = CBankWrapper::Instance(0);
    for (const Triple& t : triples) {
        int report = 0;
        uint32_t id = 0;
        if (bank && bank->OmnitraceNameToID(t.core, t.module, t.name, report, id))
            return id;
    }
    return CRamDumpManager::kNotFound;
}
} // namespace

CRamDumpRoad CRamDumpRoad::Process()
{
    // The link is built once and outlives every road returned here, since roads and their copies
    // hold only a pointer to it.
    static CRamDumpDeviceLink link(CCommandChannels::Process());
    CRamDumpRoad road;
    road.link = &link;
    road.dispatcher = CMessageDispatcher::Instance();
    road.clock = &CSteadyClock::Instance();
    road.versionQuery = CInternalCommandManager::Instance();
    road.saver = &CFileSaver::Instance();
    road.folder = CAppPaths::DataSubDir("RamDump");
    // Asks the bank at each call, so the answer follows a database loaded after the road was
    // built.
    road.chip200 = [] {
        const CBankWrapper* bank = CBankWrapper::Instance(0);
        return bank && bank->CheckDataFormat() == CHIP_MV400;
    };
    return road;
}

CRamDumpManager& CRamDumpManager::Instance()
{
    static CRamDumpManager manager(CRamDumpRoad::Process());
    return manager;
}

CRamDumpManager::CRamDumpManager(const CRamDumpRoad& road) : CThread("RamDumpManager"), m_road(road)
{
    // The handlers exist before the registration below, because OnMsgReceived uses them and may be
    // called from then on.
    m_handlers[0] = std::make_shared<CRamDumpHandler>(0, m_road);
    m_handlers[1] = std::make_shared<CRamDumpHandler>(1, m_road);
    m_transfer.Listen(IMC_TRIGGER_ASSERT_OR_HARDFAULT);
    m_transfer.Listen(IMC_DATABASE_CHANGED);
    m_transfer.Listen(IMC_DEVICE_CHANGED);
    m_transfer.Register(this);
    if (m_road.versionQuery)
        m_road.versionQuery->SetRamDumpActivity(this);
    Create();
}

CRamDumpManager::~CRamDumpManager()
{
    try {
        // First: the version query must not ask a supervisor that is going away.
        if (m_road.versionQuery)
            m_road.versionQuery->SetRamDumpActivity(nullptr);
        // Listening ends before the captures are stopped; otherwise a trigger arriving in between
        // could start one again.
        m_transfer.Unregister();
        Stop();
        StopAndWait();
    } catch (...) {
        ZLOG_WARNING("Exception thrown from ~CRamDumpManager");
    }
}

void CRamDumpManager::Stop()
{
    {
        // The notify wakes a waiting Take. If it comes just before the wait begins, the 5 ms
        // time-out still brings the thread back to its check of m_stop.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_cond.notify_all();
    }
    // The detecting thread ends before the handlers do, so it cannot post another trigger while
    // they are being stopped.
    StopThread(true);
    for (int device = 0; device < 2; ++device)
        if (m_handlers[device]->IsRunning())
            m_handlers[device]->StopThread(true);
}

bool CRamDumpManager::IsDumping() const
{
    return m_handlers[0]->IsRunning() || m_handlers[1]->IsRunning();
}

void CRamDumpManager::StartListenThread() { Create(); }

CRamDumpHandler* CRamDumpManager::Handler(int device) const
{
    // The array has a third slot that the constructor leaves null, hence a test for 0 and 1 rather
    // than for the array's size.
    return device == 0 || device == 1 ? m_handlers[device].get() : nullptr;
}

void CRamDumpManager::SetHandshakeIds(uint32_t serial, uint32_t usb)
{
    // The USB id is stored first because Detect loads the serial id first: a thread that sees the
    // new serial id then sees the new USB id as well.
    m_usbId = usb;
    m_serialId = serial;
}

size_t CRamDumpManager::GetQueuedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void CRamDumpManager::SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    static_cast<CRamDumpManager*>(userData)->SyncMessage(std::move(message));
}

void CRamDumpManager::SyncMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    try {
        std::lock_guard lock(m_mutex);
        // With 5001 messages waiting, the new one is dropped and the older ones stay; the sender
        // is neither held up nor told.
        if (m_queue.size() < kQueueBound) {
            m_queue.push_back(std::move(message));
            m_cond.notify_all();
        }
    } catch (...) {
        ZLOG_WARNING("CRamDumpManager Sync Message error: %d", errno);
    }
}

std::shared_ptr<CZIRKMessage> CRamDumpManager::Take()
{
    std::unique_lock lock(m_mutex);
    // Waits without a predicate: a time-out or a wake-up for no reason ends in the second empty
    // check. The null then returned lets Process look at m_stop again.
    if (m_queue.empty())
        m_cond.wait_for(lock, std::chrono::milliseconds(5));
    if (m_queue.empty())
        return nullptr;
    auto message = std::move(m_queue.front());
    m_queue.pop_front();
    return message;
}

void CRamDumpManager::Detect(const CZIRKMessage& message, Window& window)
{
    if (message.IsEmpty() || message.GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE || message.GetDataLength() < 4)
        return;
    const uint32_t id = message.GetMsgId();
    const uint32_t serial = m_serialId.load();
    const uint32_t usb = m_usbId.load();
    // A serial id of 0 means that no lookup has happened yet. After a failed lookup it is
    // kNotFound instead, so the USB signal can still match by itself.
    if (serial == 0 || (id != serial && id != usb))
        return;
    // The latest match decides the kind of link; OnMsgReceived hands it to the handler when the
    // trigger arrives.
    m_usb = id == usb;
    const uint64_t now = m_road.clock->NowMs();
    // The window runs from its first match and does not slide. Matches at 1000, 3000 and 5500 ms
    // trigger, as 4500 ms have passed at the third. Were the third at 6000 ms, the full 5000 would
    // have passed: the window is cleared and that match counts as the first of a new one.
    if (window.firstMs != 0 && window.count != 0 && now - window.firstMs >= kWindowMs)
        window = {};
    if (window.count == 2 && now - window.firstMs < kWindowMs) {
        ZLOG_INFO("post message trigger assert, index %llu", static_cast<unsigned long long>(message.GetMessageNumber()));
        if (m_road.versionQuery)
            m_road.versionQuery->StopCmdThread();
        auto* trigger = new CMsgTriggerAssert(message.GetStoredDevice(), 0);
        trigger->Post(); // the hub takes its own reference
        trigger->DecRef();
        window = {};
        return;
    }
    if (window.count == 0)
        window.firstMs = now;
    ++window.count;
}

void CRamDumpManager::Process()
{
    COmnitraceMessageLooper receiver;
    receiver.SetName("RamDump-ListenFunc");
    receiver.SetCallback(&CRamDumpManager::SyncMessage, this);
    receiver.Register(true, *m_road.dispatcher);
    Window window;
    while (!m_stop.load()) {
        // The try sits inside the loop, so an exception costs one message and not the thread; that
        // message is not added to m_seen.
        try {
            if (auto message = Take()) {
                Detect(*message, window);
                m_seen.fetch_add(1);
            }
        } catch (const std::bad_alloc& e) {
            ZLOG_ERROR("MemExcept %s.", e.what());
        } catch (...) {
            ZLOG_ERROR("Except from Ramdump thread, error:%d", errno);
        }
    }
    // The receiver goes before the queue is emptied, since a queue cleared while messages still
    // come in would fill again.
    receiver.Unregister();
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void CRamDumpManager::LookUpSignals()
{
    // The old ids are dropped before the search, so signals of the former database no longer match
    // while the new one is searched.
    m_serialId = kNotFound;
    m_usbId = kNotFound;
    m_usb = false;
    const uint32_t usb = FirstFound(kUsbSignals);
    if (usb == kNotFound)
        ZLOG_WARNING("Can't find signal (PLAT_AP)__EXCEP_PRINT/PLA_/INTERNAL_CMD__mvDumpUsbHandshakeProc!");
    const uint32_t serial = FirstFound(kSerialSignals);
    if (serial == kNotFound)
        ZLOG_WARNING("Can't find signal (PLAT_AP)__EXCEP_PRINT__mv_assert_start/PLA_INTERNAL_CMD__mvDumpHandshakeProc!");
    SetHandshakeIds(serial, usb);
}

long CRamDumpManager::OnMsgReceived(CMessage* message)
{
    switch (message->GetMsgId()) {
    case IMC_DEVICE_CHANGED: {
        const auto* changed = static_cast<CMsgDeviceChanged*>(message);
        if (!Handler(changed->m_device))
            return -1;
        if (changed->m_status == 0 || changed->m_status == -1) {
            ZLOG_WARNING("stop device %d DumpHandshakeProc!", changed->m_device);
            if (m_handlers[changed->m_device]->IsRunning())
                m_handlers[changed->m_device]->StopThread(true);
        }
        return 0;
    }
    case IMC_DATABASE_CHANGED:
        if (Handler(static_cast<CMsgDatabaseChanged*>(message)->m_device))
            LookUpSignals();
        return 0;
    case IMC_TRIGGER_ASSERT_OR_HARDFAULT: {
        const int device = static_cast<CMsgTriggerAssert*>(message)->m_device;
        if (!Handler(device))
            return -1;
        // Both handlers use the same link, so the other device's run is stopped before this one
        // starts; 1 - device turns 0 into 1 and 1 into 0.
        m_handlers[1 - device]->StopThread(true);
        m_handlers[device]->StartIdleThread(m_usb.load());
        return 0;
    }
    default:
        return 0;
    }
}
