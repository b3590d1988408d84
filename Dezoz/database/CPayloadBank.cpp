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
    // The copy and the tree's node are made, and the payloads let go are freed, outside the
    // locks: the row helpers of a saved log store at the same time.
    Released released;
    try {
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
        typename Payloads::node_type node;
        {
            Payloads one;
            node = one.extract(one.emplace(msgNo, Held{std::move(pkg), 0}).first);
        }
        Shard& shard = ShardOf(msgNo);
        uint64_t generation = 0;
        {
            std::lock_guard lock(shard.lock);
            generation = shard.generation;
            node.mapped().generation = generation;
            // A log's numbers rise: the new one nearly always goes at the end.
            shard.payloads.insert(shard.payloads.end(), std::move(node));
            if (node)
                return; // the first payload of a number stays
        }
        {
            std::lock_guard lock(m_orderLock);
            // A clear since took it away with the rest.
            if (generation != shard.generation)
                return;
            m_order.push_back({msgNo, generation, bytes});
            m_bytes += bytes;
            Shrink(released);
        }
        Release(released);
    } catch (const std::exception&) {
        if constexpr (Traits::kDetailedError)
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d, msg :%llu, name:%s, len:%d", errno,
                    static_cast<unsigned long long>(msgNo), name.c_str(), length);
        else
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d", errno);
    }
}

template <class Traits>
void CPayloadBank<Traits>::Released::Add(const Stored& stored)
{
    if (count++ == 0)
        first = stored;
    else
        more.push_back(stored);
}

template <class Traits>
void CPayloadBank<Traits>::Shrink(Released& released)
{
    // The newest payload always stays: one payload is far below any bound.
    while (m_bytes > m_maxBytes && m_order.size() > 1) {
        const Stored oldest = m_order.front();
        released.Add(oldest);
        m_order.pop_front();
        m_bytes -= oldest.bytes;
        m_droppedUpTo = m_dropped ? std::max(m_droppedUpTo, oldest.msgNo) : oldest.msgNo;
        m_dropped = true;
    }
}

template <class Traits>
void CPayloadBank<Traits>::Release(const Released& released)
{
    for (size_t i = 0; i < released.count; ++i) {
        const Stored& gone = i == 0 ? released.first : released.more[i - 1];
        typename Payloads::node_type node; // freed after the lock
        Shard& shard = ShardOf(gone.msgNo);
        std::lock_guard lock(shard.lock);
        // The oldest is nearly always the lowest number. One of a later clear's is not it.
        auto at = shard.payloads.begin();
        if (at != shard.payloads.end() && at->first != gone.msgNo)
            at = shard.payloads.find(gone.msgNo);
        if (at != shard.payloads.end() && at->second.generation == gone.generation)
            node = shard.payloads.extract(at);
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
            ++m_shards[i].generation;
            old[i].swap(m_shards[i].payloads);
        }
        m_order.clear();
        m_order.shrink_to_fit();
        m_bytes = 0;
        m_dropped = false;
        m_droppedUpTo = 0;
    }
    // The payloads are freed here, outside the locks, unless a reader still holds one.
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
    Released released;
    {
        std::lock_guard lock(m_orderLock);
        m_maxBytes = bytes;
        Shrink(released);
    }
    Release(released);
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
    // A tree node (three links and a colour beside the pair), its note in the order, the
    // shared block that holds the package, a name longer than the string's own room, and the
    // bytes.
    constexpr size_t kNode = 4 * sizeof(void*) + sizeof(typename Payloads::value_type) + sizeof(Stored);
    constexpr size_t kShared = sizeof(void*) + 2 * sizeof(int) + sizeof(Package);
    const size_t name = pkg.name.capacity() > 15 ? pkg.name.capacity() + 1 : 0;
    return kNode + kShared + name + static_cast<size_t>(pkg.length);
}

template class CPayloadBank<ASN1BankTraits>;
template class CPayloadBank<NVMBankTraits>;
