#pragma once
#include "core/IWorkerEventSink.h"

class CBankWrapper;
class CCustomizedFavorite;
class CDiskManager;
class CFilterMgr;
class CImcBulidIn;
class IClock;
class CIMCMessageWrapper;
class CListColumn;
class CLogColors;
class CMessageDispatcher;
class INotifier;

// What the log viewer's jobs and workers use from outside themselves, looked up once where
// the module is put together (its Init) or built by a test, and handed down by reference.
// Everything named here outlives every job and worker made with it.
struct TraceDeckServices {
    CIMCMessageWrapper& imc;
    CListColumn& columns;
    CLogColors& colors;
    CFilterMgr& filters;
    CMessageDispatcher& dispatcher;
    // Makes each worker's event sink on the user-interface thread.
    WorkerSinkFactory sinks;
    // Where message boxes go; they are raised on the user-interface thread.
    INotifier& notifier;
    // Device 0's database: a newly loaded log drops its decoded payload stores.
    CBankWrapper& database;
    // The IMC requests to the main window and the Logger (play state, logs, the loaded log).
    CImcBulidIn& requests;
    // Online paging's limit on the newest files; null when there is no disk manager.
    const CDiskManager* diskManager = nullptr;
    // What the workers' fixed waits and time limits read; null: the steady clock.
    IClock* clock = nullptr;
    // Add to Favorite Signal's list; null when there is none.
    CCustomizedFavorite* favorites = nullptr;
};
