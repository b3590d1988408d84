#pragma once
#include "core/IMessageProc.h"

class IWorkerEventSink;

// The bookmark store's messages from its worker (WM_TD_BOOKMARK_*, TraceDeckMessages.h),
// typed: one static post per message for the worker, one handler per message that
// CBookmarkStore implements. Neither carries a parameter; what they report waits in the worker.
//
// Posts from any thread; the handlers run on the sink's thread (the user-interface thread).
class IBookmarkStoreMessages : public IMessageProc {
public:
    // WM_USER+450: another process holds the bookmark file.
    virtual void OnFileBusy() = 0;
    // WM_USER+460: a batch's messages were read.
    virtual void OnBatchRead() = 0;
    // WM_USER+437: a log's range and bookmark file were read (CacheLater).
    virtual void OnLoaded() = 0;

    static bool PostFileBusy(IWorkerEventSink* sink);
    static bool PostBatchRead(IWorkerEventSink* sink);
    static bool PostLoaded(IWorkerEventSink* sink);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IBookmarkStoreMessages() = default;
};
