#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The saved-log job's messages to itself (WM_TD_JOB_*, TraceDeckMessages.h), typed: one
// static post per message for its IMC handlers, one handler per message that
// CProcessOfflineJob implements; the binding unpacks the raw parameters. What does not fit
// (the log's path, a message box's text) waits in the job.
//
// Posts from any thread; the handlers run on the sink's thread (the user-interface thread).
class IProcessOfflineJobMessages : public IMessageProc {
public:
    // WM_USER+433: a new log is about to be loaded.
    virtual void OnLoadingLog() = 0;
    // WM_USER+434: a new log was loaded, with its range.
    virtual void OnLogLoaded(uint64_t first, uint64_t last) = 0;
    // WM_USER+439: a new log was loaded whose range could not be read.
    virtual void OnLogRangeFailed() = 0;

    static bool PostLoadingLog(IWorkerEventSink* sink);
    static bool PostLogLoaded(IWorkerEventSink* sink, uint64_t first, uint64_t last);
    static bool PostLogRangeFailed(IWorkerEventSink* sink);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IProcessOfflineJobMessages() = default;
};
