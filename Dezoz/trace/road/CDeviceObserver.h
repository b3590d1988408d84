#pragma once
#include "CCommProfile.h"
#include "CDeviceQueue.h"
#include "CReplyTap.h"
#include "DeviceLinkCallbacks.h"
#include "ZIRK_ERROR.h"
#include "core/CMessageTransfer.h"
#include "core/CThread.h"
#include "core/ImcListener.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class CMessage;
class CMessageBatch;
class CMessageDispatcher;
class CZIRKMessage;

// The one owner of the device-link library in the process. It loads the library, registers
// the receive callback, and turns every received message into a shared CZIRKMessage stamped
// with the PC's local time. The callback only copies and queues; the thread "CDeviceObserver"
// hands the messages, in arrival order, to the dispatcher, which numbers them and fans them
// out. Commands sent through SendCommand come back on the same road as messages of source 3.
//
// Each device has a queue of its own (CDeviceQueue): the callback appends under that queue's
// lock and wakes the thread only when the queue was empty. The thread takes what every queue
// holds, merges it back into the order of the calls by the messages' tickets (the numbers they
// took when built, from one process-wide counter), and hands it on in batches. It reads the
// counter before taking and hands on only tickets below that reading: a call that returned
// before the call of such a message began has its message in a queue by then, with a lower
// ticket, so a batch never overtakes it.
//
// A caller that waits for a device's replies may take them straight from the callback
// (ReplyTap); they still go the whole road.
//
// A library that cannot be loaded, or an export that is missing, is never fatal: each
// operation answers its substitute result (send 5, connection status -1, protocol type 1,
// false for settings, enabling, disabling and registration).
class CDeviceObserver : public ImcListener, public CThread {
public:
    // The process's observer on the program folder's device-link library, built on first use.
    static CDeviceObserver* Instance();
    // libCommunications.so in the program folder.
    static std::string DefaultLibraryPath();

    // An observer on the library at the given absolute path (a relative one is not loaded),
    // handing messages to the given dispatcher.
    CDeviceObserver(const std::string& libraryPath, CMessageDispatcher& dispatcher);
    ~CDeviceObserver() override;

    // The receive callback; the user pointer is the observer it was registered for.
    static void MessageFunc(void* user, int device, int protocol, unsigned char* data, int length,
                            unsigned int deviceTimeStamp, unsigned char logSource);

    // Protocol 0 (AT text) is sent as 0, protocol 1 (raw) as 2. 2 for an empty command or
    // another protocol (nothing sent, nothing echoed); otherwise the library's result, or 5
    // without its send function; the echo is dispatched either way.
    ZIRK_ERROR SendCommand(int device, int protocol, unsigned char* data, int length);
    // The device's protocol type (0 AT text, 1 raw); 1 when it cannot be learned.
    int GetDevicePt(int device);
    // The library's connection status (1 connected); -1 without the library or its function.
    int GetDeviceCS(int device);
    // True when the library filled the record.
    int GetCommProfile(int device, CCommProfile& profile);
    // True when the library accepted the status callback.
    int RegDeviceStatusFunc(void* user, CommStatusFunc callback);
    // Switch a device on or off in the library; true when it answered 0. Closing drops what
    // that device has waiting here; both leave the thread running.
    int OpenDevice(int device);
    int CloseDevice(int device);

    // Answers IMC_GET_COMMINF.
    long OnMsgReceived(CMessage* message) override;

    void StopThread(bool wait = true) override;

    // The loaded library (null when loading failed), for the other users of its exports.
    void* GetLibraryHandle() const { return m_library; }
    // An export of the library, or null.
    void* FindFunction(const char* name) const;
    // Messages received and not yet handed to the dispatcher.
    size_t GetQueuedCount() const;
    // The direct path of a device's messages for a caller that waits for its replies.
    CReplyTap& ReplyTap() { return m_replyTap; }

protected:
    void Process() override;

private:
    template <class Fn>
    Fn Bind(const char* name) const
    {
        return reinterpret_cast<Fn>(FindFunction(name));
    }
    // The least time between two rounds of the thread while messages keep coming.
    static constexpr std::chrono::microseconds kGatherTime{1000};
    // Device slots with a queue of their own; other device numbers share one more.
    static constexpr size_t kDeviceLanes = 3;
    // The queue has a cache line of its own; the rest is the thread's.
    struct alignas(64) Lane {
        CDeviceQueue queue;
        CDeviceQueue::Entries staged; // taken by the thread, from `head` on; under m_stagingMutex
        size_t head = 0;
    };

    void Append(int device, std::shared_ptr<CZIRKMessage> message);
    Lane& LaneOf(int device);
    void RingBell();
    // Waits until a queue turned non-empty; false at a stop.
    bool WaitForBell();
    // Waits until the time; false at a stop.
    bool PauseUntil(std::chrono::steady_clock::time_point until);
    // The counter's value now, or no limit when a message held back from an earlier round
    // is not below it (the counter was reset).
    uint64_t Horizon();
    void TakeQueued();
    // The next batch of staged messages whose tickets lie below the horizon, in ticket
    // order; null when there is none.
    std::shared_ptr<CMessageBatch> NextBatch(uint64_t horizon);
    void DropQueued(int device);
    void Restart();

    void* m_library = nullptr;
    int (*m_send)(int, int, unsigned char*, int) = nullptr;
    CMessageTransfer m_transfer;
    CMessageDispatcher& m_dispatcher;
    CReplyTap m_replyTap;

    std::array<Lane, kDeviceLanes + 1> m_lanes;
    alignas(64) mutable std::mutex m_stagingMutex;
    std::atomic<size_t> m_staged{0}; // messages taken and not handed on
    alignas(64) std::mutex m_bellMutex;
    std::condition_variable m_bellCond;
    bool m_bell = false; // under m_bellMutex
    std::mutex m_restartMutex; // one stop-and-start of the thread at a time
};
