#include "CCallbackGate.h"

#include <algorithm>

namespace {

// The gates whose callbacks this thread is inside, innermost last (plain data: no thread
// exit work in a library that may be unloaded).
constexpr int kMaxNesting = 16;
thread_local const CCallbackGate* t_inside[kMaxNesting];
thread_local int t_depth = 0;

int OwnCalls(const CCallbackGate* gate)
{
    return static_cast<int>(std::count(t_inside, t_inside + std::min(t_depth, kMaxNesting), gate));
}

} // namespace

std::shared_ptr<const CCallbackGate::Entries> CCallbackGate::Enter()
{
    std::lock_guard lock(m_mutex);
    if (!m_entries || m_entries->empty())
        return nullptr;
    ++m_active;
    if (t_depth < kMaxNesting)
        t_inside[t_depth] = this;
    ++t_depth;
    return m_entries;
}

void CCallbackGate::Leave()
{
    {
        std::lock_guard lock(m_mutex);
        --m_active;
        --t_depth;
    }
    m_idle.notify_all();
}

void CCallbackGate::Replace(std::shared_ptr<const Entries> entries, std::unique_lock<std::mutex>& lock)
{
    m_entries = std::move(entries);
    // Calls that began before the change run to their end; our own thread's call is one of
    // them when a callback changes the gate, and is not waited for.
    const int own = OwnCalls(this);
    m_idle.wait(lock, [&] { return m_active <= own; });
}

void CCallbackGate::Set(void* user, void* func)
{
    std::unique_lock lock(m_mutex);
    auto entries = std::make_shared<Entries>();
    if (func)
        entries->push_back({user, func});
    Replace(std::move(entries), lock);
}

void CCallbackGate::Add(void* user, void* func)
{
    std::unique_lock lock(m_mutex);
    auto entries = std::make_shared<Entries>(m_entries ? *m_entries : Entries{});
    const Entry entry{user, func};
    if (!func || std::find(entries->begin(), entries->end(), entry) != entries->end())
        return;
    entries->push_back(entry);
    m_entries = std::move(entries); // nothing taken away: no need to wait
}

void CCallbackGate::Put(void* user, void* func)
{
    if (!func)
        return;
    std::unique_lock lock(m_mutex);
    auto entries = std::make_shared<Entries>(m_entries ? *m_entries : Entries{});
    const auto it = std::find_if(entries->begin(), entries->end(), [user](const Entry& e) { return e.user == user; });
    if (it == entries->end()) {
        entries->push_back({user, func});
        m_entries = std::move(entries);
        return;
    }
    it->func = func;
    Replace(std::move(entries), lock); // the old callback may be running: wait for it
}

bool CCallbackGate::Remove(void* user, void* func)
{
    std::unique_lock lock(m_mutex);
    if (!m_entries)
        return false;
    auto entries = std::make_shared<Entries>(*m_entries);
    const auto it = std::find(entries->begin(), entries->end(), Entry{user, func});
    if (it == entries->end())
        return false;
    entries->erase(it);
    Replace(std::move(entries), lock);
    return true;
}

bool CCallbackGate::Empty() const
{
    std::lock_guard lock(m_mutex);
    return !m_entries || m_entries->empty();
}
