#pragma once
#include "platform/CThreadPriority.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One named worker thread for an owner's slow steps (a file written, a child program run, a
// port opened), so that the owner's thread (the user-interface thread) never waits on them.
// A task is work for the worker that gives back a finish step; the worker hands the finish
// step to the poster, which queues it for the owner's thread (the Qt side: a queued call that
// is dropped when its window is gone), where it shows the result. Tasks run in the order
// they came; the thread starts with the first task and ends with the object. A task may bring
// its own poster.
//
// Threading: Run from any thread; the poster is called on the worker. The destructor drops
// the tasks not started, waits for the running one and joins the thread.
class CTaskThread {
public:
    using Finish = std::function<void()>;
    using Work = std::function<Finish()>;
    using Poster = std::function<void(Finish)>;

    // A bulk role puts the thread below the user-interface thread's priority (CThreadPriority).
    CTaskThread(std::string name, Poster poster, CThreadPriority::Role role = CThreadPriority::Role::normal);
    ~CTaskThread();
    CTaskThread(const CTaskThread&) = delete;
    CTaskThread& operator=(const CTaskThread&) = delete;

    // Queues the work; its finish step (when not empty) goes to the poster.
    void Run(Work work);
    // The same with a poster of its own (a thread shared by windows that come and go).
    void Run(Work work, Poster poster);
    // Tasks queued or running.
    size_t Pending() const;
    // Waits until no task is queued or running (tests, benchmarks, closing); false after the time-out.
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    const std::string& Name() const { return m_name; }

private:
    void Loop();

    const std::string m_name;
    const Poster m_poster;
    const CThreadPriority::Role m_role;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    struct Task {
        Work work;
        Poster poster;
    };
    std::deque<Task> m_tasks;
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;
};
