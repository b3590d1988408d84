#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Helper threads of one scan: Run hands the same piece of work to every member, the calling
// thread being member 0, and returns once all are done. The helpers are named "<name>1",
// "<name>2", ... and wait between runs; the destructor stops and joins them.
//
// Threading: construction, Run and destruction on the owning thread only; the work runs on
// the helpers and the owner at once and must share nothing unguarded but what it splits.
class CSearchCrew {
public:
    CSearchCrew(size_t helpers, const std::string& name);
    ~CSearchCrew();
    CSearchCrew(const CSearchCrew&) = delete;
    CSearchCrew& operator=(const CSearchCrew&) = delete;

    // Members, the owner included.
    size_t Size() const { return m_threads.size() + 1; }
    // work(member) on every member; an exception of a member is thrown again here.
    void Run(const std::function<void(size_t)>& work);

private:
    void Serve(size_t member);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void(size_t)>* m_work = nullptr; // under m_mutex
    unsigned long m_round = 0;
    size_t m_busy = 0;
    bool m_quit = false;
    std::exception_ptr m_error;
};
