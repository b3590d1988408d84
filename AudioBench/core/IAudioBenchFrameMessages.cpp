/*
 * Each post packs its value into the two raw message parameters, and OnMessage casts it back and
 * calls the matching virtual handler. The two halves have to agree on which parameter holds the
 * value: the message number, play state and device travel in wParam, the link status in lParam.
 * The other messages carry no value, so their handlers have to get what they need elsewhere. A new
 * message needs both a post and a case here, or it falls through to the default.
 */
#include "IAudioBenchFrameMessages.h"

#include "AudioBenchMessages.h"
#include "core/IWorkerEventSink.h"

bool IAudioBenchFrameMessages::PostRestartWorker(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_RESTART_WORKER, "WM_AB_RESTART_WORKER");
}

bool IAudioBenchFrameMessages::PostLocateMessage(IWorkerEventSink* sink, uint64_t number)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_LOCATE_MESSAGE, "WM_AB_LOCATE_MESSAGE", number);
}

bool IAudioBenchFrameMessages::PostPlayState(IWorkerEventSink* sink, int state)
{
    // The widening is undone by the cast to int in OnMessage, so a negative value would survive
    // the trip too.
    return IWorkerEventSink::PostTo(sink, WM_AB_PLAY_STATE, "WM_AB_PLAY_STATE", static_cast<uint64_t>(state));
}

bool IAudioBenchFrameMessages::PostReloadLog(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_RELOAD_LOG, "WM_AB_RELOAD_LOG");
}

bool IAudioBenchFrameMessages::PostSetTitle(IWorkerEventSink* sink)
{
    // The title text does not travel with the message; the handler finds it when it runs.
    return IWorkerEventSink::PostTo(sink, WM_AB_SET_TITLE, "WM_AB_SET_TITLE");
}

bool IAudioBenchFrameMessages::PostClear(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_CLEAR, "WM_AB_CLEAR");
}

bool IAudioBenchFrameMessages::PostFontChanged(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_SET_FONT, "WM_AB_SET_FONT");
}

bool IAudioBenchFrameMessages::PostChangeDatabase(IWorkerEventSink* sink, int device)
{
    // The device goes in wParam, unlike the link status in PostDeviceState.
    return IWorkerEventSink::PostTo(sink, WM_AB_CHANGE_DATABASE, "WM_AB_CHANGE_DATABASE",
                                    static_cast<uint64_t>(device));
}

bool IAudioBenchFrameMessages::PostExportDone(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_EXPORT_DONE, "WM_AB_EXPORT_DONE");
}

bool IAudioBenchFrameMessages::PostDeviceState(IWorkerEventSink* sink, int status)
{
    // The 0 fills the wParam place so that status lands in lParam, where OnMessage reads it.
    return IWorkerEventSink::PostTo(sink, WM_AB_DEVICE_STATE, "WM_AB_DEVICE_STATE", 0, status);
}

bool IAudioBenchFrameMessages::PostReloadTypeNames(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_AB_RELOAD_TYPE_NAMES, "WM_AB_RELOAD_TYPE_NAMES");
}

LRESULT IAudioBenchFrameMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_AB_RESTART_WORKER:
        OnRestartWorker();
        break;
    case WM_AB_LOCATE_MESSAGE:
        OnLocateMessage(static_cast<uint64_t>(wParam));
        break;
    case WM_AB_PLAY_STATE:
        OnPlayState(static_cast<int>(wParam));
        // The one message answered with 1; the others, known or not, return 0.
        return 1;
    case WM_AB_RELOAD_LOG:
        OnReloadLog();
        break;
    case WM_AB_SET_TITLE:
        OnSetTitle();
        break;
    case WM_AB_CLEAR:
        OnClear();
        break;
    case WM_AB_SET_FONT:
        OnFontChanged();
        break;
    case WM_AB_CHANGE_DATABASE:
        OnChangeDatabase(static_cast<int>(wParam));
        break;
    case WM_AB_EXPORT_DONE:
        OnExportDone();
        break;
    case WM_AB_DEVICE_STATE:
        OnDeviceState(static_cast<int>(lParam));
        break;
    case WM_AB_RELOAD_TYPE_NAMES:
        OnReloadTypeNames();
        break;
    default:
        // handled is written only here, so the caller has to set it to true beforehand for the
        // known messages to count as handled.
        handled = false;
        break;
    }
    return 0;
}
