/*
 * Owns the one filter set shared by the panes; the pane arguments are ignored. The public methods
 * take m_mutex and then create, drop, change or ask that set, so calls from several threads are
 * served one after another. m_generation goes up when the set is created or dropped, but not when
 * its filters change.
 */
#include "CFilterMgr.h"

#include "CAllFilterEx.h"

namespace {

constexpr int kSetKey = 0;
constexpr int kSetDevice = 0;

} // namespace

CFilterMgr& CFilterMgr::Instance()
{
    static CFilterMgr manager;
    return manager;
}

CFilterMgr::CFilterMgr() = default;
CFilterMgr::~CFilterMgr() = default;

// The caller holds m_mutex. A set already there is kept with its settings, and the generation
// stays.
void CFilterMgr::AddDefaultLocked()
{
    if (!m_sets.empty())
        return;
    m_sets.emplace(kSetKey, std::make_shared<CAllFilterEx>(kSetDevice));
    m_generation.fetch_add(1, std::memory_order_release);
}

void CFilterMgr::ClearLocked()
{
    if (m_sets.empty())
        return;
    m_sets.clear();
    m_generation.fetch_add(1, std::memory_order_release);
}

int CFilterMgr::AddNewDefaultFilter(int)
{
    std::lock_guard lock(m_mutex);
    AddDefaultLocked();
    return 1;
}

int CFilterMgr::RegisterFilterPane(int)
{
    std::lock_guard lock(m_mutex);
    AddDefaultLocked();
    return 1;
}

void CFilterMgr::RefreshFilterPane(int, int)
{
    std::lock_guard lock(m_mutex);
    // With a set in place the generation rises by 2, say from 5 to 7; whoever still holds the old
    // pointer keeps the old set.
    ClearLocked();
    AddDefaultLocked();
}

void CFilterMgr::DeleteOldFilter(int)
{
    std::lock_guard lock(m_mutex);
    ClearLocked();
}

std::shared_ptr<CAllFilterEx> CFilterMgr::GetAllFilter(int pane)
{
    uint64_t generation = 0;
    return GetAllFilter(pane, generation);
}

std::shared_ptr<CAllFilterEx> CFilterMgr::GetAllFilter(int, uint64_t& generation)
{
    std::lock_guard lock(m_mutex);
    // Read under the same lock as the set, so the two belong together; the mutex gives the
    // ordering that relaxed leaves out.
    generation = m_generation.load(std::memory_order_relaxed);
    const auto it = m_sets.find(kSetKey);
    return it == m_sets.end() ? nullptr : it->second;
}

void CFilterMgr::SetFilterPass(int, int kind, uint32_t msgId, int pass)
{
    std::lock_guard lock(m_mutex);
    if (!m_sets.empty() && kind == CAllFilterEx::kOmnitraceFilter)
        m_sets.begin()->second->SetPassFilter(kind, msgId, pass);
}

void CFilterMgr::OpenEntireFilter()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, set] : m_sets)
        set->OpenFilters();
}

void CFilterMgr::CloseEntireFilter()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, set] : m_sets)
        set->CloseFilters();
}

void CFilterMgr::HideAllExceptOne(int, int kind, uint32_t msgId)
{
    std::lock_guard lock(m_mutex);
    if (!m_sets.empty())
        m_sets.begin()->second->HideAllExcept(kind, msgId);
}

int CFilterMgr::IsFilterPass(int, const std::shared_ptr<CZIRKMessage>& message)
{
    std::lock_guard lock(m_mutex);
    // No set means nothing is filtered.
    if (m_sets.empty())
        return 1;
    return m_sets.begin()->second->IsPassFilter(message) ? 1 : 0;
}
