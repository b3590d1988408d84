#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CZIRKMessage;

// A run of consecutive messages that travels the live road as one object: the observer
// fills it, the dispatcher numbers it and hands every receiver the same batch through one
// shared pointer, and a looper walks it. It also knows the memory its messages hold, so that
// a receiver can tell how much waits for it.
//
// Filled by one thread; once handed to a receiver it is only read (by any number of threads).
class CMessageBatch {
public:
    // The most messages a batch takes: a receiver that has walked part of a batch keeps the
    // rest of it, and no more than this, alive.
    static constexpr size_t kMaxMessages = 1024;

    CMessageBatch() = default;
    explicit CMessageBatch(size_t expected) { m_messages.reserve(expected < kMaxMessages ? expected : kMaxMessages); }

    // A null message is not taken.
    void Add(std::shared_ptr<CZIRKMessage> message);
    bool Full() const { return m_messages.size() >= kMaxMessages; }
    bool Empty() const { return m_messages.empty(); }
    size_t Size() const { return m_messages.size(); }
    const std::shared_ptr<CZIRKMessage>& operator[](size_t i) const { return m_messages[i]; }
    auto begin() const { return m_messages.begin(); }
    auto end() const { return m_messages.end(); }

    // What the messages hold in memory: each message object and its data.
    uint64_t HeldBytes() const { return m_heldBytes; }
    static uint64_t HeldBytes(const CZIRKMessage& message);

private:
    std::vector<std::shared_ptr<CZIRKMessage>> m_messages;
    uint64_t m_heldBytes = 0;
};

using MessageBatchPtr = std::shared_ptr<const CMessageBatch>;
