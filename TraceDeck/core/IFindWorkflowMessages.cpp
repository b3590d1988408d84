/*
 * Carries a scan's events to the sink's thread as posted messages. Each post places a message
 * number or range start in the first parameter, and a flag or range end in the second. OnMessage
 * reverses this and calls one handler per message. The two halves must change together, because
 * the parameters carry no type of their own.
 */
#include "IFindWorkflowMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

bool IFindWorkflowMessages::PostHitsWaiting(IWorkerEventSink* sink)
{
    // Carries no hit and no count, so the handler has to get the waiting hits elsewhere.
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_MSG_PARSED, "WM_TD_SEARCH_MSG_PARSED");
}

bool IFindWorkflowMessages::PostScanProgress(IWorkerEventSink* sink, uint64_t number)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_LOG_PROGRESS, "WM_TD_SEARCH_LOG_PROGRESS", number);
}

bool IFindWorkflowMessages::PostScanBegin(IWorkerEventSink* sink, uint64_t first, uint64_t last)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_LOG_BEGIN, "WM_TD_SEARCH_LOG_BEGIN", first,
                                    static_cast<int64_t>(last));
}

bool IFindWorkflowMessages::PostScanEnd(IWorkerEventSink* sink, uint64_t last, int flag)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_LOG_END, "WM_TD_SEARCH_LOG_END", last, flag);
}

bool IFindWorkflowMessages::PostScanReset(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_RESET, "WM_TD_SEARCH_RESET");
}

bool IFindWorkflowMessages::PostEndReached(IWorkerEventSink* sink, uint64_t last, int flag)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_REACH_END, "WM_TD_SEARCH_REACH_END", last, flag);
}

bool IFindWorkflowMessages::PostHitFound(IWorkerEventSink* sink, uint64_t number)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_MSG_FOUND, "WM_TD_SEARCH_MSG_FOUND", number);
}

bool IFindWorkflowMessages::PostBeginReached(IWorkerEventSink* sink, uint64_t last, int flag)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_SEARCH_REACH_BEGIN, "WM_TD_SEARCH_REACH_BEGIN", last, flag);
}

LRESULT IFindWorkflowMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // Both parameters are decoded before the switch; cases whose post sent none simply ignore
    // these values.
    const uint64_t number = wParam;
    const int flag = static_cast<int>(lParam);
    switch (message) {
    case WM_TD_SEARCH_MSG_PARSED:
        OnHitsWaiting();
        break;
    case WM_TD_SEARCH_LOG_PROGRESS:
        OnScanProgress(number);
        break;
    case WM_TD_SEARCH_LOG_BEGIN:
        // Takes the range end from lParam itself, not from flag, which as an int keeps only the
        // low 32 bits: a last of 0x100000005 would arrive as 5.
        OnScanBegin(number, static_cast<uint64_t>(lParam));
        break;
    case WM_TD_SEARCH_LOG_END:
        OnScanEnd(number, flag);
        break;
    case WM_TD_SEARCH_RESET:
        OnScanReset();
        break;
    case WM_TD_SEARCH_REACH_END:
        OnEndReached(number, flag);
        break;
    case WM_TD_SEARCH_MSG_FOUND:
        OnHitFound(number);
        break;
    case WM_TD_SEARCH_REACH_BEGIN:
        OnBeginReached(number, flag);
        break;
    default:
        // Leaves an unknown number to the caller; no handler has run at this point.
        handled = false;
        break;
    }
    return 0;
}
