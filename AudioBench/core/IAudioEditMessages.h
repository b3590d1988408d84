#pragma once
#include "core/IMessageProc.h"

class IWorkerEventSink;

// The audio edit controller's messages (AudioBenchMessages.h), typed: one static post per
// message and one handler per message that the controller implements; OnMessage unpacks
// them. WM_USER+814 (reload the audio type names) reaches the frame as its own message, whose
// handler calls the controller.
//
// Posts from any thread; the handlers run on the user-interface thread.
class IAudioEditMessages : public IMessageProc {
public:
    // WM_USER+810: the audio tree pane's mode value changed.
    virtual void OnModeChanged() = 0;
    // WM_USER+816: the worker finished a request; its outcome waits in the controller.
    virtual void OnEditDone() = 0;

    static bool PostModeChanged(IWorkerEventSink* sink);
    static bool PostEditDone(IWorkerEventSink* sink);

    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IAudioEditMessages() = default;
};
