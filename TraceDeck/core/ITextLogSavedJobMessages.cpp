/*
 * Carries the export's steps through its sink to the job's handlers. A message number travels in
 * wParam, and the second value, the range's end or the result, in lParam; the prepared event
 * instead puts its yes or no in wParam.
 */
#include "ITextLogSavedJobMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

bool ITextLogSavedJobMessages::PostPrepared(IWorkerEventSink* sink, bool found)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SAVE_LOG_PREPARED, "WM_TD_SAVE_LOG_PREPARED", found ? 1 : 0);
}

bool ITextLogSavedJobMessages::PostSaveProgress(IWorkerEventSink* sink, uint64_t number)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SAVE_LOG_PROGRESS, "WM_TD_SAVE_LOG_PROGRESS", number);
}

bool ITextLogSavedJobMessages::PostSaveStarted(IWorkerEventSink* sink, uint64_t from, uint64_t to)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SAVE_LOG_START, "WM_TD_SAVE_LOG_START", from, static_cast<int64_t>(to));
}

// The result can be negative: kOutputFailed, -1, is widened with its sign into lParam, and the
// cast to int in OnMessage gives -1 again.
bool ITextLogSavedJobMessages::PostSaveEnded(IWorkerEventSink* sink, uint64_t last, int result)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SAVE_LOG_END, "WM_TD_SAVE_LOG_END", last, result);
}

LRESULT ITextLogSavedJobMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_TD_SAVE_LOG_PREPARED:
        // The post sends 1 or 0, but whatever is not zero counts as found.
        OnPrepared(wParam != 0);
        break;
    case WM_TD_SAVE_LOG_PROGRESS:
        OnSaveProgress(wParam);
        break;
    case WM_TD_SAVE_LOG_START:
        OnSaveStarted(wParam, static_cast<uint64_t>(lParam));
        break;
    case WM_TD_SAVE_LOG_END:
        OnSaveEnded(wParam, static_cast<int>(lParam));
        break;
    default:
        handled = false;
        break;
    }
    return 0;
}
