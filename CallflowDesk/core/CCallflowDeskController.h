#pragma once
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CCallflowDeskWorker;
class CCallflowExporter;
class CMsgNewLogLoaded;
class IWorkerEventSink;
struct CallflowDeskServices;

// The signalling viewer's IMC endpoint and the state its window shows: the device table, the
// live display's play state and the font the main window asks for. What the rest of the
// program tells the viewer becomes the worker's state and the frame's messages
// (ICallflowDeskFrameMessages) posted to its event sink.
//
// The saved log arrives through the log loader: 6025 (a new log is being loaded: the reading
// stops and every row goes), 6026 (the log is there: its path and devices are kept, and the
// frame restarts the worker and sets its title), or the answer to the loaded-log request 6029.
// Device numbers outside 0 to 2 (6024, 6026, 6029) are rejected and logged; device and
// protocol lists of unequal length are walked to the shorter.
//
// The record commands only ask the main window; the display changes when the main window's
// re-posted copy (6037 to 6040 with its flag) arrives as the play-state message (WM_USER+605)
// and ApplyPlayState runs.
//
// Threading: OnMsgReceived runs on the sender's thread or the IMC hub's; it touches the device
// table and the font request under their lock, the worker's guarded state and the sink. The
// other operations run on the user-interface thread. Start after the frame's sink exists; the
// destructor unregisters before the worker or the sink go.
class CCallflowDeskController final : public ImcListener {
public:
    static constexpr const char* kSender = "CallflowDesk";
    static constexpr int kDevices = 3;

    struct DeviceEntry {
        int device = 0;
        int status = 0;
        int protocol = 0;
        bool Usable() const { return status == 1 && protocol == 1; }
        bool operator==(const DeviceEntry&) const = default;
    };
    // The enable state of the record commands Start, Pause and Stop.
    struct Commands {
        bool start = false;
        bool pause = true;
        bool stop = true;
        bool operator==(const Commands&) const = default;
    };
    enum class PlayChange { none, resumed, restarted, paused, stopped };

    CCallflowDeskController(const CallflowDeskServices& services, CCallflowDeskWorker& worker,
                            IWorkerEventSink& events);
    ~CCallflowDeskController();
    CCallflowDeskController(const CCallflowDeskController&) = delete;
    CCallflowDeskController& operator=(const CCallflowDeskController&) = delete;

    // Where the save requests 6068, 6070 and 6074 go; set before Start.
    void SetExporter(CCallflowExporter* exporter) { m_exporter = exporter; }
    // Listens and registers with the IMC hub.
    void Start();
    void Stop();
    // At the window's creation: the main window's play state (a pause or stop is posted as
    // WM_USER+605), then offline the loaded log (6029), online each device's link (6030).
    void SyncInitialState();
    // Offline: asks the log loader which log is loaded (6029) and applies an answer.
    void SyncLoadedLog();

    long OnMsgReceived(CMessage* message) override;

    // The device table.
    DeviceEntry Device(int device) const;
    // The first usable device, or -1.
    int FindUsableDevice() const;

    // The record commands: they set the enable state at once and ask the main window.
    void RequestStart();
    void RequestPause();
    void RequestStop();
    void RequestClear();
    // WM_USER+605: 0 start, 1 pause, 2 stop. A start from a pause resumes with the rows
    // kept; a start from a stop empties the list and starts the receiver again.
    PlayChange ApplyPlayState(int state);
    Commands GetCommands() const;
    // Selection decodes only offline or while the live display is paused or stopped.
    bool IsDisplayFrozen() const;

    // WM_USER+600: offline and not for a newly loaded log, the log is read again. True when
    // the current device's database wants the Type column (chip types 100 and 200).
    bool OnChangeDatabase(bool newlyLoaded);

    // A double click: the other viewers show the same message (6032; this viewer ignores it).
    void AnnounceMessage(uint64_t number);
    // Adds the messages' ids to the favourites; false when there are none.
    bool AddToFavorites(const std::vector<int>& msgIds);

    // The font of the last 6069, taken by WM_USER+609's handler.
    bool TakeFontRequest(std::string& face, int& size);

private:
    void OnLoadingNewLog();
    void OnLogLoaded(const CMsgNewLogLoaded& message, bool answered);
    void OnDeviceChanged(int device, int status, int protocol);
    void ApplyDeviceLists(const CMsgNewLogLoaded& message);
    void ChooseCurrentDevice();
    void SetCommands(bool start, bool pause, bool stop);

    const CallflowDeskServices& m_services;
    CCallflowDeskWorker& m_worker;
    IWorkerEventSink& m_events;
    CMessageTransfer m_transfer;
    CCallflowExporter* m_exporter = nullptr;

    mutable std::mutex m_mutex; // the device table and the font request
    std::array<DeviceEntry, kDevices> m_devices{};
    std::string m_fontFace;
    int m_fontSize = 0;
    bool m_fontRequested = false;

    Commands m_commands; // the user-interface thread's
};
