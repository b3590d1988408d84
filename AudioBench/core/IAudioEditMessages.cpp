/*
 * Both messages are bare signals without parameters, so OnMessage ignores the raw values and only
 * picks the handler.
 */
#include "IAudioEditMessages.h"

#include "AudioBenchMessages.h"
#include "core/IWorkerEventSink.h"

bool IAudioEditMessages::PostModeChanged(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_MODE_CHANGED, "WM_AB_MODE_CHANGED");
}

bool IAudioEditMessages::PostEditDone(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_EDIT_DONE, "WM_AB_EDIT_DONE");
}

LRESULT IAudioEditMessages::OnMessage(unsigned message, WPARAM, LPARAM, bool& handled)
{
    switch (message) {
    case WM_AB_MODE_CHANGED:
        OnModeChanged();
        break;
    case WM_AB_EDIT_DONE:
        OnEditDone();
        break;
    default:
        // The known cases leave handled as the caller set it, so it has to start as true.
        handled = false;
        break;
    }
    return 0;
}
