/*
 * Turns calls from the code that raises an event into numbered messages for the viewer's window
 * logic, and OnMessage turns those numbers back into handler calls. Most events need no more than
 * the number; the others put a value in wParam, and the end of a page read also uses lParam. Four
 * posts choose between two numbers by mode. For clear and reload OnMessage works the mode out
 * again from the number, while for begin and end it drops it. A post and its case must agree on
 * the packing, as the compiler cannot check one against the other.
 */
#include "ITraceDeckFrameMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

bool ITraceDeckFrameMessages::PostGoToMessage(IWorkerEventSink* sink, uint64_t number)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_GOTO, "WM_TD_FRM_GOTO", number);
}

bool ITraceDeckFrameMessages::PostSelectTarget(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_SELECT_TARGET, "WM_TD_FRM_SELECT_TARGET");
}

bool ITraceDeckFrameMessages::PostNumberOutOfRange(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_OUT_OF_RANGE, "WM_TD_FRM_OUT_OF_RANGE");
}

// The mode is carried by the number alone, not by a parameter, so sending the wrong number would
// reach the same handler with the wrong mode.
bool ITraceDeckFrameMessages::PostClearList(IWorkerEventSink* sink, bool live)
{
    return live ? IWorkerEventSink::PostTo(sink, WM_TD_FRM_ONLINE_CLEAR, "WM_TD_FRM_ONLINE_CLEAR")
                : IWorkerEventSink::PostTo(sink, WM_TD_FRM_CLEAR, "WM_TD_FRM_CLEAR");
}

// The naming runs the other way from the clear pair: here the plain name is the live number and
// the offline one has the prefix. OnMessage compares with WM_TD_FRM_RELOAD for that reason.
bool ITraceDeckFrameMessages::PostReloadPage(IWorkerEventSink* sink, bool live)
{
    return live ? IWorkerEventSink::PostTo(sink, WM_TD_FRM_RELOAD, "WM_TD_FRM_RELOAD")
                : IWorkerEventSink::PostTo(sink, WM_TD_FRM_OFFLINE_RELOAD, "WM_TD_FRM_OFFLINE_RELOAD");
}

// The flag is inverted: 0 asks to insert bookmarks and 1 to remove them. OnMessage tests for
// wParam == 0, so the two must change together.
bool ITraceDeckFrameMessages::PostSameResults(IWorkerEventSink* sink, bool bookmark)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_SAME_RESULTS, "WM_TD_FRM_SAME_RESULTS", bookmark ? 0 : 1);
}

// The success flag sits in wParam and the number in lParam, the reverse of the page reader's
// PostReadEnd, which has the number in wParam. The casts to signed and back keep the number's
// bits.
bool ITraceDeckFrameMessages::PostPageReadEnded(IWorkerEventSink* sink, bool ok, uint64_t last)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_READ_FINISHED, "WM_TD_FRM_READ_FINISHED", ok ? 1 : 0,
                                    static_cast<int64_t>(last));
}

// The mode only selects the number; both numbers end in the same OnBeginReached call without it,
// and PostEndReached works alike.
bool ITraceDeckFrameMessages::PostBeginReached(IWorkerEventSink* sink, bool live)
{
    return live ? IWorkerEventSink::PostTo(sink, WM_TD_FRM_ONLINE_BEGIN, "WM_TD_FRM_ONLINE_BEGIN")
                : IWorkerEventSink::PostTo(sink, WM_TD_FRM_BEGIN, "WM_TD_FRM_BEGIN");
}

bool ITraceDeckFrameMessages::PostEndReached(IWorkerEventSink* sink, bool live)
{
    return live ? IWorkerEventSink::PostTo(sink, WM_TD_FRM_ONLINE_END, "WM_TD_FRM_ONLINE_END")
                : IWorkerEventSink::PostTo(sink, WM_TD_FRM_END, "WM_TD_FRM_END");
}

bool ITraceDeckFrameMessages::PostNothingToShow(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_NO_MESSAGE, "WM_TD_FRM_NO_MESSAGE");
}

bool ITraceDeckFrameMessages::PostStartConfirmed(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_START, "WM_TD_FRM_START");
}

bool ITraceDeckFrameMessages::PostPauseConfirmed(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_PAUSE, "WM_TD_FRM_PAUSE");
}

bool ITraceDeckFrameMessages::PostStopConfirmed(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_STOP, "WM_TD_FRM_STOP");
}

bool ITraceDeckFrameMessages::PostSameScanStarted(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_SAME_STARTED, "WM_TD_FRM_SAME_STARTED");
}

bool ITraceDeckFrameMessages::PostSameScanProgress(IWorkerEventSink* sink, uint64_t position)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_SAME_PROGRESS, "WM_TD_FRM_SAME_PROGRESS", position);
}

bool ITraceDeckFrameMessages::PostSameScanFinished(IWorkerEventSink* sink, uint64_t position)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_SAME_FINISHED, "WM_TD_FRM_SAME_FINISHED", position);
}

bool ITraceDeckFrameMessages::PostTitleChanged(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_TITLE, "WM_TD_FRM_TITLE");
}

