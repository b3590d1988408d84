#pragma once
#include <atomic>
#include <cstdint>

// Base of every IMC message: an id and a reference count. Messages are created with
// new by their sender (count 1) and freed by the DecRef that takes the count to 0.
class CMessage {
public:
    CMessage() = default;
    explicit CMessage(uint32_t id) : m_msgId(id) {}
    virtual ~CMessage() = default;
    CMessage(const CMessage&) = delete;
    CMessage& operator=(const CMessage&) = delete;

    uint32_t GetMsgId() const { return m_msgId; }

    // Returns the new count.
    int AddRef();
    // Frees the message when this was the last reference.
    void DecRef();

    // Runs every listener of the id now, on this thread; the caller keeps its reference.
    void Send();
    // Queues the message for the hub's thread, which takes its own reference.
    void Post();

protected:
    uint32_t m_msgId = 0;

private:
    std::atomic<int> m_refCount{1};
};
