#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The text and CSV export's messages to itself (WM_TD_SAVE_LOG_*, TraceDeckMessages.h),
// typed: one static post per message for the export's thread, one handler per message that
// CTextLogSavedJob implements; the binding unpacks the raw parameters.
//
// Posts from any thread; the handlers run on the sink's thread (the user-interface thread).
class ITextLogSavedJobMessages : public IMessageProc {
public:
    // WM_USER+448: the log and its range were looked for (found or not).
    virtual void OnPrepared(bool found) = 0;
    // WM_USER+456: the number just read.
    virtual void OnSaveProgress(uint64_t number) = 0;
    // WM_USER+457: the export of from to to starts.
    virtual void OnSaveStarted(uint64_t from, uint64_t to) = 0;
    // WM_USER+458: the export ended at the last number read, with its result (ILogParserObject).
    virtual void OnSaveEnded(uint64_t last, int result) = 0;

    static bool PostPrepared(IWorkerEventSink* sink, bool found);
    static bool PostSaveProgress(IWorkerEventSink* sink, uint64_t number);
    static bool PostSaveStarted(IWorkerEventSink* sink, uint64_t from, uint64_t to);
    static bool PostSaveEnded(IWorkerEventSink* sink, uint64_t last, int result);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~ITextLogSavedJobMessages() = default;
};
