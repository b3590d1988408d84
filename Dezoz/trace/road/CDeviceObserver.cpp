#include "CDeviceObserver.h"

#include "CMessageBatch.h"
#include "CMessageDispatcher.h"
#include "DeviceLinkApi.h"
#include "core/CLog.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "platform/CAppPaths.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <exception>
#include <iterator>
#include <limits>

namespace {

void* LoadLibrary(const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        ZLOG_WARNING("device-link library not loaded: \"%s\" is not an absolute path", path.c_str());
        return nullptr;
    }
    // Kept mapped until the process ends: the library's own trace log is a singleton that lives
    // as long as its code, and a late call into unmapped code would be a crash.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* error = dlerror();
        ZLOG_WARNING("device-link library not loaded: %s", error ? error : path.c_str());
    }
    return handle;
}

} // namespace

CDeviceObserver* CDeviceObserver::Instance()
{
    static CDeviceObserver observer(DefaultLibraryPath(), *CMessageDispatcher::Instance());
    return &observer;
}

std::string CDeviceObserver::DefaultLibraryPath()
{
    const std::string dir = CAppPaths::ProgramDir();
    return dir.empty() ? std::string() : dir + "/libCommunications.so";
}

CDeviceObserver::CDeviceObserver(const std::string& libraryPath, CMessageDispatcher& dispatcher)
    : CThread("CDeviceObserver"), m_dispatcher(dispatcher)
{
    CLog::GetInstance();
    m_library = LoadLibrary(libraryPath);
    m_send = Bind<devicelink::SendCommandFn>("global_comm_SendCommand");
    auto registerFunc = Bind<devicelink::RegMessageFuncFn>("global_comm_RegMessageFunc");

    m_transfer.Listen(IMC_GET_COMMINF);
    m_transfer.Listen(IMC_DEVICE_CHANGED);
    m_transfer.Register(this);

    if (registerFunc)
        registerFunc(this, &CDeviceObserver::MessageFunc);
    Create();
}

CDeviceObserver::~CDeviceObserver()
{
    m_transfer.Unregister();
    if (m_library) {
        if (auto unregisterFunc = Bind<devicelink::UnregMessageFuncFn>("global_comm_UnregMessageFunc")) {
            unregisterFunc();
            dlclose(m_library);
        } else {
            // The library may still call us; its code must at least stay mapped.
            ZLOG_WARNING("device-link library has no global_comm_UnregMessageFunc: kept loaded");
        }
    }
    StopThread(true);
    StopAndWait();
    // What still waits goes with the queues.
}

void* CDeviceObserver::FindFunction(const char* name) const
{
    return m_library ? dlsym(m_library, name) : nullptr;
}

// ---- the road in ----

void CDeviceObserver::MessageFunc(void* user, int device, int protocol, unsigned char* data, int length,
                                  unsigned int deviceTimeStamp, unsigned char logSource)
{
    auto* self = static_cast<CDeviceObserver*>(user);
    if (!self)
        return;
    try {
        self->m_replyTap.OfferBytes({device, protocol, CZIRKMessage::SOURCE_DEVICE, data,
                                     data && length > 0 ? static_cast<uint32_t>(length) : 0});
        auto message =
            CZIRKMessage::Create(protocol, CZIRKMessage::SOURCE_DEVICE, device, data, length, deviceTimeStamp, logSource);
        self->m_replyTap.OfferBuilt(message);
        self->Append(device, std::move(message));
    } catch (...) {
        ZLOG_ERROR("Exception Message(Device%d, Protocol%d). ErrCode:%d ", device, protocol, errno);
    }
}

CDeviceObserver::Lane& CDeviceObserver::LaneOf(int device)
{
    return m_lanes[device >= 0 && static_cast<size_t>(device) < kDeviceLanes ? static_cast<size_t>(device)
                                                                             : kDeviceLanes];
}

void CDeviceObserver::Append(int device, std::shared_ptr<CZIRKMessage> message)
{
    // The thread takes a queue empty, so a queue that was not empty will be taken anyway.
    if (LaneOf(device).queue.Append(std::move(message)))
        RingBell();
}

void CDeviceObserver::RingBell()
{
    {
        std::lock_guard lock(m_bellMutex);
        m_bell = true;
    }
    m_bellCond.notify_one();
}

bool CDeviceObserver::WaitForBell()
{
    std::unique_lock lock(m_bellMutex);
    m_bellCond.wait(lock, [this] { return m_stop.load() || m_bell; });
    if (m_stop)
        return false;
    // Cleared before the queues are taken: a message appended from now on rings again.
    m_bell = false;
    return true;
}

