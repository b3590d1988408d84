#pragma once

// How the scheduler treats a thread, set on the thread itself where it is named. Bulk threads
// (they cache saved logs, export, scan bookmarks or sort databases) run in the batch
// class at a nice value kBulkNiceStep above their own, so on a busy machine the road's threads
// and the user-interface thread, which keep the normal class and priority, get a processor
// first. A thread inherits both from the thread that starts it, and an unprivileged thread
// cannot raise its priority again: a thread a bulk thread starts is bulk too.
class CThreadPriority {
public:
    enum class Role { normal, bulk };

    static constexpr int kBulkNiceStep = 5;

    // Bulk: lowers the calling thread (once: a thread in the batch class already stays as it
    // is). Normal: leaves it as it is. False when the system refused; the thread runs on as it was.
    static bool SetCurrent(Role role);
    static bool SetCurrentBulk() { return SetCurrent(Role::bulk); }
};
