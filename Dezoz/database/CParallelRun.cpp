/*
 * Starts a thread for each task after the first, runs the first on the caller, and parks each
 * exception in the slot of its task until all threads have ended.
 */
#include "CParallelRun.h"

#include "platform/CThreadName.h"
#include "platform/CThreadPriority.h"

#include <exception>
#include <thread>

void CParallelRun::Run(const std::vector<std::function<void()>>& tasks, const std::string& prefix)
{
    std::vector<std::exception_ptr> failures(tasks.size());
    {
        // Declared after failures and in an inner block, so the joins finish before the slots are
        // read.
        std::vector<std::jthread> threads;
        threads.reserve(tasks.size());
        for (size_t i = 1; i < tasks.size(); ++i)
            threads.emplace_back([&, i] {
                CThreadName::SetCurrent(prefix + std::to_string(i));
                CThreadPriority::SetCurrentBulk();
                try {
                    tasks[i]();
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        try {
            if (!tasks.empty())
                tasks[0]();
        } catch (...) {
            failures[0] = std::current_exception();
        }
    } // the threads are joined here
    // If tasks 1 and 3 both fail, task 1's exception is thrown and the other is dropped.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
