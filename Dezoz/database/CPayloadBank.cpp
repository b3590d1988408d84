#include "CPayloadBank.h"

#include "ASN1PKG.h"
#include "CASN1DataBank.h"
#include "CNVMDataBank.h"
#include "NVMPKG.h"
#include "core/CLog.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

template <class Traits>
void CPayloadBank<Traits>::Store(uint64_t msgNo, const std::string& name, std::string_view suffix,
                                 const uint8_t* data, int length)
{
    if (length < 1 || length > kMaxLength)
        return;
    std::unique_lock lock(m_lock);
    try {
        if (m_payloads.count(msgNo))
            return; // the first payload of a number stays
        std::unique_ptr<uint8_t[]> copy(data ? new (std::nothrow) uint8_t[length] : nullptr);
        if (!copy) {
            ZLOG_AS(LL_WARNING, Traits::kSetData, "create new failed, maybe memory is not enough!");
            return;
        }
        std::memcpy(copy.get(), data, static_cast<size_t>(length));
        auto pkg = std::make_shared<Package>();
        pkg->name = name;
        pkg->name += suffix;
        pkg->data = std::move(copy);
        pkg->length = length;
        m_bytes += EntryBytes(*pkg);
        m_payloads.emplace(msgNo, std::move(pkg));
    } catch (const std::exception&) {
        if constexpr (Traits::kDetailedError)
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d, msg :%llu, name:%s, len:%d", errno,
                    static_cast<unsigned long long>(msgNo), name.c_str(), length);
        else
            ZLOG_AS(LL_WARNING, Traits::kSetData, "Set data error : %d", errno);
    }
}

template <class Traits>
std::shared_ptr<const typename Traits::Package> CPayloadBank<Traits>::GetData(uint64_t msgNo) const
{
    std::shared_lock lock(m_lock);
    auto it = m_payloads.find(msgNo);
    return it == m_payloads.end() ? nullptr : it->second;
}

template <class Traits>
void CPayloadBank<Traits>::Clear()
{
    Payloads old;
    {
        std::unique_lock lock(m_lock);
        old.swap(m_payloads);
        m_bytes = 0;
    }
    // The payloads are freed here, outside the lock, unless a reader still holds one.
}

template <class Traits>
size_t CPayloadBank<Traits>::Count() const
{
    std::shared_lock lock(m_lock);
    return m_payloads.size();
}

template <class Traits>
size_t CPayloadBank<Traits>::Bytes() const
{
    std::shared_lock lock(m_lock);
    return m_bytes;
}

template <class Traits>
size_t CPayloadBank<Traits>::EntryBytes(const Package& pkg)
{
    // A tree node (three links and a colour beside the pair), the shared block that holds the
    // package, a name longer than the string's own room, and the bytes.
    constexpr size_t kNode = 4 * sizeof(void*) + sizeof(typename Payloads::value_type);
    constexpr size_t kShared = sizeof(void*) + 2 * sizeof(int) + sizeof(Package);
    const size_t name = pkg.name.capacity() > 15 ? pkg.name.capacity() + 1 : 0;
    return kNode + kShared + name + static_cast<size_t>(pkg.length);
}

template class CPayloadBank<ASN1BankTraits>;
template class CPayloadBank<NVMBankTraits>;
