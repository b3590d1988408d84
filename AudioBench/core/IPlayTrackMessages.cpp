/*
 * Carries one flag from the player to the dialog as 1 or 0 in wParam, and leaves other messages
 * marked as unhandled.
 */
#include "IPlayTrackMessages.h"

#include "AudioBenchMessages.h"
#include "core/IWorkerEventSink.h"

bool IPlayTrackMessages::PostPlayerReady(IWorkerEventSink* sink, bool playing)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_PLAYER_READY, "WM_AB_PLAYER_READY", playing ? 1 : 0);
}

LRESULT IPlayTrackMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM, bool& handled)
{
    if (message != WM_AB_PLAYER_READY) {
        handled = false;
        return 0;
    }
    OnPlayerReady(wParam != 0);
    return 0;
}
