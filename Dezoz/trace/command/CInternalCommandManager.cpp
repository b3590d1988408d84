/*
 * Runs the version queries of two devices from two inputs: trace messages and IMC messages. The
 * looper's callback queues trace messages, and the manager's thread takes them out one by one,
 * starting a query on a ready message and ending the queries on a version message. OnMsgReceived
 * starts and stops the same queries on connection changes and requests, so the ids and flags both
 * sides touch are atomic and starts are serialised by a mutex. Until Reload has found the ids, no
 * trace message is recognised.
 */
#include "CInternalCommandManager.h"

#include "CCommandChannel.h"
#include "CCommandChannels.h"
#include "CInternalCommand.h"
#include "IRamDumpActivity.h"
#include "core/CLog.h"
#include "core/CUtil.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "platform/CSteadyClock.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// (core, module, name) of the two messages, tried in this order.
constexpr const char* kReadyNames[][3] = {
    {"PLAT_AP", "PLA_INTERNAL_CMD", "MV_READY"},
    {"PLAT_AP", "INTERNAL_CMD", "MV_READY"},
};
constexpr const char* kVersionNames[][3] = {
    {"PLAT", "PLA_STRING", "get_log_version"},
    {"PLAT", "PLA_INTERNAL_CMD", "get_log_version"},
    {"PLAT_AP", "PLA_INTERNAL_CMD", "get_log_version"},
    {"PLAT_AP", "INTERNAL_CMD", "get_log_version"},
};

// The most bytes of a version message that are read.
constexpr size_t kVersionTextBytes = 32;

// Guards the index into m_commands, which has two entries although there are three command
// channels.
bool IsQueryDevice(int device)
{
    return device == 0 || device == 1;
}

} // namespace

CInternalCommandManager* CInternalCommandManager::Instance()
{
    static CInternalCommandManager manager(CCommandChannels::Process(), *CBankWrapper::Instance(0),
                                           CSteadyClock::Instance());
    return &manager;
}

CInternalCommandManager::CInternalCommandManager(CCommandChannels& channels, CBankWrapper& bank, IClock& clock)
    : CThread("CInternalCommandManager"), m_channels(channels), m_bank(bank)
{
    for (int device = 0; device < 2; ++device) {
        auto command = std::make_unique<CInternalCommand>(channels, clock, [this] { return IsDumping(); });
        command->SetDeviceID(device);
        m_commands[static_cast<size_t>(device)] = std::move(command);
    }
    for (uint32_t id : {IMC_DEVICE_CHANGED, IMC_GET_UEDBVERSION, IMC_STOP_GET_VERSION, IMC_REFRESH_DBVERSION,
                        IMC_DATABASE_CHANGED, IMC_UEVERSION})
        m_transfer.Listen(id);
    // The ids to listen for are set first and the commands already exist, because OnMsgReceived
    // may use them once this object is registered.
    m_transfer.Register(this);
    StartListenThread();
}

CInternalCommandManager::~CInternalCommandManager()
{
    // The thread must be gone before the commands are reset below, since handling a message
    // dereferences them.
    StopThread(true);
    StopAndWait();
    m_transfer.Unregister();
    for (auto& command : m_commands)
        command.reset();
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
}

bool CInternalCommandManager::IsDumping() const
{
    const IRamDumpActivity* activity = m_dumpActivity.load();
    return activity && activity->IsDumping();
}

int CInternalCommandManager::GetAliveDevice() const
{
    int alive = 0;
    // Each comparison adds 0 or 1, and only state 1 counts as connected: states 1 and 0 give 1.
    for (int device = 0; device < 2; ++device)
        alive += m_channels.Observer().GetDeviceCS(device) == 1;
    return alive;
}

void CInternalCommandManager::StopCmdThread()
{
    for (auto& command : m_commands)
        command->StopGetVersionThread();
    ZLOG_NOTICE("Stop all getver thread.");
    std::this_thread::yield();
}

