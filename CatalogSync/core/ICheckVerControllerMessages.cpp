/*
 * Carries the end of an update from the worker to the sink's thread: PostUpdateDone posts a number
 * without parameters, and OnMessage turns it back into a call of OnUpdateDone.
 */
#include "ICheckVerControllerMessages.h"

#include "CatalogSyncMessages.h"
#include "core/IWorkerEventSink.h"

bool ICheckVerControllerMessages::PostUpdateDone(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CS_UPDATE_DONE, "WM_CS_UPDATE_DONE");
}

LRESULT ICheckVerControllerMessages::OnMessage(unsigned message, WPARAM, LPARAM, bool& handled)
{
    if (message == WM_CS_UPDATE_DONE)
        OnUpdateDone();
    else
        handled = false;
    return 0;
}
