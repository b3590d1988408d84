#pragma once
#include "core/CTaskThread.h"

class QObject;

// The poster of a task thread whose finish steps belong to a window: each finish step runs on
// the user-interface thread as a queued call, and is dropped unrun when the window is gone by
// then. The finish steps capture the window, never the core that owns the thread.
//
// Threading: made on the user-interface thread; the poster it gives is called from any thread
// while the application object lives.
class CQueuedPoster {
public:
    static CTaskThread::Poster For(QObject* window);
};
