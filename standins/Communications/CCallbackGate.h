#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The callbacks registered for one purpose (receive, status, throughput): called from the
// library's threads, changed from any thread. When Set, Add or Remove returns, no call of
// a callback that was taken away is running any more, and none will start; a callback that
// changes the gate from inside a call does not wait for itself.
class CCallbackGate {
public:
    struct Entry {
        void* user = nullptr;
        void* func = nullptr;
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::vector<Entry>;

    // Replaces every entry by the one given (none when func is null).
    void Set(void* user, void* func);
    // Adds an entry (an equal one is not added twice).
    void Add(void* user, void* func);
    // The user's one entry: replaces the entry this user has, else adds one.
    void Put(void* user, void* func);
    // Removes the entry; false when there was none.
    bool Remove(void* user, void* func);
    bool Empty() const;

    // Calls call(user, func) for each entry, on the calling thread.
    template <class Call>
    void Invoke(Call&& call)
    {
        std::shared_ptr<const Entries> entries = Enter();
        if (!entries)
            return;
        try {
            for (const Entry& e : *entries)
                call(e.user, e.func);
        } catch (...) {
            Leave();
            throw;
        }
        Leave();
    }

private:
    std::shared_ptr<const Entries> Enter();
    void Leave();
    void Replace(std::shared_ptr<const Entries> entries, std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::shared_ptr<const Entries> m_entries;
    int m_active = 0; // calls in progress, on all threads
};
