#pragma once
#include "platform/CAdaptiveMutex.h"

#include <atomic>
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
// again. A bulk reading of a log, whose payloads would only push each other out, may LetGo
// a number instead of storing it, when a source can render it again.
//
// Any thread may store, read and clear at the same time. A payload handed out stays
// readable after Clear.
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
    // Counts the number's payload as let go without storing it, when a source is set to render
    // it again on demand; false (nothing done) when none is.
    bool LetGo(uint64_t msgNo);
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
    using Payloads = std::map<uint64_t, std::shared_ptr<const Package>>;
    // Payloads let go under the lock, to be freed after it; nearly always one.
    struct Released {
        typename Payloads::node_type first;
        std::vector<typename Payloads::node_type> more;
        void Add(typename Payloads::node_type&& node);
    };
    static size_t EntryBytes(const Package& pkg);
    // Under the lock; what goes is moved to released.
    void Shrink(Released& released);
    void NoteLetGo(uint64_t msgNo);

    Payloads m_payloads;
    struct Stored {
        uint64_t msgNo;
        size_t bytes; // kept here: the payload is out of the cache by the time it goes
    };
    std::deque<Stored> m_order; // in the order stored, oldest first
    size_t m_bytes = 0;
    size_t m_maxBytes = kDefaultMaxBytes;
    // One above the highest number let go since the last Clear; 0: none. Raised without the
    // lock by LetGo, which the row helpers of a saved log call at the same time.
    std::atomic<uint64_t> m_letGoBelow{0};
    std::shared_ptr<IPayloadSource> m_source;
    std::atomic<bool> m_hasSource{false};
    // Held a few hundred nanoseconds by each store of several row helpers: it spins before it
    // sleeps.
    mutable CAdaptiveMutex m_lock;
};
