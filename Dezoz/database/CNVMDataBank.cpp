#include "CNVMDataBank.h"

#include "core/CLog.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

CNVMDataBank& CNVMDataBank::Instance()
{
    static CNVMDataBank bank;
    return bank;
}

void CNVMDataBank::SetData(uint64_t msgNo, const std::string& name, const uint8_t* data, int length)
{
    if (length < 1 || length > kMaxLength)
        return;
    std::lock_guard lock(m_mutex);
    try {
        if (m_payloads.count(msgNo))
            return; // the first payload of a number stays
        std::unique_ptr<uint8_t[]> copy(data ? new (std::nothrow) uint8_t[length] : nullptr);
        if (!copy) {
            ZLOG_WARNING("create new failed, maybe memory is not enough!");
            return;
        }
        std::memcpy(copy.get(), data, static_cast<size_t>(length));
        auto pkg = std::make_shared<NVMPKG>();
        pkg->name = name;
        pkg->data = std::move(copy);
        pkg->length = length;
        m_payloads.emplace(msgNo, std::move(pkg));
    } catch (const std::exception&) {
        ZLOG_WARNING("Set data error : %d", errno);
    }
}

std::shared_ptr<const NVMPKG> CNVMDataBank::GetData(uint64_t msgNo) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_payloads.find(msgNo);
    return it == m_payloads.end() ? nullptr : it->second;
}

void CNVMDataBank::Clear()
{
    std::map<uint64_t, std::shared_ptr<const NVMPKG>> old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_payloads);
    }
    // The payloads are freed here, outside the lock, unless a reader still holds one.
}
