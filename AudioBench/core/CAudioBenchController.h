#pragma once
#include "AudioBenchServices.h"
#include "CAudioCaptureController.h"
#include "CAudioEditController.h"
#include "CAudioPathController.h"
#include "CPlayTrackController.h"
#include "CTlvFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBankWrapper;
class CSueDocument;
class IAudioCaptureFrame;
class IWaveOutput;
class IWorkerEventSink;

// The audio frame's core, one per frame: it owns the audio image and the capture, editing,
// audio path and player controllers, and holds the frame's rules: the settings under "AudioBench" (column
// percentages, font, the four panes' sizes and start states), which commands are enabled,
// how many rows the list shows at each 500 ms tick and whether it follows the newest, the
// title, and the arithmetic of the mode trees.
//
// Threading: the user-interface thread, like the controllers it owns; the configuration
// functions serialise on their own mutex.
class CAudioBenchController {
public:
    static constexpr int kRefreshMs = 500;
    static constexpr const char* kDefaultImage = "config/AudioDefault.nvm";

    enum Command : unsigned {
        StartRecord = 32776,
        PauseRecord = 32787,
        StopRecord = 32777,
        ClearRecord = 32778,
        EditNvmFileMode = 32792,
        EditUeFileMode = 32793,
        RefreshAllFromUe = 32794,
        SaveAllAudioData = 32795,
        SaveCurrentAudioData = 32796,
        SaveAudioFile = 32789,
        SaveAsText = 32786,
        OpenNvmFile = 32791,
        SaveNvmAsText = 32799,
        SaveNvmAsBin = 32800,
        CopyMode = 32802,
        ShowPlayBackPane = 32808,
        StructHexDisplay = 32771,
        StructCopy = 32772,
        StructSaveText = 32773,
        StructEditMode = 32774,
    };

    // How a pane comes up.
    enum class PaneStart { hidden, shown, autoHide };

    struct Settings {
        bool offline = false;
        bool deviceMode = false;
        int currentDevice = 0;
        std::vector<int> percents{10, 15, 50, 15};
        int fontSize = 16;
        std::string fontName = "Microsoft YaHei UI";
        bool hexDisplay = false;
        int audioPathHeight = 200;
        bool audioPathAutoHide = false;
        int structWidth = 200;
        bool structVisible = false;
        bool structAutoHide = false;
        int playBackHeight = 400;
    };

    // What the frame measures as it closes.
    struct Snapshot {
        int currentDevice = 0;
        std::vector<std::pair<std::string, int>> columns; // header text and width in pixels
        int listWidth = 0;
        bool hexDisplay = false;
        int audioPathHeight = 0;
        bool audioPathAutoHide = false;
        int structWidth = 0;
        bool structVisible = false;
        bool structAutoHide = false;
        int playBackHeight = 0;
        bool playBackVisible = false;
    };

    // The frame's side: its event window, its dialogs, the structure pane's document and
    // the sound output.
    struct FrameParts {
        IWorkerEventSink& events;
        IAudioCaptureFrame& frame;
        CSueDocument& document;
        IWaveOutput& output;
    };

    CAudioBenchController(const AudioBenchServices& services, const FrameParts& parts);
    ~CAudioBenchController();
    CAudioBenchController(const CAudioBenchController&) = delete;
    CAudioBenchController& operator=(const CAudioBenchController&) = delete;

    // ---- settings ----
    // Reads the settings (headers: the list's column texts in order) and hands the online
    // state to the controllers. Out-of-range values keep their defaults.
    const Settings& LoadConfigFile(const std::vector<std::string>& headers);
    // Writes what the frame measured; the store flushes on its own thread. Never fails
    // outwardly: a refused value is logged.
    void SaveCfgFile(const Snapshot& snapshot);
    const Settings& GetSettings() const { return m_settings; }
    // The structure pane's start: auto-hide when it was visible or in auto-hide, else hidden.
    static PaneStart StructPaneStart(const Settings& settings);
    // The PlayBack height to keep: only a hidden pane's height above 100 is written; 0 when none.
    static int SavedPlayBackHeight(const Snapshot& snapshot);

