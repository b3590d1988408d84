#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <thread>

// Collects the exit status of children that were started without being waited for (a
// debugger the user works in), so that none stays a zombie: each child's process descriptor
// (pidfd) is polled on the thread "ChildReaper", which reaps the child as soon as it ends.
// The thread starts with the first child and is stopped and joined by the destructor; a
// child still running then is left to the system (at the process's exit, init reaps it).
//
// Threading: Adopt and WaitEnded from any thread.
class CChildReaper {
public:
    CChildReaper();
    ~CChildReaper();
    CChildReaper(const CChildReaper&) = delete;
    CChildReaper& operator=(const CChildReaper&) = delete;

    // Takes over a child of this process; false (errno set) when its descriptor cannot be had,
    // in which case the child is reaped at once if it has ended already.
    bool Adopt(pid_t pid);
    // Waits until the child has been reaped (tests); false after the time-out.
    bool WaitEnded(pid_t pid, std::chrono::milliseconds timeout);

private:
    void Loop();
    void Wake();

    std::mutex m_mutex;
    std::condition_variable m_reaped;
    std::map<pid_t, int> m_children; // pid -> pidfd
    std::set<pid_t> m_ended;         // reaped, until a WaitEnded takes them
    int m_wakeFd = -1;               // eventfd: a new child, or stop
    bool m_quit = false;
    std::thread m_thread;
};
