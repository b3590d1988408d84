#pragma once
#include "CIMCMessageWrapper.h"
#include "COptMessageObject.h"
#include "TraceDeckServices.h"
#include "core/CLog.h"
#include "core/CThread.h"
#include "core/IMessageProc.h"
#include "core/IWorkerEventSink.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The frame of the log viewer's workers over a log (the page reader, the search, the text
// export): a thread of its own, an observer of the module's IMC fan-out, an event sink made
// on the constructing (user-interface) thread with the worker as its handler, and the
// listeners that handler calls there.
//
// A worker calls Observe at the end of its constructor, once it is whole, and Shutdown first
// in its destructor, while it is still whole: Shutdown leaves the fan-out (no IMC handler is
// running once it returns), stops the thread and drops the sink with what is still queued, so
// no listener is called afterwards.
//
// Messages is the worker's typed messages class (an IMessageProc): its handlers are what the
// sink calls. The thread is a bulk one unless the worker asks for another role.
//
// Threading: construction, AddListener, Observe, Shutdown and destruction on the
// user-interface thread, which also runs the sink's handler (the worker's message handlers).
template <class Listener, class Messages>
class CLogWorker : public Messages, public COptMessageObject, public CThread {
public:
    // Listeners are not owned; they outlive the worker.
    void AddListener(Listener* listener) { m_listeners.push_back(listener); }

protected:
    CLogWorker(std::string threadName, const TraceDeckServices& services,
               CThreadPriority::Role role = CThreadPriority::Role::bulk)
        : CThread(std::move(threadName), role), m_services(services), m_sink(services.sinks(*this))
    {
    }
    ~CLogWorker() override = default;

    void Observe() { m_services.imc.AddObserver(this); }
    void Shutdown() noexcept
    {
        try {
            m_services.imc.RemoveObserver(this);
            StopAndWait();
            m_sink.reset();
        } catch (...) {
            ZLOG_WARNING("Exception thrown");
        }
    }

    const TraceDeckServices& m_services;
    std::vector<Listener*> m_listeners;
    std::unique_ptr<IWorkerEventSink> m_sink;
};