void CInternalCommandManager::StartSendCmdThread(int device)
{
    if (!IsQueryDevice(device))
        return;
    // Starts can come from the stream thread and from IMC handling. The lock keeps two of them
    // from both finding the same query idle and creating its thread twice.
    std::lock_guard lock(m_startMutex);
    // This covers both devices, but the command ignores the argument and checks only its own
    // thread, so a query on device 0 does not hold back one on device 1.
    const bool anyRunning = m_commands[0]->IsRunning() || m_commands[1]->IsRunning();
    m_commands[static_cast<size_t>(device)]->StartGetVersionThread(anyRunning);
}

void CInternalCommandManager::StartListenThread()
{
    StopThread(true);
    Create();
}

bool CInternalCommandManager::LookUp(const char* const (*candidates)[3], size_t count, uint32_t& id) const
{
    for (size_t i = 0; i < count; ++i) {
        int report = 0;
        uint32_t found = 0;
        // The id goes out only on a hit, so the caller's variable is untouched when no candidate
        // is known.
        if (m_bank.OmnitraceNameToID(candidates[i][0], candidates[i][1], candidates[i][2], report, found)) {
            id = found;
            return true;
        }
    }
    return false;
}

void CInternalCommandManager::Reload()
{
    // The ready id is cleared first, so a database without that message switches its detection off
    // instead of matching an outdated id.
    m_readyId = kUnknownId;
    uint32_t id = kUnknownId;
    if (LookUp(kReadyNames, std::size(kReadyNames), id))
        m_readyId = id;
    // A database without the version message keeps the id known before.
    if (LookUp(kVersionNames, std::size(kVersionNames), id))
        m_versionId = id;
}

// ---- the stream ----

void CInternalCommandManager::SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    if (userData)
        static_cast<CInternalCommandManager*>(userData)->SyncMessage(std::move(message));
}

void CInternalCommandManager::SyncMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    {
        std::lock_guard lock(m_queueMutex);
        // The size is tested before the push, so the queue can grow to 5001 messages before new
        // ones are dropped.
        if (m_queue.size() > kQueueBound)
            return; // full: the newest goes
        m_queue.push_back(std::move(message));
    }
    m_queueCond.notify_one();
}

void CInternalCommandManager::StopThread(bool wait)
{
    m_stop = true;
    {
        // The empty locked block closes a gap: without it, the flag could be set after the waiting
        // thread tested its condition but before it slept, and the notification would be lost.
        std::lock_guard lock(m_queueMutex);
    }
    m_queueCond.notify_all();
    CThread::StopThread(wait);
}

void CInternalCommandManager::Process()
{
    COmnitraceMessageLooper looper;
    looper.SetName("ListenFunc");
    looper.SetCallback(&CInternalCommandManager::SyncMessage, this);
    looper.Register(true, m_channels.Dispatcher());
    m_listening = true;

    while (!m_stop) {
        std::shared_ptr<CZIRKMessage> message;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueCond.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
            // An empty queue here means the wait ended because of a stop, and the loop condition
            // then ends the thread.
            if (m_queue.empty())
                continue;
            message = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The lock is already released, so the callback can go on queuing while this message is
        // handled. An exception costs only this message, not the thread.
        try {
            Handle(*message);
        } catch (...) {
            ZLOG_ERROR("Except error:%d", errno);
        }
    }
    m_listening = false;
    // The callback holds a pointer to this manager, so reception ends before the thread does.
    looper.Unregister();
}

void CInternalCommandManager::Handle(const CZIRKMessage& message)
{
    if (message.GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE || !IsQueryDevice(message.GetDevice()))
        return;
    const uint32_t id = message.GetMsgId();
    const uint32_t readyId = m_readyId.load();
    // The extra test keeps a message whose id happens to be 0xFFFFFFFF from matching while the id
    // is unknown.
    if (readyId != kUnknownId && id == readyId) {
        ZLOG_INFO("Recv MV_READY, index:%llu!", static_cast<unsigned long long>(message.GetMessageNumber()));
        std::this_thread::yield();
        StartSendCmdThread(message.GetDevice());
        return;
    }
    const uint32_t versionId = m_versionId.load();
    if (versionId != kUnknownId && id == versionId && message.GetDataLen() >= kMinVersionData)
        OnVersion(message);
}

