#pragma once
#include "core/CThread.h"
#include "trace/road/ZIRK_ERROR.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CBankWrapper;
class CCommandChannels;
class CZIRKMessage;
class IClock;

// Switches device 0's logging by "AT+MVPCFG=logCtrl,<value>" and makes sure the device took
// it: the thread "LogController" sends the command and waits for the device's confirmation
// message ("set_log_ctrl_ok") in the stream, again and again until it comes or the run is
// stopped, and then announces the value as IMC_LOG_CONTROL. One run at a time.
class CLogController : public CThread {
public:
    static constexpr uint32_t kUnknownId = 0xFFFFFFFFu;
    static constexpr int kDefaultTimeoutMs = 2000;
    // The pause after a send that failed, before the next one.
    static constexpr uint32_t kRetryPauseMs = 1000;

    // The process's controller over the process's channels and database.
    static CLogController* Instance();

    CLogController(CCommandChannels& channels, CBankWrapper& bank, IClock& clock);
    ~CLogController() override;

    // Starts a run that sends the value and waits at most timeoutMs for each confirmation.
    // While a run is going the user is told to wait and nothing else happens.
    void StartLogControl(int timeoutMs, int value);
    void StopLogControl();

    // The confirmation's message id; kUnknownId until a lookup found it.
    uint32_t GetConfirmationId() const { return m_confirmationId.load(); }
    // Commands the runs tried to send so far.
    unsigned GetSendCount() const { return m_sends.load(); }
    // Messages received and not yet looked at.
    size_t GetQueuedCount();

    // The receiver's callback: the user data is the controller.
    static void SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message);
    void SyncMessage(std::shared_ptr<CZIRKMessage> message);

    void StopThread(bool wait = true) override;

protected:
    void Process() override;

private:
    // sendFailed tells a failed send apart from a wait that ended without the confirmation.
    ZIRK_ERROR SendAndWaitLogControlCommand(int value, unsigned long timeoutMs, bool& sendFailed);
    ZIRK_ERROR WaitForLogControlCommand(const unsigned long& timeoutMs);
    void LookUpConfirmationId();
    bool IsConfirmation(const CZIRKMessage& message) const;

    CCommandChannels& m_channels;
    CBankWrapper& m_bank;
    IClock& m_clock;
    std::deque<std::shared_ptr<CZIRKMessage>> m_queue;
    std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    int m_value = 0;
    int m_timeoutMs = kDefaultTimeoutMs;
    const int m_device = 0;
    std::atomic<uint32_t> m_confirmationId{kUnknownId};
    std::atomic<unsigned> m_sends{0};
    std::mutex m_startMutex;
};
