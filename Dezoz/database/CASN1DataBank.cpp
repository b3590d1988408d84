#include "CASN1DataBank.h"

#include "core/CLog.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

CASN1DataBank& CASN1DataBank::Instance()
{
    static CASN1DataBank bank;
    return bank;
}

void CASN1DataBank::SetData(uint64_t msgNo, const std::string& name, const uint8_t* data, int length,
                            const std::string& msgName)
{
    if (length < 1 || length > kMaxLength)
        return;
    std::unique_lock lock(m_lock);
    try {
        if (m_payloads.count(msgNo))
            return; // the first payload of a number stays
        std::unique_ptr<uint8_t[]> copy(data ? new (std::nothrow) uint8_t[length] : nullptr);
        if (!copy) {
            ZLOG_WARNING("create new failed, maybe memory is not enough!");
            return;
        }
        std::memcpy(copy.get(), data, static_cast<size_t>(length));
        auto pkg = std::make_shared<ASN1PKG>();
        pkg->name = name;
        if (msgName.find("rndis") != std::string::npos)
            pkg->name += "/rndis";
        else if (msgName.find("_eth_") != std::string::npos)
            pkg->name += "/eth";
        pkg->data = std::move(copy);
        pkg->length = length;
        m_payloads.emplace(msgNo, std::move(pkg));
    } catch (const std::exception&) {
        ZLOG_WARNING("Set data error : %d, msg :%llu, name:%s, len:%d", errno,
                     static_cast<unsigned long long>(msgNo), name.c_str(), length);
    }
}

std::shared_ptr<const ASN1PKG> CASN1DataBank::GetData(uint64_t msgNo) const
{
    std::shared_lock lock(m_lock);
    auto it = m_payloads.find(msgNo);
    return it == m_payloads.end() ? nullptr : it->second;
}

void CASN1DataBank::Clear()
{
    std::map<uint64_t, std::shared_ptr<const ASN1PKG>> old;
    {
        std::unique_lock lock(m_lock);
        old.swap(m_payloads);
    }
    // The payloads are freed here, outside the lock, unless a reader still holds one.
}
