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
// A byte listener sees a reply's bytes before its message is built: building a large
// message is a fresh heap block (the road may hold thousands), and the waiter need not wait
// for that. The bytes are valid only during the call.
//
// Any thread. A listener is called under the tap's lock: it must be short and must not
// attach or detach. Once Detach returns, its listener is not being called and never will be.
class CReplyTap {
public:
    using Listener = void (*)(void* user, std::shared_ptr<CZIRKMessage> message);
    // A reply as the link delivered it (a message may keep less of an over-long protocol-1 record).
    struct Bytes {
        int device;
        int protocol;
        int source;
        const uint8_t* data;
        uint32_t length;
    };
    using BytesListener = void (*)(void* user, const Bytes& reply);

    // The listener gets every message of the device from now on; the key detaches it.
    uint64_t Attach(int device, Listener listener, void* user);
    uint64_t AttachBytes(int device, BytesListener listener, void* user);
    void Detach(uint64_t key);
    // Hands the message to every listener of its device.
    void Offer(const std::shared_ptr<CZIRKMessage>& message);
    // The receive callback offers a reply in two steps: its bytes to the byte listeners before
    // the message is built, then the message to the other listeners.
    void OfferBytes(const Bytes& reply);
    void OfferBuilt(const std::shared_ptr<CZIRKMessage>& message);

private:
    struct Entry {
        uint64_t key;
        int device;
        Listener listener;          // or
        BytesListener bytesListener;
        void* user;
    };

    uint64_t Add(Entry entry);
    void Count();
    void CallBytes(const Bytes& reply);                            // under m_mutex
    void CallMessage(const std::shared_ptr<CZIRKMessage>& message); // under m_mutex

    std::mutex m_mutex;
    std::vector<Entry> m_entries;           // under m_mutex
    uint64_t m_nextKey = 1;                 // under m_mutex
    // Let the callback pass by without the lock.
    std::atomic<size_t> m_attached{0};
    std::atomic<size_t> m_bytesAttached{0};
};
