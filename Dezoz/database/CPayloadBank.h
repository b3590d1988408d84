#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <string_view>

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
// so the row helpers of a saved log store side by side; the order stored and the bytes held
// are kept under one more lock, held only to note a payload or pick the oldest to let go.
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
        uint64_t serial = 0; // tells this storing of the number from an earlier one
    };
    using Payloads = std::unordered_map<uint64_t, Held>;
    struct alignas(64) Shard {
        mutable std::mutex lock;
        Payloads payloads;
    };
    struct Stored {
        uint64_t msgNo;
        uint64_t serial;
        size_t bytes;
    };

    static size_t EntryBytes(const Package& pkg);
    Shard& ShardOf(uint64_t msgNo) { return m_shards[msgNo % kShards]; }
    const Shard& ShardOf(uint64_t msgNo) const { return m_shards[msgNo % kShards]; }
    // Notes a payload just put in its shard as the newest.
    void Note(const Stored& stored);
    std::shared_ptr<const Package> Find(uint64_t msgNo) const;
    // Lets the oldest payloads go while more than the bound is held; they are freed outside
    // every lock.
    void Shrink();

    Shard m_shards[kShards];
    // Taken before a shard's lock when both are held (Clear); Store and Shrink hold one at a time.
    mutable std::mutex m_orderLock;
    std::deque<Stored> m_order; // oldest first
    std::atomic<uint64_t> m_serial{0};
    size_t m_bytes = 0; // of the payloads in m_order
    size_t m_maxBytes = kDefaultMaxBytes;
    bool m_dropped = false;     // something was let go since the last Clear
    uint64_t m_droppedUpTo = 0; // the highest number let go
    std::shared_ptr<IPayloadSource> m_source;
};
