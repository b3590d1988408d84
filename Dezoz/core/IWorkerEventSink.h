#pragma once
#include "CLog.h"
#include "IMessageProc.h"

#include <cstdint>
#include <functional>
#include <memory>

// Where a worker thread reports: Post queues a window message (WM_USER + n) for the sink's
// thread, whose handler (the IMessageProc the sink was made for) runs it there. Worker threads
// and IMC handlers never call a window or an observer directly; they post here.
//
// A parameter carries a whole 64-bit message number; anything larger stays in the worker's
// members under its own lock and the handler picks it up.
//
// Nobody posts a raw number: each receiver's messages class (I<Receiver>Messages) has one typed
// post per message, which packs the parameters and calls PostTo, and the unpacking binding
// that runs its typed handlers.
//
// Threading: Post from any thread while the sink lives. The owner stops every thread that
// may post before it destroys the sink. Destroying the sink drops what is still queued: no
// handler runs after the sink is gone.
class IWorkerEventSink {
public:
    virtual ~IWorkerEventSink() = default;
    // False when the event cannot be queued.
    virtual bool Post(unsigned message, uint64_t wParam, int64_t lParam) = 0;

    // A typed post's way in: false without a sink or when it cannot queue, logged with the
    // message's name. Inline, so that the log is the posting module's.
    static bool PostTo(IWorkerEventSink* sink, unsigned message, const char* name, uint64_t wParam = 0,
                       int64_t lParam = 0)
    {
        if (sink && sink->Post(message, wParam, lParam))
            return true;
        ZLOG_ERROR("cannot post %s (WM_USER+%u)", name, message - WM_USER);
        return false;
    }
};

// How a worker gets its sink: it calls the factory with itself as the handler, on the thread
// the handler is to run on (the worker's constructor runs on the user-interface thread).
// The Qt part hands out hidden message windows, core tests queues they drain themselves.
using WorkerSinkFactory = std::function<std::unique_ptr<IWorkerEventSink>(IMessageProc& handler)>;
