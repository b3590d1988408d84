#pragma once
#include "platform/CEvent.h"
#include "platform/CThreadPriority.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class IRunnable;

// Base of every worker thread: a name, a stop flag and stop event the body watches,
// one thread per run, and a bounded wait when stopping. A bulk thread (a saved log's reader,
// a search, an export, a scan) runs below the road's and the user-interface thread's priority.
//
// A subclass whose Process uses its own members calls StopAndWait() in its destructor:
// by the time ~CThread runs, the subclass part is already gone.
class CThread {
public:
    explicit CThread(std::string name, CThreadPriority::Role role = CThreadPriority::Role::normal);
    CThread(IRunnable* runnable, std::string name);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    void Create();
    virtual void StopThread(bool wait = true);
    bool IsRunning() const;
    bool IsStopping() const { return m_stop.load(); }
    const std::string& GetName() const { return m_name; }

    static constexpr int kStopWaitMs = 1000;

protected:
    virtual void BeforeProcess() {}
    virtual void AfterProcess() {}
    virtual void Process();

    // Stops and waits for the run to end, however long it takes.
    void StopAndWait();
    // Sleeps until a stop is requested or the time passes; true when a stop was requested.
    bool WaitForStop(std::chrono::milliseconds timeout) { return m_stopEvent.Wait(timeout); }

    std::atomic<bool> m_stop{false};
    CEvent m_stopEvent{true, true};

private:
    // Outlives the object when a run is let go, so a late run never touches freed state.
    struct RunState {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
    };

    void Run(std::shared_ptr<RunState> state);
    bool WaitDone(const std::shared_ptr<RunState>& state, int ms) const;

    mutable std::mutex m_mutex;
    std::thread m_thread;
    std::shared_ptr<RunState> m_state;
    IRunnable* m_runnable = nullptr;
    std::string m_name;
    CThreadPriority::Role m_role = CThreadPriority::Role::normal;
};

// Starts a named worker thread on a plain procedure; the caller owns (joins) it.
// An empty std::thread means the thread could not be started.
std::thread BeginThread(unsigned (*procedure)(void*), void* parameter, const std::string& name);
