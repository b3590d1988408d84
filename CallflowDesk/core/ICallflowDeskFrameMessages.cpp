/*
 * Turns calls from the viewer's core into numbered window messages on the frame's sink, and turns
 * those numbers back into handler calls on the frame. A post packs its arguments into the two raw
 * parameters and returns what PostTo answers. OnMessage reverses that packing for the same number,
 * so a change to a post's casts or parameter order has to be matched in its case. The number and
 * its text are passed together and have to name the same constant.
 */
#include "ICallflowDeskFrameMessages.h"

#include "CallflowDeskMessages.h"
#include "core/IWorkerEventSink.h"

bool ICallflowDeskFrameMessages::PostChangeDatabase(IWorkerEventSink* sink, int device, bool newlyLoaded)
{
    // The device goes out widened to 64 bits and OnMessage narrows it back to int, so the value
    // survives the round trip. The flag travels as exactly 1 or 0.
    return IWorkerEventSink::PostTo(sink, WM_CF_CHANGE_DATABASE, "WM_CF_CHANGE_DATABASE", static_cast<uint64_t>(device),
                                    newlyLoaded ? 1 : 0);
}

bool ICallflowDeskFrameMessages::PostSetTitle(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_SET_TITLE, "WM_CF_SET_TITLE");
}

bool ICallflowDeskFrameMessages::PostClearMessages(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_CLEAR_MESSAGES, "WM_CF_CLEAR_MESSAGES");
}

bool ICallflowDeskFrameMessages::PostRestartWorker(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_RESTART_WORKER, "WM_CF_RESTART_WORKER");
}

bool ICallflowDeskFrameMessages::PostShowMessage(IWorkerEventSink* sink, uint64_t number)
{
    // The number takes the parameter uncast, so one above 2^32 keeps its upper half.
    return IWorkerEventSink::PostTo(sink, WM_CF_SHOW_MESSAGE, "WM_CF_SHOW_MESSAGE", number);
}

bool ICallflowDeskFrameMessages::PostPlayState(IWorkerEventSink* sink, int state)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_PLAY_STATE, "WM_CF_PLAY_STATE", static_cast<uint64_t>(state));
}

bool ICallflowDeskFrameMessages::PostReloadLog(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_RELOAD_LOG, "WM_CF_RELOAD_LOG");
}

bool ICallflowDeskFrameMessages::PostFavoriteClosed(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_FAVORITE_CLOSED, "WM_CF_FAVORITE_CLOSED");
}

bool ICallflowDeskFrameMessages::PostRemoteTextQueued(IWorkerEventSink* sink)
{
    // Only the notice is posted; the export itself stays with the exporter, and the message comes
    // back as OnRemoteTextQueued.
    return IWorkerEventSink::PostTo(sink, WM_CF_SAVE_TEXT, "WM_CF_SAVE_TEXT");
}

bool ICallflowDeskFrameMessages::PostFontChanged(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_SET_FONT_SIZE, "WM_CF_SET_FONT_SIZE");
}

bool ICallflowDeskFrameMessages::PostCachedTextQueued(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_SYNC_SAVE_INFO, "WM_CF_SYNC_SAVE_INFO");
}

bool ICallflowDeskFrameMessages::PostRemotePcapQueued(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_SAVE_PCAP, "WM_CF_SAVE_PCAP");
}

bool ICallflowDeskFrameMessages::PostDecodedText(IWorkerEventSink* sink, uint64_t request)
{
    // The request number is the only link between this notice and the decoded text.
    return IWorkerEventSink::PostTo(sink, WM_CF_DECODED_TEXT, "WM_CF_DECODED_TEXT", request);
}

bool ICallflowDeskFrameMessages::PostExportDone(IWorkerEventSink* sink, uint64_t request)
{
    return IWorkerEventSink::PostTo(sink, WM_CF_EXPORT_DONE, "WM_CF_EXPORT_DONE", request);
}

LRESULT ICallflowDeskFrameMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_CF_CHANGE_DATABASE:
        // Only an lParam of 1 counts as newly loaded; another value reads as a plain change.
        OnChangeDatabase(static_cast<int>(wParam), lParam == 1);
        break;
    case WM_CF_SET_TITLE:
        OnSetTitle();
        break;
    case WM_CF_CLEAR_MESSAGES:
        OnClearMessages();
        break;
    case WM_CF_RESTART_WORKER:
        OnRestartWorker();
        break;
    case WM_CF_SHOW_MESSAGE:
        OnShowMessage(wParam);
        break;
    case WM_CF_PLAY_STATE:
        OnPlayState(static_cast<int>(wParam));
        break;
    case WM_CF_RELOAD_LOG:
        OnReloadLog();
        break;
    case WM_CF_FAVORITE_CLOSED:
        OnFavoriteClosed();
        break;
    case WM_CF_SAVE_TEXT:
        OnRemoteTextQueued();
        break;
    case WM_CF_SET_FONT_SIZE:
        OnFontChanged();
        break;
    case WM_CF_SYNC_SAVE_INFO:
        OnCachedTextQueued();
        break;
    case WM_CF_SAVE_PCAP:
        OnRemotePcapQueued();
        break;
    case WM_CF_DECODED_TEXT:
        OnDecodedText(wParam);
        break;
    case WM_CF_EXPORT_DONE:
        OnExportDone(wParam);
        break;
    default:
        // The one place that writes handled. A known number leaves it as the caller set it, so the
        // caller has to pass it in as true.
        handled = false;
        break;
    }
    // The result is 0 for known and unknown numbers alike; handled is what tells them apart.
    return 0;
}
