#pragma once
#include "CRamDumpRoad.h"
#include "core/CMessageTransfer.h"
#include "core/CThread.h"
#include "core/ImcListener.h"
#include "trace/command/IRamDumpActivity.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CMessage;
class COmnitraceMessageLooper;
class CRamDumpHandler;
class CZIRKMessage;

// Watches every trace message for a device's RAM dump handshake signal: three of them within
// 5 seconds stop the version queries and post IMC_TRIGGER_ASSERT_OR_HARDFAULT; on that the
// capture of the device starts ("RamDumpManager"). Handshake signals are looked up again on
// every IMC_DATABASE_CHANGED; a device that goes away has its capture stopped. The road's
// version query asks it whether a capture runs, from construction to destruction.
class CRamDumpManager : public ImcListener, public CThread, public IRamDumpActivity {
public:
    static constexpr size_t kQueueBound = 5001;
    static constexpr uint64_t kWindowMs = 5000;
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    // The process's supervisor on the process's road, built (and started) on first use.
    static CRamDumpManager& Instance();

    // A supervisor on its own road, registered with the IMC hub, its thread running.
    explicit CRamDumpManager(const CRamDumpRoad& road);
    ~CRamDumpManager() override;

    // Ends the thread, then every capture still running.
    void Stop();
    // True while device 0's or 1's capture runs.
    bool IsDumping() const override;
    void StartListenThread();

    long OnMsgReceived(CMessage* message) override;

    // The receiver's consumer; the user data is the supervisor.
    static void SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message);
    void SyncMessage(std::shared_ptr<CZIRKMessage> message);

    // The handler of device 0 or 1, else null.
    CRamDumpHandler* Handler(int device) const;
    uint32_t SerialSignalId() const { return m_serialId.load(); }
    uint32_t UsbSignalId() const { return m_usbId.load(); }
    // Sets the signal ids as a database change would.
    void SetHandshakeIds(uint32_t serial, uint32_t usb);
    size_t GetQueuedCount() const;
    // Messages the thread has looked at so far.
    uint64_t GetSeenCount() const { return m_seen.load(); }

protected:
    void Process() override;

private:
    struct Window {
        uint64_t firstMs = 0;
        int count = 0;
    };
    std::shared_ptr<CZIRKMessage> Take();
    void Detect(const CZIRKMessage& message, Window& window);
    void LookUpSignals();

    CRamDumpRoad m_road;
    CMessageTransfer m_transfer;
    std::array<std::shared_ptr<CRamDumpHandler>, 3> m_handlers;
    std::atomic<uint32_t> m_serialId{0};
    std::atomic<uint32_t> m_usbId{0};
    std::atomic<bool> m_usb{false};
    std::atomic<uint64_t> m_seen{0};
    std::deque<std::shared_ptr<CZIRKMessage>> m_queue;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
};
