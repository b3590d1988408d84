#pragma once
#include "AudioBenchServices.h"
#include "CAudioCaptureWorker.h"
#include "CAudioMessageIds.h"
#include "CAudioRows.h"
#include "CFinishQueue.h"
#include "IAudioCaptureFrame.h"
#include "core/CMessageTransfer.h"
#include "core/CTaskThread.h"
#include "core/ImcListener.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMsgNewLogLoaded;
class IWorkerEventSink;

// The audio module's capture: its IMC endpoint, its play state, the capture worker with the
// live queue, the captured rows and their two exports. The frame owns one and shows it.
//
// What the rest of the program tells the module becomes the frame's messages
// (IAudioBenchFrameMessages) posted to the event sink; only 6025 (a new log is about to be
// loaded) is done where it arrives: the worker is stopped and waited for, then the live queue
// and the rows are emptied, each under its own lock. A locate request (6032 from another
// viewer) carries the whole 64-bit message number.
//
// The record commands only ask the main window; the capture changes when its re-posted copy
// arrives as the play-state message (WM_USER+802) and ApplyPlayState runs.
//
// The exports ask their choices through the frame (IAudioCaptureFrame) on the
// user-interface thread, then run on the thread "AudioExport"; their outcome comes back as
// WM_USER+808, whose handler calls RunExportFinish (the box, and the capture as it was).
//
// Threading: OnMsgReceived runs on the sender's thread or the IMC hub's; every other
// operation on the user-interface thread. Start after the frame's sink exists; the destructor
// unregisters and stops the export and capture threads before the rows or the sink go.
class CAudioCaptureController final : public ImcListener {
public:
    static constexpr const char* kSender = "Audio";
    static constexpr const char* kQuerySender = "AudioBench";
    static constexpr const char* kExportThread = "AudioExport";
    static constexpr const char* kTitlePrefix = "Audio";

    // The enable state of the record commands Start, Pause and Stop.
    struct Commands {
        bool start = false;
        bool pause = true;
        bool stop = true;
        bool operator==(const Commands&) const = default;
    };
    enum class PlayChange { none, resumed, restarted, paused, stopped };

    // Makes the capture worker over the controller's ids and rows (tests make their own).
    using WorkerFactory = std::function<std::unique_ptr<CAudioCaptureWorker>(
        const AudioBenchServices&, const CAudioMessageIds&, CAudioRows&)>;

    CAudioCaptureController(const AudioBenchServices& services, IWorkerEventSink& events, IAudioCaptureFrame& frame,
                            const WorkerFactory& makeWorker = {});
    ~CAudioCaptureController();
    CAudioCaptureController(const CAudioCaptureController&) = delete;
    CAudioCaptureController& operator=(const CAudioCaptureController&) = delete;

    // Set before Start; offline the worker reads the announced log.
    void SetOffline(bool offline);
    bool IsOffline() const { return m_worker->IsOffline(); }
    // Listens to its fourteen ids and registers with the IMC hub.
    void Start();
    void Stop();
    long OnMsgReceived(CMessage* message) override;

    // At the window's creation: the main window's play state (a pause or stop is applied at
    // once), online each device's link (6030: a device with trace data posts WM_USER+807).
    void SyncInitialState();
    // Offline: asks the log loader which log is loaded (6029, sender "AudioBench"); an answer
    // restarts the worker and sets the title.
    void SyncLoadedLog();

    // The audio message names: the audio message file's lines, then the built-in names.
    std::vector<std::string> ModuleNames();
    // Rebuilds the captured message ids from the module's names with device 0's database.
    void LoadAudioMsgIds();
    const CAudioMessageIds& Ids() const { return m_ids; }

    // WM_USER+800: the worker starts again (offline it reads the log once).
    void RestartWorker();
    // WM_USER+801: the row of a message number; -1 with no rows.
    long LocateMessage(uint64_t number) const { return m_rows.Locate(number); }
    // WM_USER+802: 0 start, 1 pause, 2 stop. A start from a pause resumes with the rows kept;
    // a start otherwise empties them and starts the receiver again.
    PlayChange ApplyPlayState(int state);
    // WM_USER+803: offline with a log, the log is read again into an emptied list.
    void ReloadLog();
    // WM_USER+804: the document's title, "Audio - <log name>" offline with a log; empty
    // otherwise (the document keeps its own).
    std::string DocTitle() const;
    // WM_USER+805: the rows go.
    void Clear();
    // WM_USER+806: the font of the last 6069.
    bool TakeFontRequest(std::string& face, int& size);
    // WM_USER+807: the title is set again, offline the log read again, the ids rebuilt.
    void OnChangeDatabase(int device);
    // WM_USER+808: the finish steps of the exports that ended.
    void RunExportFinish();

    // The record commands: they set the enable state at once and ask the main window.
    void RequestStart();
    void RequestPause();
    void RequestStop();
    void RequestClear();
    Commands GetCommands() const { return m_commands; }
    // A double click: the other viewers show the same message (6032; this module ignores it).
    void AnnounceMessage(uint64_t number);

    // "Save As Text": pauses the capture, asks for a file and writes the rows; false when
    // nothing was started (cancelled).
    bool SaveAsText();
    // "Save Audio File": asks for the messages, finds the logs, asks for the file and writes
    // the samples; false when nothing was started (cancelled, or no log to read: told).
    bool SaveAudioFile();
    // The logs the audio export reads: offline the announced log; online the newest logs the
    // log loader names, leaving out those of 4 bytes or less.
    std::vector<std::string> ExportLogs();
    // Waits until no export runs or waits (tests, closing); false after the time-out.
    bool WaitExportsIdle(std::chrono::milliseconds timeout) const { return m_exports->WaitIdle(timeout); }

    const CAudioRows& Rows() const { return m_rows; }
    CAudioCaptureWorker& Worker() { return *m_worker; }

private:
    // The capture's state before an export paused it, put back afterwards unless the play
    // state changed meanwhile.
    struct Held {
        Commands commands;
        bool paused = false;
        uint64_t playChanges = 0;
    };

    void OnLoadingNewLog();
    void OnLogLoaded(const std::string& path);
    void ActStart();
    void ActPause();
    void ActStop();
    Held HoldForExport();
    void Restore(const Held& held);
    void QueueExport(CTaskThread::Work work);

    const AudioBenchServices& m_services;
    IWorkerEventSink& m_events;
    IAudioCaptureFrame& m_frame;
    CMessageTransfer m_transfer;

    CAudioMessageIds m_ids;
    CAudioRows m_rows;
    std::unique_ptr<CAudioCaptureWorker> m_worker;
    Commands m_commands;       // the user-interface thread's
    uint64_t m_playChanges = 0; // the user-interface thread's: play-state actions so far

    std::mutex m_mutex; // the font request
    std::string m_fontFace;
    int m_fontSize = 0;
    bool m_fontRequested = false;
    CFinishQueue m_finished;

    std::atomic<bool> m_exportStop{false};
    // Last: it goes first, so no export outlives what it uses.
    std::unique_ptr<CTaskThread> m_exports;
};
