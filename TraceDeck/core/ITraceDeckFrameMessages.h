#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The log viewer window's messages (WM_TD_FRM_*, TraceDeckMessages.h), typed: one static post
// per message for the code that raises it, and one handler per message that the window's
// logic (CTraceDeckController) implements. OnMessage unpacks each number into its handler;
// it and the posts are the only code that packs or unpacks the raw parameters. Where the
// log viewer numbers a message by the mode (offline or live), its post takes the mode and
// one handler serves both numbers.
//
// Posts from any thread to the controller's own sink; the handlers run on the sink's thread
// (the user-interface thread). A post is false, and logged, without a sink.
class ITraceDeckFrameMessages : public IMessageProc {
public:
    // WM_USER+400 to +405: a row key (the number of Up, Down, Page Up, Page Down, Home, End).
    virtual void OnRowKey(unsigned key) = 0;
    // WM_USER+406: go to the message.
    virtual void OnGoToMessage(uint64_t number) = 0;
    // WM_USER+407: the go-to target is on the page: select it.
    virtual void OnSelectTarget() = 0;
    // WM_USER+408: Insert/Remove Bookmark on the selected row.
    virtual void OnToggleBookmark() = 0;
    // WM_USER+410: the number asked for is outside the log.
    virtual void OnNumberOutOfRange() = 0;
    // WM_USER+411 (offline) and +425 (live, with the cached CSV rows): Clear.
    virtual void OnClearList(bool live) = 0;
    // WM_USER+412 (offline) and +432 (live): the page read again.
    virtual void OnReloadPage(bool live) = 0;
    // WM_USER+414: the same-message scan's results are ready to be (un)bookmarked.
    virtual void OnSameResults(bool bookmark) = 0;
    // WM_USER+416: a page read ended, up to the last number read.
    virtual void OnPageReadEnded(bool ok, uint64_t last) = 0;
    // WM_USER+417 (offline) and +419 (live): the log's first page is shown.
    virtual void OnBeginReached() = 0;
    // WM_USER+418 (offline) and +420 (live): the log's last page is shown.
    virtual void OnEndReached() = 0;
    // WM_USER+421: no message to show.
    virtual void OnNothingToShow() = 0;
    // WM_USER+422, +423, +424: the main window confirmed Start, Pause, Stop.
    virtual void OnStartConfirmed() = 0;
    virtual void OnPauseConfirmed() = 0;
    virtual void OnStopConfirmed() = 0;
    // WM_USER+426: the progress dialog's Abort.
    virtual void OnSameScanAbort() = 0;
    // WM_USER+429, +430, +431: the same-message scan started, moved, finished.
    virtual void OnSameScanStarted() = 0;
    virtual void OnSameScanProgress(uint64_t position) = 0;
    virtual void OnSameScanFinished(uint64_t position) = 0;
    // WM_USER+436: the title follows the loaded log.
    virtual void OnTitleChanged() = 0;
    // WM_USER+438: a file step of the controller's worker ended; its finish waits.
    virtual void OnFileTasksDone() = 0;
    // WM_USER+441: the display font the controller holds.
    virtual void OnDisplayFontChanged() = 0;
    // WM_USER+442: a device's database changed.
    virtual void OnDatabaseUpdated(int device) = 0;
    // WM_USER+455: the decode request's text waits.
    virtual void OnDecodedText(uint64_t request) = 0;
    // WM_USER+465: an export on request started; its path waits in the controller.
    virtual void OnExportStarted() = 0;
    // WM_USER+466: a log was saved; the cached CSV rows go beside it.
    virtual void OnSaveCachedCsv() = 0;
    // WM_USER+467: the page shown again around what is on screen.
    virtual void OnReShow() = 0;

    static bool PostGoToMessage(IWorkerEventSink* sink, uint64_t number);
    static bool PostSelectTarget(IWorkerEventSink* sink);
    static bool PostNumberOutOfRange(IWorkerEventSink* sink);
    static bool PostClearList(IWorkerEventSink* sink, bool live);
    static bool PostReloadPage(IWorkerEventSink* sink, bool live);
    static bool PostSameResults(IWorkerEventSink* sink, bool bookmark);
    static bool PostPageReadEnded(IWorkerEventSink* sink, bool ok, uint64_t last);
    static bool PostBeginReached(IWorkerEventSink* sink, bool live);
    static bool PostEndReached(IWorkerEventSink* sink, bool live);
    static bool PostNothingToShow(IWorkerEventSink* sink);
    static bool PostStartConfirmed(IWorkerEventSink* sink);
    static bool PostPauseConfirmed(IWorkerEventSink* sink);
    static bool PostStopConfirmed(IWorkerEventSink* sink);
    static bool PostSameScanStarted(IWorkerEventSink* sink);
    static bool PostSameScanProgress(IWorkerEventSink* sink, uint64_t position);
    static bool PostSameScanFinished(IWorkerEventSink* sink, uint64_t position);
    static bool PostTitleChanged(IWorkerEventSink* sink);
    static bool PostFileTasksDone(IWorkerEventSink* sink);
    static bool PostDisplayFontChanged(IWorkerEventSink* sink);
    static bool PostDatabaseUpdated(IWorkerEventSink* sink, int device);
    static bool PostDecodedText(IWorkerEventSink* sink, uint64_t request);
    static bool PostExportStarted(IWorkerEventSink* sink);
    static bool PostSaveCachedCsv(IWorkerEventSink* sink);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~ITraceDeckFrameMessages() = default;
};