void CInternalCommandManager::OnVersion(const CZIRKMessage& message)
{
    const uint32_t version = ReadVersion(message.GetData(0), message.GetDataLen());
    // Zero stands for no readable version, so nothing is announced and the queries go on.
    if (version == 0)
        return;
    StopCmdThread();
    ZLOG_NOTICE("Received VERSION_ID(0x%08x)", version);
    auto* announce = new CMsgUEVersion;
    announce->m_device = message.GetDevice();
    announce->m_version = version;
    announce->Post();
    announce->DecRef();
}

uint32_t CInternalCommandManager::ReadVersion(const uint8_t* data, size_t length)
{
    if (!data)
        return 0;
    // The extra zeroed byte ends the text even when all 32 bytes are filled, so the scans below
    // stop inside the buffer.
    char text[kVersionTextBytes + 1] = {};
    std::memcpy(text, data, std::min(length, kVersionTextBytes));

    // As an unsigned 32-bit strtoul in base 16 reads it.
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // The prefix is skipped only when a hex digit follows. In "0x1A" reading starts at the 1 and
    // gives 1 * 16 + 10 = 26; in "0xZ" it starts at the 0 and gives 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && CUtil::HexDigitValue(p[2]) >= 0)
        p += 2;
    uint64_t value = 0;
    for (int digit; (digit = CUtil::HexDigitValue(*p)) >= 0; ++p) {
        value = value * 16 + static_cast<uint64_t>(digit);
        // The value is at most 0xFFFFFFFF before each step, so the 64-bit product cannot overflow.
        // "100000000" reaches 0x100000000 at its ninth digit and is capped, whatever the sign.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    const auto magnitude = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps, so "-1" gives 0xFFFFFFFF and "-10" gives 0xFFFFFFF0.
    return negative ? 0u - magnitude : magnitude;
}

// ---- IMC ----

long CInternalCommandManager::OnMsgReceived(CMessage* message)
{
    if (!message)
        return 0;
    switch (message->GetMsgId()) {
    case IMC_DEVICE_CHANGED: {
        auto* changed = dynamic_cast<CMsgDeviceChanged*>(message);
        if (!changed || !IsQueryDevice(changed->m_device))
            return -1;
        // A device that connects after a version was announced is not asked again.
        if (changed->m_status == 1 && !m_versionKnown)
            StartSendCmdThread(changed->m_device);
        // Only when neither device is connected is the version forgotten, so that the next
        // connection starts a query.
        if (GetAliveDevice() == 0)
            m_versionKnown = false;
        return 0;
    }
    case IMC_DATABASE_CHANGED: {
        auto* changed = dynamic_cast<CMsgDatabaseChanged*>(message);
        if (changed && IsQueryDevice(changed->m_device))
            Reload();
        return 0;
    }
    case IMC_UEVERSION:
        m_versionKnown = true;
        return 0;
    case IMC_GET_UEDBVERSION: {
        auto* request = dynamic_cast<CMsgGetUEDBVersion*>(message);
        if (!request || !IsQueryDevice(request->m_device))
            return -1;
        // The reply is written into the request itself. It is the version message's id, or
        // kUnknownId before a successful lookup, not the version read from a device.
        request->m_version = m_versionId.load();
        return 0;
    }
    case IMC_STOP_GET_VERSION: {
        auto* request = dynamic_cast<CMsgStopGetVersion*>(message);
        if (!request || !IsQueryDevice(request->m_device))
            return -1;
        ZLOG_WARNING("Recv message, stop get ver thread!");
        if (GetAliveDevice() > 0)
            for (auto& command : m_commands)
                command->StopGetVersionThread();
        return 0;
    }
    case IMC_REFRESH_DBVERSION: {
        auto* request = dynamic_cast<CMsgRefreshDBVersion*>(message);
        if (!request || !IsQueryDevice(request->m_device))
            return -1;
        if (GetAliveDevice() > 0) {
            // Both devices are asked whichever one the request names, and even when a version is
            // already known.
            StartSendCmdThread(0);
            StartSendCmdThread(1);
        }
        return 0;
    }
    default:
        return 0;
    }
}