bool ITraceDeckFrameMessages::PostFileTasksDone(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_FILE_TASK, "WM_TD_FRM_FILE_TASK");
}

bool ITraceDeckFrameMessages::PostDisplayFontChanged(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_DISPLAY_FONT, "WM_TD_FRM_DISPLAY_FONT");
}

// A negative device would be sign-extended into the unsigned parameter, so -1 becomes all ones;
// the cast back to int in OnMessage keeps the low 32 bits and gives -1 again.
bool ITraceDeckFrameMessages::PostDatabaseUpdated(IWorkerEventSink* sink, int device)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_DATABASE, "WM_TD_FRM_DATABASE", static_cast<uint64_t>(device));
}

// Only the request's number travels. By the headers this message shares WM_USER+455 with the
// search worker's scan end, so it has meaning only at the controller's own sink.
bool ITraceDeckFrameMessages::PostDecodedText(IWorkerEventSink* sink, uint64_t request)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_DECODED_TEXT, "WM_TD_FRM_DECODED_TEXT", request);
}

bool ITraceDeckFrameMessages::PostExportStarted(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_EXPORT_PROGRESS, "WM_TD_FRM_EXPORT_PROGRESS");
}

bool ITraceDeckFrameMessages::PostSaveCachedCsv(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_FRM_SAVE_CACHE, "WM_TD_FRM_SAVE_CACHE");
}

LRESULT ITraceDeckFrameMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    // The six keys share one handler, which gets the message number itself as the key, so their
    // order here does not matter. This class has no post for them, nor for the bookmark toggle,
    // the abort or the reshow below.
    case WM_TD_FRM_ROW_UP:
    case WM_TD_FRM_ROW_DOWN:
    case WM_TD_FRM_ROW_PAGE_UP:
    case WM_TD_FRM_ROW_PAGE_DOWN:
    case WM_TD_FRM_ROW_HOME:
    case WM_TD_FRM_ROW_END:
        OnRowKey(message);
        break;
    case WM_TD_FRM_GOTO:
        OnGoToMessage(wParam);
        break;
    case WM_TD_FRM_SELECT_TARGET:
        OnSelectTarget();
        break;
    case WM_TD_FRM_TOGGLE_BOOKMARK:
        OnToggleBookmark();
        break;
    case WM_TD_FRM_OUT_OF_RANGE:
        OnNumberOutOfRange();
        break;
    case WM_TD_FRM_CLEAR:
    case WM_TD_FRM_ONLINE_CLEAR:
        // True for the live number only; the offline one falls into the same case and gives false.
        OnClearList(message == WM_TD_FRM_ONLINE_CLEAR);
        break;
    case WM_TD_FRM_OFFLINE_RELOAD:
    case WM_TD_FRM_RELOAD:
        OnReloadPage(message == WM_TD_FRM_RELOAD);
        break;
    case WM_TD_FRM_SAME_RESULTS:
        // Zero means insert, undoing the inversion in PostSameResults.
        OnSameResults(wParam == 0);
        break;
    case WM_TD_FRM_READ_FINISHED:
        OnPageReadEnded(wParam != 0, static_cast<uint64_t>(lParam));
        break;
    case WM_TD_FRM_BEGIN:
    case WM_TD_FRM_ONLINE_BEGIN:
        OnBeginReached();
        break;
    case WM_TD_FRM_END:
    case WM_TD_FRM_ONLINE_END:
        OnEndReached();
        break;
    case WM_TD_FRM_NO_MESSAGE:
        OnNothingToShow();
        break;
    case WM_TD_FRM_START:
        OnStartConfirmed();
        break;
    case WM_TD_FRM_PAUSE:
        OnPauseConfirmed();
        break;
    case WM_TD_FRM_STOP:
        OnStopConfirmed();
        break;
    case WM_TD_FRM_SAME_ABORT:
        OnSameScanAbort();
        break;
    case WM_TD_FRM_SAME_STARTED:
        OnSameScanStarted();
        break;
    case WM_TD_FRM_SAME_PROGRESS:
        OnSameScanProgress(wParam);
        break;
    case WM_TD_FRM_SAME_FINISHED:
        OnSameScanFinished(wParam);
        break;
    case WM_TD_FRM_FILE_TASK:
        OnFileTasksDone();
        break;
    case WM_TD_FRM_TITLE:
        OnTitleChanged();
        break;
    case WM_TD_FRM_DISPLAY_FONT:
        OnDisplayFontChanged();
        break;
    case WM_TD_FRM_DATABASE:
        OnDatabaseUpdated(static_cast<int>(wParam));
        break;
    case WM_TD_FRM_DECODED_TEXT:
        OnDecodedText(wParam);
        break;
    case WM_TD_FRM_EXPORT_PROGRESS:
        OnExportStarted();
        break;
    case WM_TD_FRM_SAVE_CACHE:
        OnSaveCachedCsv();
        break;
    case WM_TD_FRM_RESHOW:
        OnReShow();
        break;
    // A new message needs its own case above, or it ends here and its handler is not called. This
    // is the one place that writes handled, so the caller has to set it to true beforehand.
    default:
        handled = false;
        break;
    }
    // The result is 0 for handled and unhandled numbers alike; only handled tells them apart.
    return 0;
}
