#pragma once
#include "core/IMessageProc.h"

class IWorkerEventSink;

// The AT pane dialog's messages from its controller's IMC listener. The values they stand
// for wait in the controller, which the handlers ask for them.
class IAtCommunicationDlgMessages : public IMessageProc {
public:
    // WM_USER+900: a device's link changed; the change waits in the controller.
    virtual void OnDeviceChanged() = 0;
    // WM_USER+901: the display font size changed; the size waits in the controller.
    virtual void OnFontSize() = 0;

    static bool PostDeviceChanged(IWorkerEventSink* sink);
    static bool PostFontSize(IWorkerEventSink* sink);

    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IAtCommunicationDlgMessages() = default;
};
