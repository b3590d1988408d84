/*
 * Turns three parameterless notices into posted messages and back: each post hands its number and
 * that number's name to the sink, and OnMessage picks the matching handler from the number alone.
 */
#include "IBookmarkStoreMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

bool IBookmarkStoreMessages::PostFileBusy(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_BOOKMARK_FILE_BUSY, "WM_TD_BOOKMARK_FILE_BUSY");
}

bool IBookmarkStoreMessages::PostBatchRead(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_BOOKMARK_BATCH_READ, "WM_TD_BOOKMARK_BATCH_READ");
}

bool IBookmarkStoreMessages::PostLoaded(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_BOOKMARK_LOADED, "WM_TD_BOOKMARK_LOADED");
}

LRESULT IBookmarkStoreMessages::OnMessage(unsigned message, WPARAM, LPARAM, bool& handled)
{
    switch (message) {
    case WM_TD_BOOKMARK_FILE_BUSY:
        OnFileBusy();
        break;
    case WM_TD_BOOKMARK_BATCH_READ:
        OnBatchRead();
        break;
    case WM_TD_BOOKMARK_LOADED:
        OnLoaded();
        break;
    default:
        // The only write to handled: for a known number the caller's value stays as it was passed
        // in.
        handled = false;
        break;
    }
    return 0;
}
