#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

// A process-wide store of payloads of rendered messages, by message number: the first
// payload stored for a number stays, each a copy of one to kMaxLength bytes. The signalling
// (CASN1DataBank) and structure (CNVMDataBank) stores are this class over their package
// type; Traits names the store in its log lines.
//
// Any thread may store, read and clear at the same time. A payload handed out stays
// readable after Clear.
template <class Traits>
class CPayloadBank {
public:
    using Package = typename Traits::Package;
    // Largest payload kept: 64 KiB plus the 11 bytes of a packet header.
    static constexpr int kMaxLength = 65547;

    // Null when nothing is stored.
    std::shared_ptr<const Package> GetData(uint64_t msgNo) const;
    void Clear();

    // Payloads held, and the bytes they take: their bytes, names and bookkeeping.
    size_t Count() const;
    size_t Bytes() const;

    CPayloadBank(const CPayloadBank&) = delete;
    CPayloadBank& operator=(const CPayloadBank&) = delete;

protected:
    CPayloadBank() = default;
    ~CPayloadBank() = default;
    // Keeps a copy under name + suffix unless the number already has a payload.
    void Store(uint64_t msgNo, const std::string& name, std::string_view suffix, const uint8_t* data, int length);

private:
    using Payloads = std::map<uint64_t, std::shared_ptr<const Package>>;
    static size_t EntryBytes(const Package& pkg);

    Payloads m_payloads;
    size_t m_bytes = 0;
    mutable std::shared_mutex m_lock;
};