bool CDeviceObserver::PauseUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(m_bellMutex);
    // The queues were not empty when the bell rang, so they do not ring while we wait.
    return !m_bellCond.wait_until(lock, until, [this] { return m_stop.load(); });
}

size_t CDeviceObserver::GetQueuedCount() const
{
    size_t count = m_staged.load();
    for (const Lane& lane : m_lanes)
        count += lane.queue.Size();
    return count;
}

uint64_t CDeviceObserver::Horizon()
{
    const uint64_t counter = CZIRKMessage::PeekCounter();
    std::lock_guard lock(m_stagingMutex);
    // A message taken in an earlier round had its number before that round, so it is below
    // every later reading, unless the counter went back to 0 meanwhile; then waiting for the
    // counter to pass it could take for ever.
    for (const Lane& lane : m_lanes)
        if (lane.head < lane.staged.size() && lane.staged[lane.head].ticket >= counter)
            return std::numeric_limits<uint64_t>::max();
    return counter;
}

void CDeviceObserver::TakeQueued()
{
    std::lock_guard lock(m_stagingMutex);
    for (Lane& lane : m_lanes) {
        const size_t before = lane.staged.size();
        lane.queue.TakeAll(lane.staged);
        m_staged += lane.staged.size() - before;
    }
}

std::shared_ptr<CMessageBatch> CDeviceObserver::NextBatch(uint64_t horizon)
{
    std::lock_guard lock(m_stagingMutex);
    std::shared_ptr<CMessageBatch> batch;
    for (;;) {
        Lane* next = nullptr;
        for (Lane& lane : m_lanes) {
            if (lane.head == lane.staged.size())
                continue;
            const uint64_t ticket = lane.staged[lane.head].ticket;
            if (ticket < horizon && (!next || ticket < next->staged[next->head].ticket))
                next = &lane;
        }
        if (!next)
            break;
        if (!batch)
            batch = std::make_shared<CMessageBatch>(m_staged.load());
        batch->Add(std::move(next->staged[next->head++].message));
        --m_staged;
        if (next->head == next->staged.size()) {
            next->staged.clear();
            next->head = 0;
        }
        if (batch->Full())
            break;
    }
    return batch;
}

void CDeviceObserver::Process()
{
    // A stop may have left messages queued without a bell: the first round looks anyway.
    bool look = true;
    auto lastRound = std::chrono::steady_clock::time_point{};
    while (!m_stop) {
        try {
            if (!look && m_staged.load() == 0 && !WaitForBell())
                continue;
            look = false;
            // While messages keep coming, they are handed on at most once per gathering time:
            // fewer, larger batches wake the dispatcher and every receiver less often.
            if (!PauseUntil(lastRound + kGatherTime))
                continue;
            lastRound = std::chrono::steady_clock::now();
            // Read before taking (see the class comment).
            const uint64_t horizon = Horizon();
            TakeQueued();
            while (!m_stop) {
                std::shared_ptr<CMessageBatch> batch = NextBatch(horizon);
                if (!batch)
                    break;
                m_dispatcher.HandleBatch(std::move(batch));
            }
        } catch (const std::exception& e) {
            ZLOG_ERROR("std error:%s", e.what());
        } catch (...) {
            ZLOG_ERROR("CDeviceObserver error:%d", errno);
        }
    }
}

void CDeviceObserver::StopThread(bool wait)
{
    m_stop = true;
    {
        std::lock_guard lock(m_bellMutex);
    }
    m_bellCond.notify_all();
    CThread::StopThread(wait);
}

void CDeviceObserver::DropQueued(int device)
{
    std::vector<std::shared_ptr<CZIRKMessage>> dropped; // freed outside the lock
    {
        std::lock_guard lock(m_stagingMutex);
        for (Lane& lane : m_lanes) {
            auto first = lane.staged.begin() + static_cast<std::ptrdiff_t>(lane.head);
            auto keep = std::stable_partition(first, lane.staged.end(), [device](const CDeviceQueue::Entry& e) {
                return !e.message || e.message->GetStoredDevice() != device;
            });
            for (auto it = keep; it != lane.staged.end(); ++it)
                dropped.push_back(std::move(it->message));
            m_staged -= static_cast<size_t>(lane.staged.end() - keep);
            lane.staged.erase(keep, lane.staged.end());
        }
    }
    for (Lane& lane : m_lanes)
        lane.queue.Drop(device);
}

