#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// What the graph container tells each registered graph view (PlotDeskMessages.h numbers).
// The container posts; the view implements the handlers, which run on its sink's thread.
class IGraphViewMessages : public IMessageProc {
public:
    // WM_USER+701: empty the graphs.
    virtual void OnClearGraphs() = 0;
    // WM_USER+702..704: start, pause or stop drawing; the main window's previous play state.
    virtual void OnStartDrawing(int previousState) = 0;
    virtual void OnPauseDrawing(int previousState) = 0;
    virtual void OnStopDrawing(int previousState) = 0;
    // WM_USER+705: show the point of this trace message.
    virtual void OnShowMessage(uint64_t messageNumber) = 0;
    // WM_USER+707: the analyser plug-ins were reset.
    virtual void OnPluginsReset() = 0;

    static bool PostClearGraphs(IWorkerEventSink* sink);
    static bool PostStartDrawing(IWorkerEventSink* sink, int previousState);
    static bool PostPauseDrawing(IWorkerEventSink* sink, int previousState);
    static bool PostStopDrawing(IWorkerEventSink* sink, int previousState);
    static bool PostShowMessage(IWorkerEventSink* sink, uint64_t messageNumber);
    static bool PostPluginsReset(IWorkerEventSink* sink);

    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IGraphViewMessages() = default;
};
