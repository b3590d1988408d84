#pragma once
#include "core/IMessageProc.h"

class IWorkerEventSink;

// The search results' CSV saver's message to itself (WM_TD_FOUND_SAVED, TraceDeckMessages.h),
// typed: its post for the saver's thread and its handler, which CFoundCsvSaver implements.
//
// Posts from any thread; the handler runs on the sink's thread (the user-interface thread).
class IFoundCsvSaverMessages : public IMessageProc {
public:
    // WM_USER+440: the file is written (or failed); the outcome waits in the saver.
    virtual void OnSaved() = 0;

    static bool PostSaved(IWorkerEventSink* sink);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IFoundCsvSaverMessages() = default;
};
