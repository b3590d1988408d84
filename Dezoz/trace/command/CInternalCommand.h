#pragma once
#include "core/CThread.h"
#include "trace/road/ZIRK_ERROR.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class CCommandChannels;
class CZIRKMessage;
class IClock;

// One device's version query: the thread "CInternalCommand" sends "at^logversion" up to six
// times, 200 ms apart. It never reads the answer: the manager sees the version message in
// the stream and stops the query.
class CInternalCommand : public CThread {
public:
    static constexpr int kRounds = 6;
    static constexpr uint32_t kPauseMs = 200;

    // isDumping tells whether a RAM dump capture runs (no query then); may be empty.
    CInternalCommand(CCommandChannels& channels, IClock& clock, std::function<bool()> isDumping = {});
    ~CInternalCommand() override;

    void SetDeviceID(int device) { m_device = device; }
    int GetDeviceID() const { return m_device; }

    // Through the device's command channel; ZIRK_NO_CHANNEL without one.
    ZIRK_ERROR SendInternalCommand(unsigned char command);
    // Sends the command up to kRounds times until the thread is stopped; only the command
    // is used.
    ZIRK_ERROR SendInternalCommandAndWait(unsigned char command, unsigned short, unsigned char* buffer, int length,
                                          const unsigned long& timeoutMs);
    // Starts the query unless one runs or a dump is being captured; the argument is not used.
    void StartGetVersionThread(bool = false);
    void StopGetVersionThread();
    // The result of the last query run.
    ZIRK_ERROR GetLastResult() const { return m_lastResult.load(); }

    // Keeps a message in the command's own queue; the user data is the command.
    static void SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message);
    void SyncMessage(std::shared_ptr<CZIRKMessage> message);

protected:
    void Process() override;

private:
    CCommandChannels& m_channels;
    IClock& m_clock;
    std::function<bool()> m_isDumping;
    std::deque<std::shared_ptr<CZIRKMessage>> m_queue;
    std::mutex m_queueMutex;
    std::atomic<int> m_device{0};
    std::atomic<ZIRK_ERROR> m_lastResult{ZIRK_TIMEOUT};
};
