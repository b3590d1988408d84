#pragma once
#include "core/IMessageProc.h"

class IWorkerEventSink;

// The audio path controller's messages (AudioBenchMessages.h), typed: one static post per
// message and one handler per message; OnMessage unpacks them.
//
// Posts from any thread; the handlers run on the user-interface thread.
class IAudioPathMessages : public IMessageProc {
public:
    // WM_USER+809: device 2's link status; 1 when it has just connected.
    virtual void OnDeviceState(int status) = 0;
    // WM_USER+811: the image changed as a whole; every button and log point is read again.
    virtual void OnRefresh() = 0;
    // WM_USER+815: one module button's block is active or bypassed.
    virtual void OnUpdateBypass(int buttonId, bool active) = 0;

    static bool PostDeviceState(IWorkerEventSink* sink, int status);
    static bool PostRefresh(IWorkerEventSink* sink);
    static bool PostUpdateBypass(IWorkerEventSink* sink, int buttonId, bool active);

    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IAudioPathMessages() = default;
};
