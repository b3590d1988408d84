/*
 * Sends the saved-log job's load events through its sink and dispatches them to the job's
 * handlers. Only the loaded event has parameters: the range's first number in wParam and its last
 * in lParam.
 */
#include "IProcessOfflineJobMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

bool IProcessOfflineJobMessages::PostLoadingLog(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_JOB_LOADING_LOG, "WM_TD_JOB_LOADING_LOG");
}

// lParam is signed, so last is cast to int64_t here and back to uint64_t in OnMessage; in 64-bit
// parameters the round trip keeps every bit.
bool IProcessOfflineJobMessages::PostLogLoaded(IWorkerEventSink* sink, uint64_t first, uint64_t last)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_JOB_LOG_LOADED, "WM_TD_JOB_LOG_LOADED", first,
                                    static_cast<int64_t>(last));
}

bool IProcessOfflineJobMessages::PostLogRangeFailed(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_JOB_RANGE_FAILED, "WM_TD_JOB_RANGE_FAILED");
}

LRESULT IProcessOfflineJobMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_TD_JOB_LOADING_LOG:
        OnLoadingLog();
        break;
    case WM_TD_JOB_LOG_LOADED:
        OnLogLoaded(wParam, static_cast<uint64_t>(lParam));
        break;
    case WM_TD_JOB_RANGE_FAILED:
        OnLogRangeFailed();
        break;
    default:
        // Known numbers leave handled as the caller set it.
        handled = false;
        break;
    }
    return 0;
}
