#pragma once
#include "core/IMessageProc.h"

class IWorkerEventSink;

// The version check controller's message to itself (WM_CS_UPDATE_DONE, CatalogSyncMessages.h),
// typed: its post for the controller's worker and its handler, which CCheckVerController
// implements.
//
// Posts from any thread; the handler runs on the sink's thread (the user-interface thread).
class ICheckVerControllerMessages : public IMessageProc {
public:
    // WM_USER+1000: the update ended; its outcome waits in the controller.
    virtual void OnUpdateDone() = 0;

    static bool PostUpdateDone(IWorkerEventSink* sink);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~ICheckVerControllerMessages() = default;
};
