#include "CPayloadBank.h"

#include "ASN1PKG.h"
#include "CASN1DataBank.h"
#include "CNVMDataBank.h"
#include "IPayloadSource.h"
#include "NVMPKG.h"
#include "core/CLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

template <class Traits>
void CPayloadBank<Traits>::Store(uint64_t msgNo, const std::string& name, std::string_view suffix,
                                 const uint8_t* data, int length)
{
    if (length < 1 || length > kMaxLength)
        return;
    try {
        // The copy is made outside every lock: the row helpers of a saved log store at once.
        std::unique_ptr<uint8_t[]> copy(data ? new (std::nothrow) uint8_t[length] : nullptr);
        if (!copy) {
            ZLOG_AS(LL_WARNING, Traits::kSetData, "create new failed, maybe memory is not enough!");
            return;
        }
        std::memcpy(copy.get(), data, static_cast<size_t>(length));
        auto pkg = std::make_shared<Package>();
        pkg->name.reserve(name.size() + suffix.size());
        pkg->name = name;
        pkg->name += suffix;
        pkg->data = std::move(copy);
        pkg->length = length;
        const size_t bytes = EntryBytes(*pkg);
        const uint64_t serial = m_serial.fetch_add(1, std::memory_order_relaxed) + 1;
        Shard& shard = ShardOf(msgNo);
        {
            std::lock_guard lock(shard.lock);
            const auto [at, added] = shard.payloads.try_emplace(msgNo);
            if (!added)
                return; // the first payload of a number stays
            at->second = Held{std::move(pkg), serial};
        }
        Note({msgNo, serial, bytes});
        Shrink();
    } catch (const std::exception&) {
        if constexpr (Traits::kDetailedError)
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d, msg :%llu, name:%s, len:%d", errno,
                    static_cast<unsigned long long>(msgNo), name.c_str(), length);
        else
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d", errno);
    }
}

template <class Traits>
void CPayloadBank<Traits>::Note(const Stored& stored)
{
    try {
        std::lock_guard lock(m_orderLock);
        m_order.push_back(stored);
        m_bytes += stored.bytes;
    } catch (...) {
        // Unnoted, it could never be let go: it goes now.
        typename Payloads::node_type node;
        Shard& shard = ShardOf(stored.msgNo);
        std::lock_guard lock(shard.lock);
        if (const auto it = shard.payloads.find(stored.msgNo);
            it != shard.payloads.end() && it->second.serial == stored.serial)
            node = shard.payloads.extract(it);
        throw;
    }
}

template <class Traits>
void CPayloadBank<Traits>::Shrink()
{
    for (;;) {
        Stored oldest{};
        {
            std::lock_guard lock(m_orderLock);
            // The newest payload always stays: one payload is far below any bound.
            if (m_bytes <= m_maxBytes || m_order.size() <= 1)
                return;
            oldest = m_order.front();
            m_order.pop_front();
            m_bytes -= oldest.bytes;
            m_droppedUpTo = m_dropped ? std::max(m_droppedUpTo, oldest.msgNo) : oldest.msgNo;
            m_dropped = true;
        }
        typename Payloads::node_type node; // freed after the lock
        Shard& shard = ShardOf(oldest.msgNo);
        std::lock_guard lock(shard.lock);
        // A clear meanwhile may have let it go, and the number may be stored anew.
        if (const auto it = shard.payloads.find(oldest.msgNo);
            it != shard.payloads.end() && it->second.serial == oldest.serial)
            node = shard.payloads.extract(it);
    }
}

template <class Traits>
std::shared_ptr<const typename Traits::Package> CPayloadBank<Traits>::GetData(uint64_t msgNo) const
{
    if (auto pkg = Find(msgNo))
        return pkg;
    std::shared_ptr<IPayloadSource> source;
    {
        std::lock_guard lock(m_orderLock);
        if (!m_dropped || msgNo > m_droppedUpTo || !m_source)
            return nullptr;
        source = m_source;
    }
    // Rendering stores the payload again; the locks are free meanwhile.
    source->RenderAgain(msgNo);
    return Find(msgNo);
}

template <class Traits>
std::shared_ptr<const typename Traits::Package> CPayloadBank<Traits>::Find(uint64_t msgNo) const
{
    const Shard& shard = ShardOf(msgNo);
    std::lock_guard lock(shard.lock);
    const auto it = shard.payloads.find(msgNo);
    return it == shard.payloads.end() ? nullptr : it->second.pkg;
}

template <class Traits>
void CPayloadBank<Traits>::Clear()
{
    Payloads old[kShards];
    {
        std::lock_guard order(m_orderLock);
        for (size_t i = 0; i < kShards; ++i) {
            std::lock_guard lock(m_shards[i].lock);
            old[i].swap(m_shards[i].payloads);
        }
        m_order.clear();
        m_order.shrink_to_fit();
        m_bytes = 0;
        m_dropped = false;
        m_droppedUpTo = 0;
    }
    // The payloads are freed here, outside the locks, unless a reader still holds one. A store
    // that had filled its shard before the clear and notes it after leaves a note of nothing,
    // which goes as the oldest in its turn.
}

template <class Traits>
size_t CPayloadBank<Traits>::Count() const
{
    size_t count = 0;
    for (const Shard& shard : m_shards) {
        std::lock_guard lock(shard.lock);
        count += shard.payloads.size();
    }
    return count;
}

template <class Traits>
size_t CPayloadBank<Traits>::Bytes() const
{
    std::lock_guard lock(m_orderLock);
    return m_bytes;
}

template <class Traits>
size_t CPayloadBank<Traits>::MaxBytes() const
{
    std::lock_guard lock(m_orderLock);
    return m_maxBytes;
}

template <class Traits>
void CPayloadBank<Traits>::SetMaxBytes(size_t bytes)
{
    {
        std::lock_guard lock(m_orderLock);
        m_maxBytes = bytes;
    }
    Shrink();
}

template <class Traits>
void CPayloadBank<Traits>::SetSource(std::shared_ptr<IPayloadSource> source)
{
    std::lock_guard lock(m_orderLock);
    m_source = std::move(source);
}

template <class Traits>
size_t CPayloadBank<Traits>::EntryBytes(const Package& pkg)
{
    // A hash node (a link beside the pair) and its bucket, its note in the order, the shared
    // block that holds the package, a name longer than the string's own room, and the bytes.
    constexpr size_t kNode = 2 * sizeof(void*) + sizeof(typename Payloads::value_type) + sizeof(Stored);
    constexpr size_t kShared = sizeof(void*) + 2 * sizeof(int) + sizeof(Package);
    const size_t name = pkg.name.capacity() > 15 ? pkg.name.capacity() + 1 : 0;
    return kNode + kShared + name + static_cast<size_t>(pkg.length);
}

template class CPayloadBank<ASN1BankTraits>;
template class CPayloadBank<NVMBankTraits>;
