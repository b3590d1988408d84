#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CZIRKMessage;

// What the receive callback has queued for one device (or for every device number outside
// the slots), waiting for the observer's thread. The device link calls the callback from one
// thread per device, so the queue has a single producer and its lock is contended only while
// the observer takes everything at once.
//
// Every message carries a ticket from a counter that all of the observer's queues share,
// taken under the queue's lock: the observer restores the order of the calls across devices
// from it (CDeviceObserver). Appending never fails once the ticket is taken, so no ticket is
// lost.
//
// Unbounded: nothing is dropped on the way in. Any thread.
class CDeviceQueue {
public:
    struct Entry {
        uint64_t ticket = 0;
        std::shared_ptr<CZIRKMessage> message;
    };
    using Entries = std::vector<Entry>;

    // Appends with the next ticket; true when the queue was empty (its consumer may sleep).
    bool Append(std::shared_ptr<CZIRKMessage> message, std::atomic<uint64_t>& tickets);
    // Moves everything queued to the back of `into`, in ticket order.
    void TakeAll(Entries& into);
    // Drops the queued messages of one device.
    void Drop(int device);
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    Entries m_entries;
};
