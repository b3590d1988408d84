/*
 * Links the two ends of the pane's window messages: the post functions put a bare number on a
 * sink, and OnMessage turns that number back into the handler call.
 */
#include "IAtCommunicationDlgMessages.h"

#include "CommandMessages.h"
#include "core/IWorkerEventSink.h"

bool IAtCommunicationDlgMessages::PostDeviceChanged(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AT_DEVICE_CHANGED, "WM_AT_DEVICE_CHANGED");
}

bool IAtCommunicationDlgMessages::PostFontSize(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AT_FONT_SIZE, "WM_AT_FONT_SIZE");
}

LRESULT IAtCommunicationDlgMessages::OnMessage(unsigned message, WPARAM, LPARAM, bool& handled)
{
    switch (message) {
    case WM_AT_DEVICE_CHANGED:
        OnDeviceChanged();
        break;
    case WM_AT_FONT_SIZE:
        OnFontSize();
        break;
    default:
        // A known number leaves the flag as the caller set it.
        handled = false;
    }
    return 0;
}
