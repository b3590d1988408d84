#pragma once
#include "platform/CAdaptiveMutex.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IPayloadSource;

// A process-wide store of payloads of rendered messages, by message number: the first
// payload stored for a number stays, each a copy of one to kMaxLength bytes. The signalling
// (CASN1DataBank) and structure (CNVMDataBank) stores are this class over their package
// type; Traits names the store in its log lines and gives its bound.
//
// It holds at most MaxBytes (payloads, names and bookkeeping): a capture left running renders
// payloads without end. Storing past the bound lets the oldest stored payloads go. A payload
// let go is rendered again from the log when asked for: GetData asks the payload source (when
// one is set) for a number at or below the highest one let go since the last Clear, and looks
// again.
//
// Any thread may store, read and clear at the same time. A payload handed out stays
// readable after Clear. The payloads lie in kShards shards by number, each with its own lock,
// so the row helpers of a saved log store side by side; only the note of the order stored
// and the bytes held is taken under one lock for all.
template <class Traits>
class CPayloadBank {
public:
    using Package = typename Traits::Package;
    // Largest payload kept: 64 KiB plus the 11 bytes of a packet header.
    static constexpr int kMaxLength = 65547;
    // The bound (Traits::kMaxBytes): minutes of payloads, far more than the viewers' lists
    // show at once.
    static constexpr size_t kDefaultMaxBytes = Traits::kMaxBytes;

    // Null when nothing is stored (nor could be rendered again).
    std::shared_ptr<const Package> GetData(uint64_t msgNo) const;
    void Clear();

    // Payloads held, and the bytes they take: their bytes, names and bookkeeping.
    size_t Count() const;
    size_t Bytes() const;
    size_t MaxBytes() const;
    // A smaller bound lets the oldest payloads go at once.
    void SetMaxBytes(size_t bytes);
    // The source of payloads let go; null: none (they stay gone).
    void SetSource(std::shared_ptr<IPayloadSource> source);

    CPayloadBank(const CPayloadBank&) = delete;
    CPayloadBank& operator=(const CPayloadBank&) = delete;

protected:
    CPayloadBank() = default;
    ~CPayloadBank() = default;
    // Keeps a copy under name + suffix unless the number already has a payload.
    void Store(uint64_t msgNo, const std::string& name, std::string_view suffix, const uint8_t* data, int length);

private:
    static constexpr size_t kShards = 16;
    struct Held {
        std::shared_ptr<const Package> pkg;
        uint64_t generation = 0; // of its shard when it was stored
    };
    using Payloads = std::map<uint64_t, Held>;
    struct alignas(64) Shard {
        mutable CAdaptiveMutex lock;
        Payloads payloads;
        // Its clears, counted under both its lock and the order lock, so either reads it: a
        // payload stored before a clear is noted only if it is of the current one.
        uint64_t generation = 0;
    };
    struct Stored {
        uint64_t msgNo;
        uint64_t generation;
        size_t bytes; // kept here: the payload is out of the cache by the time it goes
    };
    // Payloads picked to go, and then taken from their shards; nearly always one.
    struct Released {
        Stored first{};
        std::vector<Stored> more;
        size_t count = 0;
        void Add(const Stored& stored);
    };
    static size_t EntryBytes(const Package& pkg);
    Shard& ShardOf(uint64_t msgNo) { return m_shards[msgNo % kShards]; }
    const Shard& ShardOf(uint64_t msgNo) const { return m_shards[msgNo % kShards]; }
    std::shared_ptr<const Package> Find(uint64_t msgNo) const;
    // Under the order lock: picks the oldest to go while more than the bound is held.
    void Shrink(Released& released);
    // Takes what Shrink picked out of the shards and frees it, outside every lock.
    void Release(const Released& released);

    Shard m_shards[kShards];
    // The order and the bytes, held only to note a payload and pick the oldest: a shard's lock
    // is never taken while it is held, except by Clear, which takes them all.
    mutable CAdaptiveMutex m_orderLock;
    std::deque<Stored> m_order; // in the order noted, oldest first
    size_t m_bytes = 0;
    size_t m_maxBytes = kDefaultMaxBytes;
    bool m_dropped = false;     // something was let go since the last Clear
    uint64_t m_droppedUpTo = 0; // the highest number let go
    std::shared_ptr<IPayloadSource> m_source;
};
