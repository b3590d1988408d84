/*
 * Creates the settings on first use and deletes them on request; both happen under one mutex,
 * while later readers need just the atomic pointer.
 */
#include "CFormatData.h"

#include <mutex>

std::atomic<CFormatData*> CFormatData::m_pInstance{nullptr};

namespace {

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

CFormatData& CFormatData::Instance()
{
    if (CFormatData* current = m_pInstance.load(std::memory_order_acquire))
        return *current;
    std::lock_guard lock(InstanceMutex());
    // Looked up again under the lock, since another thread may have created the object after the
    // first load.
    CFormatData* current = m_pInstance.load(std::memory_order_relaxed);
    if (!current) {
        current = new CFormatData;
        m_pInstance.store(current, std::memory_order_release);
    }
    return *current;
}

void CFormatData::DestroyInstance()
{
    std::lock_guard lock(InstanceMutex());
    CFormatData* current = m_pInstance.exchange(nullptr, std::memory_order_acq_rel);
    if (!current)
        return;
    current->SetFindSettingss();
    // References handed out by Instance dangle from here on.
    delete current;
}

void CFormatData::SetFindSettingss()
{
    if (m_nNumberBase == 0)
        m_cNumberLetter = 'u';
    else if (m_nNumberBase == 1)
        m_cNumberLetter = 'X';
}
