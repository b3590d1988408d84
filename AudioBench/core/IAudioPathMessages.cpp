/*
 * Packs and unpacks three messages, each with its own layout: the refresh carries nothing, the
 * link status uses lParam alone, and the bypass update uses both parameters.
 */
#include "IAudioPathMessages.h"

#include "AudioBenchMessages.h"
#include "core/IWorkerEventSink.h"

bool IAudioPathMessages::PostDeviceState(IWorkerEventSink* sink, int status)
{
    // The 0 holds the wParam place, since OnMessage takes the status from lParam.
    return IWorkerEventSink::PostTo(sink, WM_AB_DEVICE_STATE, "WM_AB_DEVICE_STATE", 0, status);
}

bool IAudioPathMessages::PostRefresh(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_PATH_REFRESH, "WM_AB_PATH_REFRESH");
}

bool IAudioPathMessages::PostUpdateBypass(IWorkerEventSink* sink, int buttonId, bool active)
{
    // Button 12 switched to active travels as wParam 12 and lParam 1; OnMessage reads any nonzero
    // lParam as active.
    return IWorkerEventSink::PostTo(sink, WM_AB_PATH_UPDATE_BYPASS, "WM_AB_PATH_UPDATE_BYPASS",
                                    static_cast<uint64_t>(buttonId), active ? 1 : 0);
}

LRESULT IAudioPathMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_AB_DEVICE_STATE:
        OnDeviceState(static_cast<int>(lParam));
        break;
    case WM_AB_PATH_REFRESH:
        OnRefresh();
        break;
    case WM_AB_PATH_UPDATE_BYPASS:
        OnUpdateBypass(static_cast<int>(wParam), lParam != 0);
        break;
    default:
        handled = false;
        break;
    }
    return 0;
}
