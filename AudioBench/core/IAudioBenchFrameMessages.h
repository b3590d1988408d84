#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The audio frame's messages (WM_AB_*, AudioBenchMessages.h), typed: one static post per
// message for the core (the capture controller and its worker) and one handler per message
// that the frame implements. OnMessage unpacks each number into its handler; it and the posts
// are the only code that packs or unpacks the raw parameters.
//
// Posts from any thread to the frame's hidden window; the handlers run on the user-interface
// thread. A post is false, and logged, without a sink.
class IAudioBenchFrameMessages : public IMessageProc {
public:
    // WM_USER+800: the worker starts again (a log was announced).
    virtual void OnRestartWorker() = 0;
    // WM_USER+801: another viewer shows a message; this one selects its row.
    virtual void OnLocateMessage(uint64_t number) = 0;
    // WM_USER+802: the main window's play state: 0 start, 1 pause, 2 stop.
    virtual void OnPlayState(int state) = 0;
    // WM_USER+803: the log is read again (the filter changed).
    virtual void OnReloadLog() = 0;
    // WM_USER+804: the title follows the loaded log.
    virtual void OnSetTitle() = 0;
    // WM_USER+805: the list empties.
    virtual void OnClear() = 0;
    // WM_USER+806: the font the controller holds.
    virtual void OnFontChanged() = 0;
    // WM_USER+807: a device's database is loaded or changed.
    virtual void OnChangeDatabase(int device) = 0;
    // WM_USER+808: an export ended; its finish step waits in the controller.
    virtual void OnExportDone() = 0;
    // WM_USER+809: device 2's link status, for the audio path pane.
    virtual void OnDeviceState(int status) = 0;
    // WM_USER+814: the audio type names are read again from the database.
    virtual void OnReloadTypeNames() = 0;

    static bool PostRestartWorker(IWorkerEventSink* sink);
    static bool PostLocateMessage(IWorkerEventSink* sink, uint64_t number);
    static bool PostPlayState(IWorkerEventSink* sink, int state);
    static bool PostReloadLog(IWorkerEventSink* sink);
    static bool PostSetTitle(IWorkerEventSink* sink);
    static bool PostClear(IWorkerEventSink* sink);
    static bool PostFontChanged(IWorkerEventSink* sink);
    static bool PostChangeDatabase(IWorkerEventSink* sink, int device);
    static bool PostExportDone(IWorkerEventSink* sink);
    static bool PostDeviceState(IWorkerEventSink* sink, int status);
    static bool PostReloadTypeNames(IWorkerEventSink* sink);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IAudioBenchFrameMessages() = default;
};