void CDeviceObserver::Restart()
{
    StopThread(true);
    Create();
}

// ---- commands ----

ZIRK_ERROR CDeviceObserver::SendCommand(int device, int protocol, unsigned char* data, int length)
{
    int sent;
    if (protocol == CZIRKMessage::PROTOCOL_TEXT)
        sent = CZIRKMessage::PROTOCOL_TEXT;
    else if (protocol == CZIRKMessage::PROTOCOL_OMNITRACE)
        sent = CZIRKMessage::PROTOCOL_RAMDUMP; // how a raw link takes command bytes
    else {
        ZLOG_ERROR("command protocol error");
        return ZIRK_BAD_ARGUMENT;
    }
    if (length <= 0 || !data) {
        ZLOG_ERROR("command data length error");
        return ZIRK_BAD_ARGUMENT;
    }

    // The echo goes first: the device may answer before the send call returns, and its reply
    // must not reach the receivers ahead of the command it answers.
    bool echoed = true;
    try {
        m_dispatcher.HandleMessage(
            std::make_shared<CZIRKMessage>(sent, CZIRKMessage::SOURCE_COMMAND, device, data, length, 0, 1, 3));
    } catch (...) {
        ZLOG_ERROR("Exception HandleMessage");
        echoed = false;
    }
    const int result = m_send ? m_send(device, sent, data, length) : ZIRK_NO_LINK_FUNCTION;
    return echoed ? static_cast<ZIRK_ERROR>(result) : ZIRK_BAD_ARGUMENT;
}

// ---- settings and status ----

int CDeviceObserver::GetCommProfile(int device, CCommProfile& profile)
{
    auto getSettings = Bind<devicelink::GetCommSettingsFn>("global_comm_GetCommSettings");
    if (!getSettings)
        return false;
    const int result = getSettings(device, &profile);
    if (result != 0) {
        ZLOG_WARNING("GetCommProfile retrun errCode:0x%08x", static_cast<unsigned>(result));
        return false;
    }
    return true;
}

int CDeviceObserver::GetDevicePt(int device)
{
    CCommProfile profile;
    return GetCommProfile(device, profile) ? profile.protocolType : CCommProfile::PROTOCOL_RAW;
}

int CDeviceObserver::GetDeviceCS(int device)
{
    auto getStatus = Bind<devicelink::GetConnectionStatusFn>("global_comm_GetConnectionStatus");
    return getStatus ? getStatus(device) : -1;
}

int CDeviceObserver::RegDeviceStatusFunc(void* user, CommStatusFunc callback)
{
    auto registerFunc = Bind<devicelink::RegStatusFuncFn>("global_comm_RegStatusFunc");
    return registerFunc && registerFunc(user, callback) == 0;
}

int CDeviceObserver::OpenDevice(int device)
{
    auto enable = Bind<devicelink::EnableDevFn>("global_comm_EnableDev");
    const int result = enable ? enable(device) : -1;
    if (result != 0)
        ZLOG_WARNING("OpenDevice retrun errCode:0x%08x", static_cast<unsigned>(result));
    std::lock_guard lock(m_restartMutex);
    Restart();
    return result == 0;
}

int CDeviceObserver::CloseDevice(int device)
{
    auto disable = Bind<devicelink::DisableDevFn>("global_comm_DisableDev");
    const int result = disable ? disable(device) : -1;
    if (result != 0)
        ZLOG_WARNING("global_comm_DisableDev retrun errCode:0x%08x", static_cast<unsigned>(result));
    // With the thread stopped nothing of the closed device that waits here reaches the
    // dispatcher any more. The thread runs on afterwards: the other devices' messages, and
    // anything that still arrives, must not pile up until some device is opened again.
    std::lock_guard lock(m_restartMutex);
    StopThread(true);
    DropQueued(device);
    Create();
    return result == 0;
}

long CDeviceObserver::OnMsgReceived(CMessage* message)
{
    if (!message || message->GetMsgId() != IMC_GET_COMMINF)
        return 0;
    auto* request = dynamic_cast<CMsgGetCommInf*>(message);
    if (!request)
        return -1;
    const int status = GetDeviceCS(request->m_device);
    CCommProfile profile;
    if (!GetCommProfile(request->m_device, profile)) {
        request->m_result = -1;
        return -1;
    }
    request->m_result = 0;
    request->m_status = status;
    request->m_protocolType = profile.protocolType;
    request->m_commType = profile.commType;
    return 0;
}
