#pragma once
#include "core/CThread.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

// Frees what it is handed on its own thread "CallflowRelease": the rows of a long capture,
// millions of small blocks, which a closing window or a clear would otherwise free on the
// user-interface thread, holding it for half a second and more.
//
// Owned by the module's manager, which outlives every frame. Objects are freed in the order
// handed; the destructor stops the thread once everything handed is freed. Release from any
// thread.
class CDeferredRelease : private CThread {
public:
    static constexpr const char* kName = "CallflowRelease";

    CDeferredRelease();
    ~CDeferredRelease() override;

    // Takes the object over; it is destroyed on the thread (here, should the thread be gone).
    template <typename T>
    void Release(T object)
    {
        Hand(std::make_shared<T>(std::move(object)));
    }
    void Hand(std::shared_ptr<void> object);

private:
    void Process() override;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<void>> m_handed;
    bool m_running = false;
    bool m_closing = false;
};
