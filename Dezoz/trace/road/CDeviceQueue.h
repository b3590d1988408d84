#pragma once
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
// Every entry carries its message's ticket: the number the message took from the process-wide
// counter when it was built, so one atomic step per message serves both. The observer restores
// the order of the calls across devices from it (CDeviceObserver).
//
// A cache line of its own: the queues of devices fed at once on their own threads must not
// share one. Unbounded: nothing is dropped on the way in. Any thread.
class alignas(64) CDeviceQueue {
public:
    struct Entry {
        uint64_t ticket = 0;
        std::shared_ptr<CZIRKMessage> message;
    };
    using Entries = std::vector<Entry>;

    // Appends a message; true when the queue was empty (its consumer may sleep).
    bool Append(std::shared_ptr<CZIRKMessage> message);
    // Moves everything queued to the back of `into`, in the order of appending.
    void TakeAll(Entries& into);
    // Drops the queued messages of one device.
    void Drop(int device);
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    Entries m_entries;
};
