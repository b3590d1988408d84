#include "CPayloadBank.h"

#include "ASN1PKG.h"
#include "CASN1DataBank.h"
#include "CNVMDataBank.h"
#include "IPayloadSource.h"
#include "NVMPKG.h"
#include "core/CLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
    // lock: the row helpers of a saved log store at the same time.
    Released released;
    typename Payloads::node_type node;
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
        {
            Payloads one;
            node = one.extract(one.emplace(msgNo, std::move(pkg)).first);
        }
        std::lock_guard lock(m_lock);
        // A log's numbers rise: the new one nearly always goes at the end.
        m_payloads.insert(m_payloads.end(), std::move(node));
        if (node)
            return; // the first payload of a number stays
        m_order.push_back({msgNo, bytes});
        m_bytes += bytes;
        Shrink(released);
    } catch (const std::exception&) {
        if constexpr (Traits::kDetailedError)
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d, msg :%llu, name:%s, len:%d", errno,
                    static_cast<unsigned long long>(msgNo), name.c_str(), length);
        else
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d", errno);
    }
}

template <class Traits>
void CPayloadBank<Traits>::Released::Add(typename Payloads::node_type&& node)
{
    if (!first)
        first = std::move(node);
    else
        more.push_back(std::move(node));
}

template <class Traits>
void CPayloadBank<Traits>::Shrink(Released& released)
{
    // The newest payload always stays: one payload is far below any bound.
    while (m_bytes > m_maxBytes && m_order.size() > 1) {
        const auto [oldest, bytes] = m_order.front();
        m_order.pop_front();
        // The oldest is nearly always the lowest number.
        auto at = m_payloads.begin();
        if (at->first != oldest)
            at = m_payloads.find(oldest);
        auto node = m_payloads.extract(at);
        m_bytes -= bytes;
        released.Add(std::move(node));
        NoteLetGo(oldest);
    }
}

template <class Traits>
void CPayloadBank<Traits>::NoteLetGo(uint64_t msgNo)
{
    const uint64_t below = msgNo == UINT64_MAX ? msgNo : msgNo + 1;
    uint64_t seen = m_letGoBelow.load(std::memory_order_relaxed);
    while (seen < below && !m_letGoBelow.compare_exchange_weak(seen, below, std::memory_order_relaxed)) {
    }
}

template <class Traits>
bool CPayloadBank<Traits>::LetGo(uint64_t msgNo)
{
    if (!m_hasSource.load(std::memory_order_relaxed))
        return false;
    NoteLetGo(msgNo);
    return true;
}

template <class Traits>
std::shared_ptr<const typename Traits::Package> CPayloadBank<Traits>::GetData(uint64_t msgNo) const
{
    std::shared_ptr<IPayloadSource> source;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_payloads.find(msgNo);
        if (it != m_payloads.end())
            return it->second;
        if (msgNo >= m_letGoBelow.load(std::memory_order_relaxed) || !m_source)
            return nullptr;
        source = m_source;
    }
    // Rendering stores the payload again; the lock is free meanwhile.
    source->RenderAgain(msgNo);
    std::lock_guard lock(m_lock);
    const auto it = m_payloads.find(msgNo);
    return it == m_payloads.end() ? nullptr : it->second;
}

template <class Traits>
void CPayloadBank<Traits>::Clear()
{
    Payloads old;
    {
        std::lock_guard lock(m_lock);
        old.swap(m_payloads);
        m_order.clear();
        m_order.shrink_to_fit();
        m_bytes = 0;
        m_letGoBelow.store(0, std::memory_order_relaxed);
    }
    // The payloads are freed here, outside the lock, unless a reader still holds one.
}

template <class Traits>
size_t CPayloadBank<Traits>::Count() const
{
    std::lock_guard lock(m_lock);
    return m_payloads.size();
}

template <class Traits>
size_t CPayloadBank<Traits>::Bytes() const
{
    std::lock_guard lock(m_lock);
    return m_bytes;
}

template <class Traits>
size_t CPayloadBank<Traits>::MaxBytes() const
{
    std::lock_guard lock(m_lock);
    return m_maxBytes;
}

template <class Traits>
void CPayloadBank<Traits>::SetMaxBytes(size_t bytes)
{
    Released released;
    std::lock_guard lock(m_lock);
    m_maxBytes = bytes;
    Shrink(released);
}

template <class Traits>
void CPayloadBank<Traits>::SetSource(std::shared_ptr<IPayloadSource> source)
{
    std::lock_guard lock(m_lock);
    m_hasSource.store(source != nullptr, std::memory_order_relaxed);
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
