#pragma once
#include "core/CThread.h"

#include <atomic>

class CJobManager;

// One pool thread: takes jobs from its manager until the manager has none left for it.
// It ends only when CJobManager::WaitForJob says so, never on its stop flag.
class CJobWorker : public CThread {
public:
    explicit CJobWorker(CJobManager& manager);
    ~CJobWorker() override;

    // The kernel's id of the worker's thread; 0 until it has started.
    unsigned GetThreadId() const { return m_threadId.load(); }

protected:
    void BeforeProcess() override;
    void Process() override;

private:
    CJobManager& m_manager;
    std::atomic<unsigned> m_threadId{0};
};
