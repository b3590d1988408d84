/*
 * Carries commands to a graph view as posted messages. Each Post function packs its argument into
 * the message's two parameters, and OnMessage unpacks it on the receiving side and calls the
 * matching handler. Both ends must use the same slot: a trace-message number travels in wParam, a
 * previous play state in lParam.
 */
#include "IGraphViewMessages.h"

#include "PlotDeskMessages.h"
#include "core/IWorkerEventSink.h"

// The flag word of the play-state messages: 1 marks the main window's re-post.
constexpr uint64_t kFromMainWindow = 1;

bool IGraphViewMessages::PostClearGraphs(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_PD_CLEAR, "WM_PD_CLEAR", kFromMainWindow, 0);
}

bool IGraphViewMessages::PostStartDrawing(IWorkerEventSink* sink, int previousState)
{
    return IWorkerEventSink::PostTo(sink, WM_PD_START, "WM_PD_START", kFromMainWindow, previousState);
}

bool IGraphViewMessages::PostPauseDrawing(IWorkerEventSink* sink, int previousState)
{
    return IWorkerEventSink::PostTo(sink, WM_PD_PAUSE, "WM_PD_PAUSE", kFromMainWindow, previousState);
}

bool IGraphViewMessages::PostStopDrawing(IWorkerEventSink* sink, int previousState)
{
    return IWorkerEventSink::PostTo(sink, WM_PD_STOP, "WM_PD_STOP", kFromMainWindow, previousState);
}

bool IGraphViewMessages::PostShowMessage(IWorkerEventSink* sink, uint64_t messageNumber)
{
    return IWorkerEventSink::PostTo(sink, WM_PD_SHOW_MESSAGE, "WM_PD_SHOW_MESSAGE", messageNumber, 0);
}

bool IGraphViewMessages::PostPluginsReset(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_PD_PLUGINS_RESET, "WM_PD_PLUGINS_RESET");
}

LRESULT IGraphViewMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // Read for every message but passed on only by the start, pause and stop cases.
    const int state = static_cast<int>(lParam);
    switch (message) {
    case WM_PD_CLEAR:
        OnClearGraphs();
        break;
    case WM_PD_START:
        OnStartDrawing(state);
        break;
    case WM_PD_PAUSE:
        OnPauseDrawing(state);
        break;
    case WM_PD_STOP:
        OnStopDrawing(state);
        break;
    case WM_PD_SHOW_MESSAGE:
        OnShowMessage(static_cast<uint64_t>(wParam));
        break;
    case WM_PD_PLUGINS_RESET:
        OnPluginsReset();
        break;
    default:
        // Written only for a number not listed above; a known message leaves the flag as the
        // caller set it, so it has to come in as true.
        handled = false;
        break;
    }
    return 0;
}
