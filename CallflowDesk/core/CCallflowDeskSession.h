#pragma once
#include "CCallflowCache.h"
#include "CCallflowDeskController.h"
#include "CCallflowExporter.h"
#include "CNasAsRows.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCallflowDecoder;
class CCallflowDeskWorker;
class CDeferredRelease;
class CFavoriteReader;
class IWorkerEventSink;
struct CallflowDeskServices;

// One signalling viewer window's core: it builds and owns the message cache, the frame thread
// (CCallflowDeskWorker), the IMC endpoint (CCallflowDeskController), the decoder, the exporter
// and, while the favourites dialog is open, its reader, and stops them in order. It holds the
// rules the window follows: which commands are enabled, the live display held still while the
// user chooses a text file and run again once it is written, and when the Type column comes
// and goes. The window shows what it holds and forwards what the user does.
//
// Stop order: the IMC endpoint (nothing new arrives), the favourites reader, the exporter, the
// decoder, the frame thread; then the NAS/AS rows go to the module's release thread. After
// Stop nothing posts to the event sink.
//
// Threading: the user-interface thread; the owned objects keep their own contracts. The event
// sink and the release thread outlive the session.
class CCallflowDeskSession {
public:
    enum Command : unsigned {
        StartRecord = 32002,
        PauseRecord = 32003,
        StopRecord = 32004,
        ClearViewer = 32006,
        Find = 32007,
        ExportPcap = 32008,
        SaveAsText = 32009,
        ShowAsn1Pane = 32012,
        CopyRows = 32013,
        ShowNasAs = 32014,
        AddToFavorite = 32016,
        ShowFavorite = 32017,
    };
    // What the enabling rules read.
    struct CommandState {
        bool offline = false;
        CCallflowDeskController::Commands record; // Start, Pause, Stop
    };
    static bool CommandEnabled(unsigned command, const CommandState& state);

    // The Type column (the third) for a database of a given chip type: add it, take it away,
    // or leave the columns as they are.
    enum class TypeColumn { keep, insert, remove };
    static constexpr int kTypeColumn = 2;
    static TypeColumn TypeColumnChange(bool wanted, int columns);

    // A finished export as the window handles it.
    struct Finished {
        bool taken = false;        // the result was there (taken once)
        bool waitsEnded = false;   // no export is waited for any more: the wait cursor goes
        int playState = -1;        // the play state to apply (CAPTURE_START), -1 none
        CCallflowExporter::Result result;
    };

    CCallflowDeskSession(const CallflowDeskServices& services, IWorkerEventSink& events, CDeferredRelease& release);
    ~CCallflowDeskSession();
    CCallflowDeskSession(const CCallflowDeskSession&) = delete;
    CCallflowDeskSession& operator=(const CCallflowDeskSession&) = delete;

    CCallflowCache& Cache() { return m_cache; }
    CNasAsRows& NasAsRows() { return m_nasAsRows; }
    CCallflowDeskWorker& Worker() { return *m_worker; }
    CCallflowDeskController& Controller() { return *m_controller; }
    CCallflowExporter& Exporter() { return *m_exporter; }
    bool IsOffline() const;

    CommandState State() const;
    bool IsCommandEnabled(unsigned command) const { return CommandEnabled(command, State()); }

    // The window is there: the IMC endpoint listens, online the frame thread runs, and the
    // main window's play state and the devices (or the loaded log) are asked for.
    void Start();
    // The threads in the order above; once (the destructor runs it too).
    void Stop();

    // The decoded text of a message, made on the decoder's thread; taken when it is posted.
    void Decode(uint64_t number);
    bool TakeDecodedText(uint64_t request, std::string& text);

    // The saved log was loaded again: the frame thread reads it and an open favourites list
    // reads it from its start.
    void RestartWorker();

    // The favourites dialog's reader: of the loaded log offline, fed by the frame thread
    // online. A reader that was open is closed first.
    std::shared_ptr<CFavoriteReader> OpenFavorites();
    void CloseFavorites();

    // Save As Text from the menu. Before the file dialog: the play state to apply now
    // (CAPTURE_PAUSE when the live display runs), else -1.
    int BeginChoosing();
    // The dialog was cancelled: CAPTURE_START when the display was held for it, else -1.
    int ChoiceCancelled();
    // A file was chosen: starts the export, which runs the display again once it is written.
    // A refused one (request 0) runs it again at once.
    struct Started {
        uint64_t request = 0;
        bool firstWait = false; // the wait cursor comes
        int playState = -1;     // to apply now, -1 none
    };
    Started SaveChosenText(const std::string& path, int columns);

    // An export the window waits for; true when it is the first one (the wait cursor comes).
    bool BeginWait(uint64_t request);
    bool IsWaiting() const { return !m_waiting.empty(); }
    // WM_USER+613: the export's outcome and what the window does about it.
    Finished TakeExport(uint64_t request);

private:
    const CallflowDeskServices& m_services;
    CDeferredRelease& m_release;
    CCallflowCache m_cache;
    // The NAS/AS dialog's rows: filled by the frame thread, so they outlive the worker.
    CNasAsRows m_nasAsRows;
    std::unique_ptr<CCallflowDeskWorker> m_worker;
    std::unique_ptr<CCallflowDeskController> m_controller;
    std::unique_ptr<CCallflowDecoder> m_decoder;
    std::unique_ptr<CCallflowExporter> m_exporter;
    std::shared_ptr<CFavoriteReader> m_favorites;
    // Exports waited for; for the menu's text export, whether the display runs again after it.
    std::map<uint64_t, bool> m_waiting;
    bool m_choosingHeld = false; // the display was held for the file dialog
    bool m_stopped = false;
};
