#pragma once
#include "core/CTaskThread.h"

#include <deque>
#include <mutex>

// The finish steps a worker (CTaskThread) handed over, waiting for the user-interface
// thread: the worker's poster pushes each one and posts its owner's "done" message, whose
// handler runs them all in the order they came.
//
// Threading: Push from any thread; RunAll on the user-interface thread.
class CFinishQueue {
public:
    void Push(CTaskThread::Finish finish)
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(finish));
    }
    // Runs every waiting step, and those pushed meanwhile; an empty step is skipped.
    void RunAll()
    {
        for (;;) {
            CTaskThread::Finish finish;
            {
                std::lock_guard lock(m_mutex);
                if (m_steps.empty())
                    return;
                finish = std::move(m_steps.front());
                m_steps.pop_front();
            }
            if (finish)
                finish();
        }
    }

private:
    std::mutex m_mutex;
    std::deque<CTaskThread::Finish> m_steps;
};
