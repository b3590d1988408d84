#pragma once
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"

class CCallflowDeskWorker;
class CMsgNewLogLoaded;
class IWorkerEventSink;
struct CallflowDeskServices;

// The signalling viewer's IMC endpoint: what the rest of the program tells the viewer, turned
// into the worker's state and into window messages posted to the frame's event sink.
// The saved log arrives through the log loader: 6025 (a new log is being loaded: the reading
// stops and every row goes), 6026 (the log is there: its path is kept, and the frame restarts
// the worker and sets its title), or the answer to the loaded-log request 6029. 6062 sets the
// pause after each live message, 6071 turns the text-log cache on or off.
//
// Threading: OnMsgReceived runs on the sender's thread or the IMC hub's; it touches only the
// worker's guarded state and the sink. Start after the frame's sink exists; the destructor
// unregisters before the worker or the sink go.
class CCallflowDeskController : public ImcListener {
public:
    static constexpr const char* kSender = "CallflowDesk";

    CCallflowDeskController(const CallflowDeskServices& services, CCallflowDeskWorker& worker,
                            IWorkerEventSink& events);
    ~CCallflowDeskController();
    CCallflowDeskController(const CCallflowDeskController&) = delete;
    CCallflowDeskController& operator=(const CCallflowDeskController&) = delete;

    // Listens and registers with the IMC hub.
    void Start();
    void Stop();
    // Offline: asks the log loader which log is loaded (6029) and applies an answer.
    void SyncLoadedLog();

    long OnMsgReceived(CMessage* message) override;

private:
    void OnLoadingNewLog();
    void OnLogLoaded(const CMsgNewLogLoaded& message);
    void Post(unsigned message, uint64_t wParam = 0, int64_t lParam = 0);

    const CallflowDeskServices& m_services;
    CCallflowDeskWorker& m_worker;
    IWorkerEventSink& m_events;
    CMessageTransfer m_transfer;
};
