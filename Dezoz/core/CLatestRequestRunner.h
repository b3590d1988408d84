#pragma once
#include "CThread.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Runs slow requests (a decode through tshark, a search) one at a time on one named worker,
// where only the newest request matters: a request still waiting when a newer one comes is
// dropped unrun, and the result of a request that is no longer the newest when it finishes is
// discarded. A request is a task giving a text; the result callback gets the request's number
// and that text on the worker, and the owner posts it to its window.
//
// The callback's check and the post are not one step: a request may be superseded between
// them. The window's handler therefore asks IsLatest(number) again before it shows a result.
//
// Threading: Submit, Cancel and IsLatest from any thread; tasks and the callback run on the
// worker. The destructor drops what waits, waits for the running task and joins the worker.
class CLatestRequestRunner : private CThread {
public:
    using Task = std::function<std::string()>;
    using ResultCallback = std::function<void(uint64_t request, const std::string& result)>;

    CLatestRequestRunner(std::string threadName, ResultCallback onResult);
    ~CLatestRequestRunner() override;

    // The new request's number (counting from 1); it replaces one that has not started.
    uint64_t Submit(Task task);
    // Drops what waits and makes every earlier request's result stale.
    void Cancel();
    bool IsLatest(uint64_t request) const;
    // Requests dropped unrun and results discarded, since construction.
    uint64_t DroppedCount() const;
    uint64_t DiscardedCount() const;

protected:
    void Process() override;

private:
    bool TakeNext(uint64_t& request, Task& task);

    const ResultCallback m_onResult;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Task m_waiting; // empty when nothing waits
    uint64_t m_waitingRequest = 0;
    uint64_t m_latest = 0;
    uint64_t m_dropped = 0;
    uint64_t m_discarded = 0;
    bool m_quit = false;
};
