#pragma once
#include "core/IMessageProc.h"

class IWorkerEventSink;

// The play-track dialog's messages from its player (CPlayTrackController), typed: the post
// for the player thread and the handler the dialog implements. OnMessage and the post are the
// only code that packs or unpacks the raw parameters.
//
// Posts from the player thread; the handler runs on the user-interface thread.
class IPlayTrackMessages : public IMessageProc {
public:
    // WM_AB_PLAYER_READY: playing starts (the dialog takes the waveform, if one waits, and
    // starts its 100 ms tick), or there is nothing to play.
    virtual void OnPlayerReady(bool playing) = 0;

    static bool PostPlayerReady(IWorkerEventSink* sink, bool playing);

    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IPlayTrackMessages() = default;
};
