/*
 * Packs the find dialog's notices into a message number with up to two parameters, and unpacks
 * them again in OnMessage. A post and its case must agree on which parameter holds which value,
 * since nothing else describes the layout.
 */
#include "IFindDialogLogicMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

bool IFindDialogLogicMessages::PostListReachedEnd(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FIND_REACH_EOF, "WM_TD_FIND_REACH_EOF");
}

bool IFindDialogLogicMessages::PostListStopped(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FIND_STOPPED, "WM_TD_FIND_STOPPED");
}

bool IFindDialogLogicMessages::PostLogRange(IWorkerEventSink* sink, uint64_t first, uint64_t last)
{
    // The second parameter is signed, so last is cast here and cast back in OnMessage; a last of
    // all ones travels as -1 and returns unchanged.
    return IWorkerEventSink::PostTo(sink, WM_TD_FIND_LOG_RANGE, "WM_TD_FIND_LOG_RANGE", first,
                                    static_cast<int64_t>(last));
}

bool IFindDialogLogicMessages::PostListReadError(IWorkerEventSink* sink, uint64_t last)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FIND_READ_ERROR, "WM_TD_FIND_READ_ERROR", last);
}

LRESULT IFindDialogLogicMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_TD_FIND_REACH_EOF:
        OnListReachedEnd();
        break;
    case WM_TD_FIND_STOPPED:
        OnListStopped();
        break;
    case WM_TD_FIND_LOG_RANGE:
        OnLogRange(wParam, static_cast<uint64_t>(lParam));
        break;
    case WM_TD_FIND_READ_ERROR:
        OnListReadError(wParam);
        break;
    default:
        // The return value is 0 either way, so only handled tells an unknown number apart.
        handled = false;
        break;
    }
    return 0;
}
