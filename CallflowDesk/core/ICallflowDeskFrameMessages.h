#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The signalling viewer frame's messages (WM_CF_*, CallflowDeskMessages.h), typed: one static
// post per message for the core (controller, exporter, decoder) and the frame itself, and one
// handler per message that the frame (CCallflowDeskFrm) implements. OnMessage unpacks each
// number into its handler; it and the posts are the only code that packs or unpacks the raw
// parameters.
//
// Posts from any thread to the frame's hidden window; the handlers run on the user-interface
// thread. A post is false, and logged, without a sink.
class ICallflowDeskFrameMessages : public IMessageProc {
public:
    // WM_USER+600: a device's database is loaded or changed; newlyLoaded for a newly loaded log.
    virtual void OnChangeDatabase(int device, bool newlyLoaded) = 0;
    // WM_USER+601: the title follows the loaded log.
    virtual void OnSetTitle() = 0;
    // WM_USER+602: the list empties.
    virtual void OnClearMessages() = 0;
    // WM_USER+603: the worker starts again (a log was announced).
    virtual void OnRestartWorker() = 0;
    // WM_USER+604: another viewer shows a message; this one selects it too.
    virtual void OnShowMessage(uint64_t number) = 0;
    // WM_USER+605: the main window's play state: 0 start, 1 pause, 2 stop.
    virtual void OnPlayState(int state) = 0;
    // WM_USER+606: the log is read again (the filter changed).
    virtual void OnReloadLog() = 0;
    // WM_USER+607: the favourites dialog closed.
    virtual void OnFavoriteClosed() = 0;
    // WM_USER+608: a remote text export waits in the exporter.
    virtual void OnRemoteTextQueued() = 0;
    // WM_USER+609: the font the controller holds.
    virtual void OnFontChanged() = 0;
    // WM_USER+610: a saved log's text cache waits in the exporter.
    virtual void OnCachedTextQueued() = 0;
    // WM_USER+611: a remote pcap export waits in the exporter.
    virtual void OnRemotePcapQueued() = 0;
    // WM_USER+612: the decode request's text waits in the decoder.
    virtual void OnDecodedText(uint64_t request) = 0;
    // WM_USER+613: the export's outcome waits in the exporter.
    virtual void OnExportDone(uint64_t request) = 0;

    static bool PostChangeDatabase(IWorkerEventSink* sink, int device, bool newlyLoaded);
    static bool PostSetTitle(IWorkerEventSink* sink);
    static bool PostClearMessages(IWorkerEventSink* sink);
    static bool PostRestartWorker(IWorkerEventSink* sink);
    static bool PostShowMessage(IWorkerEventSink* sink, uint64_t number);
    static bool PostPlayState(IWorkerEventSink* sink, int state);
    static bool PostReloadLog(IWorkerEventSink* sink);
    static bool PostFavoriteClosed(IWorkerEventSink* sink);
    static bool PostRemoteTextQueued(IWorkerEventSink* sink);
    static bool PostFontChanged(IWorkerEventSink* sink);
    static bool PostCachedTextQueued(IWorkerEventSink* sink);
    static bool PostRemotePcapQueued(IWorkerEventSink* sink);
    static bool PostDecodedText(IWorkerEventSink* sink, uint64_t request);
    static bool PostExportDone(IWorkerEventSink* sink, uint64_t request);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~ICallflowDeskFrameMessages() = default;
};
