#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The search worker's messages to itself (WM_TD_SEARCH_*, TraceDeckMessages.h), typed: one
// static post per message for the scan's thread and IMC handlers, one handler per message
// that CFindWorkflow implements; the binding unpacks the raw parameters. An end's flag is 1
// for a normal end, 0 for a failure.
//
// Posts from any thread; the handlers run on the sink's thread (the user-interface thread).
class IFindWorkflowMessages : public IMessageProc {
public:
    // The three ends of a scan share one form, so a scan names its end by its post.
    using PostEnd = bool (*)(IWorkerEventSink* sink, uint64_t last, int flag);

    // WM_USER+447: found records wait in the worker.
    virtual void OnHitsWaiting() = 0;
    // WM_USER+453: the number just read.
    virtual void OnScanProgress(uint64_t number) = 0;
    // WM_USER+454: the scan began over the index's first to last.
    virtual void OnScanBegin(uint64_t first, uint64_t last) = 0;
    // WM_USER+455: a collecting scan ended at the last number read.
    virtual void OnScanEnd(uint64_t last, int flag) = 0;
    // WM_USER+461: a new log is about to be loaded.
    virtual void OnScanReset() = 0;
    // WM_USER+462: a forward single-hit scan found nothing up to the last number read.
    virtual void OnEndReached(uint64_t last, int flag) = 0;
    // WM_USER+463: a single-hit scan's hit.
    virtual void OnHitFound(uint64_t number) = 0;
    // WM_USER+464: a backward single-hit scan found nothing down to the last number read.
    virtual void OnBeginReached(uint64_t last, int flag) = 0;

    static bool PostHitsWaiting(IWorkerEventSink* sink);
    static bool PostScanProgress(IWorkerEventSink* sink, uint64_t number);
    static bool PostScanBegin(IWorkerEventSink* sink, uint64_t first, uint64_t last);
    static bool PostScanEnd(IWorkerEventSink* sink, uint64_t last, int flag);
    static bool PostScanReset(IWorkerEventSink* sink);
    static bool PostEndReached(IWorkerEventSink* sink, uint64_t last, int flag);
    static bool PostHitFound(IWorkerEventSink* sink, uint64_t number);
    static bool PostBeginReached(IWorkerEventSink* sink, uint64_t last, int flag);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IFindWorkflowMessages() = default;
};
