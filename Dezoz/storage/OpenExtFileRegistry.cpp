/*
 * Hands out holds on paths through one entry per path, each with its own mutex and condition
 * variable, so that waiting for one path does not block the others. Lock and Unlock both get their
 * entry from Find, which holds the map's mutex just for the lookup.
 */
#include "OpenExtFileRegistry.h"

#include <condition_variable>
#include <thread>
#include <unistd.h>

struct OpenExtFileRegistry::Entry {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::thread::id holder;
    pid_t process = 0; // a child made by fork inherits the entry, not the hold
    bool HeldHere() const { return held && process == getpid(); }
};

OpenExtFileRegistry& OpenExtFileRegistry::Instance()
{
    static OpenExtFileRegistry registry;
    return registry;
}

std::shared_ptr<OpenExtFileRegistry::Entry> OpenExtFileRegistry::Find(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto& entry = m_entries[path];
    if (!entry)
        entry = std::make_shared<Entry>();
    return entry;
}

bool OpenExtFileRegistry::Lock(const std::string& path)
{
    const std::shared_ptr<Entry> entry = Find(path);
    std::unique_lock lock(entry->mutex);
    if (entry->HeldHere() && entry->holder == std::this_thread::get_id())
        return false;
    // In a forked child a hold copied from the parent fails HeldHere, so it does not make the
    // child wait.
    entry->released.wait(lock, [&] { return !entry->HeldHere(); });
    entry->held = true;
    entry->holder = std::this_thread::get_id();
    entry->process = getpid();
    return true;
}

void OpenExtFileRegistry::Unlock(const std::string& path)
{
    const std::shared_ptr<Entry> entry = Find(path);
    {
        std::lock_guard lock(entry->mutex);
        entry->held = false;
        entry->holder = {};
    }
    // One waiter is enough, as one thread can take the path; the entry's mutex is already free
    // when it wakes.
    entry->released.notify_one();
}