    // ---- the image ----
    // Takes the database's type names and opens the default image of the program folder, then
    // the audio path rereads it; false (the image's box told why) when it cannot: the image
    // stays as it was, empty at creation.
    bool OpenDefaultImage();
    tlv::CTlvFile& Image() { return *m_image; }
    // The start-up state: the main window's play state, and online, device 2's image read
    // when its link is up (the audio path then rereads it).
    void SyncInitialState();
    // The structure pane's tips by structure type.
    static CAudioEditController::TipTable FieldTips();

    // ---- commands ----
    bool IsCommandEnabled(unsigned command) const;
    // Runs a command the core handles; false for one it does not know (the frame's own).
    bool RunCommand(unsigned command);

    // ---- the list ----
    // The rows the list shows at a tick.
    size_t RowCount() const { return m_capture->Rows().Count(); }
    CAudioRows::Span RowBounds() const { return m_capture->Rows().Bounds(); }
    // What the list tells when older rows have left it for newer ones; empty while none has.
    static std::string LeftRowsNote(const CAudioRows::Span& span, size_t maxRows);
    // Online and not paused, the list shows its newest row: the row to scroll to, or -1.
    long FollowRow(size_t shownRows) const;
    // The title: "Audio - <log name>" offline with a log, else "Audio".
    std::string Title() const;

    // ---- mode trees ----
    static constexpr const char* kModeNames[] = {"NB", "WB", "VOIP"};
    static constexpr const char* kDeviceNames[] = {"Handset", "Headset 3pole", "Headset 4pole", "Handsfree"};
    static constexpr uint32_t ModeValue(int mode, int device)
    {
        return (static_cast<uint32_t>(mode) << 16) | static_cast<uint32_t>(device);
    }
    // A click on the tree pane: the root changes nothing (false); a device node gives 0, a
    // mode node its value.
    static bool ClickModeValue(int depth, uint32_t itemData, uint32_t& modeValue);
    // The tree pane's new mode value: kept and told to the editing (WM_USER+810).
    void SetModeValue(uint32_t modeValue);
    uint32_t ModeValue() const { return m_edit->ModeValue(); }
    // The copy dialog's answer for the ticked leaves; empty text when the copy may run.
    static std::string CopyModeProblem(const std::vector<uint32_t>& sources, const std::vector<uint32_t>& targets);
    // Copies and tells the outcome's text ("Copy mode completed!" / "Copy mode failed!").
    bool CopyFromMode(uint32_t source, const std::vector<uint32_t>& targets);
    // A row of the save dialog: a name's three parts and the id the database gives it.
    struct SaveRow {
        std::string owner, module, message, name;
        uint32_t id = 0;
    };
    // The save dialog's rows: names the database does not know are left out, and a name
    // whose id is listed already.
    static std::vector<SaveRow> SaveRows(const std::vector<std::string>& names, const CBankWrapper& database);
    // The save dialog's pick: the ids of the selected rows in row order.
    static std::vector<uint32_t> PickedIds(const std::vector<uint32_t>& rowIds, std::vector<size_t> selectedRows);

    CAudioCaptureController& Capture() { return *m_capture; }
    CAudioEditController& Edit() { return *m_edit; }
    CPlayTrackController& Player() { return *m_player; }
    CAudioPathController& Path() { return *m_path; }
    const AudioBenchServices& Services() const { return m_services; }

private:
    const AudioBenchServices& m_services;
    CPCMTarget m_ownTarget; // the player's format when the services name none
    std::mutex m_configMutex;
    Settings m_settings;
    std::unique_ptr<tlv::CTlvFile> m_image;
    std::unique_ptr<CPlayTrackController> m_player;
    std::unique_ptr<CAudioEditController> m_edit;
    std::unique_ptr<CAudioPathController> m_path; // the editing's IAudioPathState
    std::unique_ptr<CAudioCaptureController> m_capture;
};
