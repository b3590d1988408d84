#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The search dialog's messages to itself (WM_TD_FIND_*, TraceDeckMessages.h), typed: one
// static post per message, one handler per message that CFindDialogLogic implements; the
// binding unpacks the raw parameters.
//
// Posts from any thread; the handlers run on the sink's thread (the user-interface thread).
class IFindDialogLogicMessages : public IMessageProc {
public:
    // WM_USER+442: a collecting scan read to the range's end.
    virtual void OnListReachedEnd() = 0;
    // WM_USER+443: a collecting scan ended before it.
    virtual void OnListStopped() = 0;
    // WM_USER+444: the loaded log's first and last numbers.
    virtual void OnLogRange(uint64_t first, uint64_t last) = 0;
    // WM_USER+445: a collecting scan failed at the last number read.
    virtual void OnListReadError(uint64_t last) = 0;

    static bool PostListReachedEnd(IWorkerEventSink* sink);
    static bool PostListStopped(IWorkerEventSink* sink);
    static bool PostLogRange(IWorkerEventSink* sink, uint64_t first, uint64_t last);
    static bool PostListReadError(IWorkerEventSink* sink, uint64_t last);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IFindDialogLogicMessages() = default;
};
