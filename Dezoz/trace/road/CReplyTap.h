#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CZIRKMessage;

// A direct path from the device link's receive callback to whoever waits for one device's
// replies (a RAM dump capture: one request, one reply, so the road's batching and the hops
// through the dispatcher and a looper would be the whole cost of every round trip). The
// messages go on along the road as well; a listener sees them first, on the callback's
// thread, in the order the link delivered them.
//
// Any thread. A listener is called under the tap's lock: it must be short and must not
// attach or detach. Once Detach returns, its listener is not being called and never will be.
class CReplyTap {
public:
    using Listener = void (*)(void* user, std::shared_ptr<CZIRKMessage> message);

    // The listener gets every message of the device from now on; the key detaches it.
    uint64_t Attach(int device, Listener listener, void* user);
    void Detach(uint64_t key);
    // From the receive callback: hands the message to the listeners of its device.
    void Offer(const std::shared_ptr<CZIRKMessage>& message);

private:
    struct Entry {
        uint64_t key;
        int device;
        Listener listener;
        void* user;
    };

    std::mutex m_mutex;
    std::vector<Entry> m_entries;           // under m_mutex
    uint64_t m_nextKey = 1;                 // under m_mutex
    std::atomic<size_t> m_attached{0};      // lets the callback pass by without the lock
};
