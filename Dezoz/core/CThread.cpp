/*
 * Runs a body on its own thread and lets other threads stop it and learn when it has ended. Create
 * starts Run, which calls BeforeProcess, Process and AfterProcess and then marks the run's shared
 * state as done; StopThread, StopAndWait and IsRunning look at that mark. Stopping is a request:
 * the body must watch the stop flag or event itself. The state is held by both the run and the
 * object, so it can outlive either.
 */
#include "CThread.h"

#include "CCrashHandler.h"
#include "CLog.h"
#include "IRunnable.h"
#include "platform/CThreadName.h"

#include <cerrno>
#include <exception>
#include <system_error>
#include <unistd.h>

namespace {
// Set on each worker during its run, so a stop call can tell that it comes from the very thread it
// would wait for.
thread_local CThread* tCurrentWorker = nullptr;
}

CThread::CThread(std::string name, CThreadPriority::Role role) : m_name(std::move(name)), m_role(role) {}

CThread::CThread(IRunnable* runnable, std::string name) : m_runnable(runnable), m_name(std::move(name)) {}

CThread::~CThread()
{
    StopAndWait();
}

void CThread::Process()
{
    if (m_runnable)
        m_runnable->Run();
}

// A negative ms waits without limit and returns true. The predicate is checked before waiting, so
// a run that has already ended is not missed.
bool CThread::WaitDone(const std::shared_ptr<RunState>& state, int ms) const
{
    std::unique_lock lock(state->mutex);
    auto done = [&] { return state->done; };
    if (ms < 0) {
        state->cond.wait(lock, done);
        return true;
    }
    return state->cond.wait_for(lock, std::chrono::milliseconds(ms), done);
}

bool CThread::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable() || !m_state)
        return false;
    std::lock_guard stateLock(m_state->mutex);
    return !m_state->done;
}

void CThread::Create()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_thread.joinable() && m_state) {
            bool done;
            {
                std::lock_guard stateLock(m_state->mutex);
                done = m_state->done;
            }
            if (!done) {
                CLog::GetInstance().LogFunction(LL_ERROR, "CThread::Create", __LINE__,
                                                "fatal error creating thread " + m_name + " - old thread id not null");
                CLog::GetInstance().Close(); // the line must reach the file before the process ends
                _exit(1);
            }
        }
    }
    // Joins a run that has ended but was not joined; assigning to a joinable std::thread would
    // terminate the process.
    StopThread(true);
    // A run let go earlier must end (its stop flag is set) before a new run clears that flag.
    if (m_state)
        WaitDone(m_state, -1);

    std::lock_guard lock(m_mutex);
    m_stop = false;
    m_stopEvent.Reset();
    m_state = std::make_shared<RunState>();
    m_thread = std::thread(&CThread::Run, this, m_state);
}

void CThread::Run(std::shared_ptr<RunState> state)
{
    tCurrentWorker = this;
    CThreadName::SetCurrent(m_name);
    CThreadPriority::SetCurrent(m_role);
    CCrashHandler::PrepareThread();
    const unsigned id = CThreadName::CurrentId();
    try {
        ZLOG_DEBUG("Thread %s (0x%x) start", m_name.c_str(), id);
        BeforeProcess();
        Process();
        AfterProcess();
        ZLOG_DEBUG("Thread %s (0x%x) terminating", m_name.c_str(), id);
    } catch (const std::exception& e) {
        ZLOG_WARNING("Thread Terminating with Exception: %s", e.what());
    } catch (...) {
        ZLOG_WARNING("Thread Terminating with Exception, LastErr:%d", errno);
    }
    tCurrentWorker = nullptr;
    // Nothing below may touch this object: its owner may free it as soon as done is set.
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->cond.notify_all();
}

void CThread::StopThread(bool wait)
{
    try {
        m_stop = true;
        m_stopEvent.Set();
        if (!wait || tCurrentWorker == this)
            return;
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        // A run that ends within 1000 ms is joined; a slower one is detached to bound the wait.
        if (WaitDone(m_state, kStopWaitMs))
            m_thread.join();
        else
            m_thread.detach(); // runs on unattached; m_state tells when it is done
    } catch (const std::exception& e) {
        ZLOG_WARNING("stop thread error: %s", e.what());
    } catch (...) {
        ZLOG_WARNING("stop thread error: %d", errno);
    }
}

void CThread::StopAndWait()
{
    m_stop = true;
    m_stopEvent.Set();
    if (tCurrentWorker == this) {
        std::lock_guard lock(m_mutex);
        // A thread cannot join itself, and a std::thread destroyed while joinable ends the
        // process.
        if (m_thread.joinable())
            m_thread.detach();
        return;
    }
    std::lock_guard lock(m_mutex);
    // Also covers a run that StopThread detached, which join can no longer wait for.
    if (m_state)
        WaitDone(m_state, -1);
    if (m_thread.joinable())
        m_thread.join();
}

std::thread BeginThread(unsigned (*procedure)(void*), void* parameter, const std::string& name)
{
    try {
        // The name is copied into the thread, but the parameter is a bare pointer, so what it
        // points to must live as long as the procedure uses it.
        return std::thread([procedure, parameter, name] {
            CThreadName::SetCurrent(name);
            CCrashHandler::PrepareThread();
            procedure(parameter);
        });
    } catch (const std::system_error& e) {
        ZLOG_ERROR("cannot start thread %s: %s", name.c_str(), e.what());
        return {};
    }
}
