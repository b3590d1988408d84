/*
 * Posts the saver's single message through its sink and turns that number back into a call of
 * OnSaved, with no parameters either way.
 */
#include "IFoundCsvSaverMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

bool IFoundCsvSaverMessages::PostSaved(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FOUND_SAVED, "WM_TD_FOUND_SAVED");
}

LRESULT IFoundCsvSaverMessages::OnMessage(unsigned message, WPARAM, LPARAM, bool& handled)
{
    if (message == WM_TD_FOUND_SAVED)
        OnSaved();
    else
        handled = false;
    return 0;
}
