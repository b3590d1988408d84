/*
 * Sends a logging switch to the device and repeats it until the stream brings the confirmation or
 * a stop arrives. StartLogControl stores the run's settings and creates the thread; the thread
 * registers a receiver whose callback fills the queue, then alternates between sending and
 * searching that queue. The queue is not emptied between attempts, so a late confirmation of an
 * earlier send of the same value still completes the run.
 */
#include "CLogController.h"

#include "CCommandChannel.h"
#include "CCommandChannels.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "platform/CSteadyClock.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <cerrno>
#include <cstdio>

namespace {
constexpr const char* kConfirmationModule = "PLA_INTERNAL_CMD";
constexpr const char* kConfirmationName = "set_log_ctrl_ok";
} // namespace

CLogController* CLogController::Instance()
{
    static CLogController controller(CCommandChannels::Process(), *CBankWrapper::Instance(0), CSteadyClock::Instance());
    return &controller;
}

CLogController::CLogController(CCommandChannels& channels, CBankWrapper& bank, IClock& clock)
    : CThread("LogController"), m_channels(channels), m_bank(bank), m_clock(clock)
{
}

CLogController::~CLogController()
{
    StopThread(true);
    StopAndWait();
}

void CLogController::StartLogControl(int timeoutMs, int value)
{
    {
        // The lock makes the running check and the start one step, so two callers cannot both
        // start a run or change the settings of a live one.
        std::lock_guard lock(m_startMutex);
        if (!IsRunning()) {
            m_value = value;
            m_timeoutMs = timeoutMs;
            // The settings and the id are in place before Create, because the new thread reads
            // them at once. The lookup is repeated for each run to follow the database loaded by
            // then.
            LookUpConfirmationId();
            Create();
            return;
        }
    }
    CNotifierHost::Instance().Show("Please wait while the thread is running.");
    ZLOG_WARNING("StartLogControl is running, thread will not be started again.");
}

void CLogController::StopLogControl()
{
    StopThread(true);
}

void CLogController::StopThread(bool wait)
{
    m_stop = true;
    {
        // Passing through the lock ensures the waiting thread has either seen the flag or is
        // already asleep and gets the notification.
        std::lock_guard lock(m_queueMutex);
    }
    m_queueCond.notify_all();
    CThread::StopThread(wait);
}

// When neither search finds the message, the id keeps its former value.
void CLogController::LookUpConfirmationId()
{
    int report = 0;
    uint32_t id = 0;
    if (m_bank.OmnitraceNameToID("", kConfirmationModule, kConfirmationName, report, id)) {
        m_confirmationId = id;
        return;
    }
    // Families with cores file the confirmation under the core that sends it.
    for (const CategoryNode& node : m_bank.GetCategoryNodes()) {
        if (node.module == kConfirmationModule && node.name == kConfirmationName) {
            m_confirmationId = node.msgId;
            return;
        }
    }
}

void CLogController::SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    if (userData)
        static_cast<CLogController*>(userData)->SyncMessage(std::move(message));
}

void CLogController::SyncMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(message));
    }
    m_queueCond.notify_all();
}

size_t CLogController::GetQueuedCount()
{
    std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

void CLogController::Process()
{
    COmnitraceMessageLooper looper;
    looper.SetName("LogController");
    looper.SetCallback(&CLogController::SyncMessage, this);
    // The receiver is registered before the first send, so even an immediate confirmation is
    // caught.
    looper.Register(true, m_channels.Dispatcher());

    ZIRK_ERROR result = ZIRK_TIMEOUT;
    while (!m_stop) {
        bool sendFailed = false;
        // A timeout leads straight to the next send, since the wait itself has spaced the
        // attempts; only a failed send needs the pause below.
        result = SendAndWaitLogControlCommand(m_value, static_cast<unsigned long>(m_timeoutMs), sendFailed);
        if (result == ZIRK_OK) {
            auto* done = new CMsgLogControl;
            done->m_state = m_value;
            done->Post();
            done->DecRef();
            break;
        }
        // A device that takes no commands is asked again after a pause, not in a tight loop.
        if (sendFailed && m_clock.Sleep(kRetryPauseMs, &m_stopEvent))
            break;
    }

    // Reception ends before the queue is cleared. The other way round, new messages could slip in
    // and be left over for the next run.
    looper.Unregister();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
    }
    if (result == ZIRK_OK)
        ZLOG_INFO("SendAndWaitLogControl Command OK.");
    else if (result == ZIRK_TIMEOUT)
        ZLOG_INFO("SendAndWaitLogControl Command timeout.");
    else
        ZLOG_INFO("SendAndWaitLogControl Command unknown error.");
}

ZIRK_ERROR CLogController::SendAndWaitLogControlCommand(int value, unsigned long timeoutMs, bool& sendFailed)
{
    ZIRK_ERROR result = ZIRK_TIMEOUT;
    try {
        char command[48];
        // The fixed text has 18 characters and an int at most 11, so with the terminator 30 of the
        // 48 bytes are enough.
        std::snprintf(command, sizeof command, "AT+MVPCFG=logCtrl,%d", value);
        ZLOG_INFO("Sending LogController Command...");
        CCommandChannel* channel = m_channels.Get(m_device);
        result = channel ? channel->SendATCommand(command, CCommandChannel::TERMINATOR_CRLF) : ZIRK_NO_CHANNEL;
        // Counted before the result is checked, so failed sends and a missing channel count too.
        m_sends.fetch_add(1);
        if (result != ZIRK_OK) {
            ZLOG_ERROR("Send LogController Command failed, UE_errCode:%d", static_cast<int>(result));
            sendFailed = true;
            return result;
        }
        result = WaitForLogControlCommand(timeoutMs);
    } catch (...) {
        ZLOG_ERROR("Exception from send LogController commmand, %d", errno);
    }
    return result;
}

bool CLogController::IsConfirmation(const CZIRKMessage& message) const
{
    // The id is loaded once so that both comparisons below use the same value. While it is
    // unknown, nothing counts as a confirmation.
    const uint32_t id = m_confirmationId.load();
    return message.GetDevice() == m_device && !message.IsEmpty() &&
           message.GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE && id != kUnknownId && message.GetMsgId() == id;
}

ZIRK_ERROR CLogController::WaitForLogControlCommand(const unsigned long& timeoutMs)
{
    const uint64_t start = m_clock.NowMs();
    uint64_t elapsed = 0;
    while (!m_stop && elapsed < timeoutMs) {
        // The elapsed time is taken anew on each pass, so unrelated messages do not extend the
        // limit: with 2000 ms allowed and 500 gone, the wait below gets 1500.
        elapsed = m_clock.NowMs() - start;
        std::shared_ptr<CZIRKMessage> message;
        {
            std::unique_lock lock(m_queueMutex);
            if (m_queue.empty()) {
                if (!m_stop && elapsed < timeoutMs)
                    m_clock.Wait(m_queueCond, lock, timeoutMs - elapsed);
                // Whether a message, a stop or the timeout ended the wait, the loop looks again
                // instead of assuming that the queue holds something.
                continue;
            }
            message = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Messages that do not match are dropped here, having already left the queue.
        if (IsConfirmation(*message))
            return ZIRK_OK;
    }
    return ZIRK_TIMEOUT;
}
