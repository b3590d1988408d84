#pragma once
#include "AudioBenchServices.h"
#include "AudioExchangeReport.h"
#include "AudioStructRecord.h"
#include "CAtPaneOpener.h"
#include "CAudioPathCommands.h"
#include "CFinishQueue.h"
#include "IAudioCaptureFrame.h"
#include "IAudioEditMessages.h"
#include "TlvTypeInfo.h"
#include "tlv_struct.h"

#include "core/CTaskThread.h"
#include "core/IWorkerEventSink.h"
#include "Sue/CSueDataManager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSueDocument;
class IAudioAtLink;
class IAudioPathState;

namespace tlv {
class CTlvFile;
}

// The audio module's editing of its image: one structure at a time assembled from the
// image's cells into the structure pane's document, its edits taken back as pending changes,
// the two edit modes (file and device) with the changed-structure list that device mode
// keeps, the file commands, the copy between modes, the cell accessors of the audio path
// pane, and the image's exchange with the device (CAudioImageExchange) and the structure
// commands (CAudioPathCommands). The frame owns one, with the image and the document it is
// given.
//
// Mode value: mode (0 NB, 1 WB, 2 VOIP) in the high 16 bits, audio device (0 Handset,
// 1 Headset 3pole, 2 Headset 4pole, 3 Handsfree) in the low 16 bits; with a direction (0 TX,
// 1 RX, -1 none) it keys every cell.
//
// The worker "AudioEdit" runs every file write and every AT exchange, one request at a time:
// a request made while one runs is refused with a message, nothing queued. Its outcome comes
// back as WM_USER+816, whose handler (OnEditDone) shows the messages, brings up the AT
// command pane when slot 2 was down, and updates the change lists.
//
// Threading: every operation on the user-interface thread (the document is that thread's);
// the image takes its own lock, so its cells may be read and written from the worker too.
// The destructor joins the worker before the sink goes.
class CAudioEditController final : public IAudioEditMessages {
public:
    static constexpr const char* kWorkerName = "AudioEdit";
    static constexpr int kMaxStructBytes = 2048;
    static constexpr size_t kMaxBatch = 5;
    static constexpr const char* kTypeMapEnum = "AtcAudioTypeMap_e";
    static constexpr const char* kBusy =
        "The audio module is still busy with the device or a file, please try again when it is done!";

    // Members named by structure: the tips the structure pane shows for them.
    using TipTable = std::map<std::string, CSueDataManager::TipMap>;

    CAudioEditController(const AudioBenchServices& services, tlv::CTlvFile& image, CSueDocument& document,
                         IAudioCaptureFrame& frame, IAudioAtLink& link, const WorkerSinkFactory& sinks,
                         IAudioPathState* path = nullptr);
    ~CAudioEditController();
    CAudioEditController(const CAudioEditController&) = delete;
    CAudioEditController& operator=(const CAudioEditController&) = delete;

    // The audio path pane's state, when it comes after the controller (null: none).
    void SetPathState(IAudioPathState* path) { m_path = path; }

    // ---- mode value, edit mode ----
    void SetModeValue(uint32_t modeValue) { m_modeValue.store(modeValue); }
    uint32_t ModeValue() const { return m_modeValue.load(); }
    static std::string GetModeTitle(int mode, int device, int direct);
    // Read with the configuration: online the editor starts in device mode, else in file mode.
    void SetOnline(bool online);
    bool IsOnline() const { return m_paths.IsOnline(); }
    bool IsDeviceMode() const { return m_deviceMode; }
    // "Edit Nvm File Mode" (32792; nothing offline) and "Edit UE File Mode" (32793): to the other mode.
    void OnEditNvmFileMode();
    void OnEditUeFileMode();
    // Enable states of the commands that depend on the mode.
    bool CanEditNvmFileMode() const { return !m_deviceMode; }
    bool CanEditUeFileMode() const { return IsOnline() && m_deviceMode; }
    bool CanSaveCurrent() const { return m_deviceMode; }
    bool CanRefreshFromUe() const { return IsOnline() && m_deviceMode; }
    bool CanSaveAll() const { return m_deviceMode; }

    // ---- the structure pane ----
    // Shows a structure assembled from the image; the document's result, 0 when not shown (told).
    int ShowStructFromTlv(const std::string& structName, int direct, int buttonId);
    // Takes the shown structure's values into the pending changes (and, in device mode, the
    // changed-structure list); with notify the audio path pane follows its "bypass".
    void CacheCurStruct(bool notify);
    // Every pending change into the image, in type order; they stay pending.
    void ApplyPendingChanges();
    void SetTipTable(TipTable tips) { m_tips = std::move(tips); }
    // "&Hexadecimal Display" (32771) and "&Edit Mode" (32774).
    void ToggleHexDisplay();
    void ToggleEditMode() { m_editable = !m_editable; }
    bool HexDisplay() const { return m_hex; }
    bool EditableDisplay() const { return m_editable; }

    // ---- commands that use the worker; false when nothing was started ----
    bool OpenNvmFile();          // 32791
    bool SaveNvmAsText();        // 32799
    bool SaveNvmAsBin();         // 32800
    bool SaveCurrentAudioData(); // 32796
    bool ReadAudioFromUe();      // 32794
    bool WriteAudioToUe();       // 32795
    bool Busy() const { return m_busy; }
    // Waits until the worker has nothing left (tests, closing); false after the time-out.
    bool WaitWorkerIdle(std::chrono::milliseconds timeout) const { return m_worker->WaitIdle(timeout); }

    // "Copy Mode" (32802), asked by the copy-mode dialog.
    bool CopyFromMode(uint32_t source, const std::vector<uint32_t>& targets);

    // ---- cells of the current mode value, for the audio path pane ----
    uint32_t GetStructVarValue(const std::string& structName, const std::string& member, int direct);
    bool SetStructVarValue(const std::string& structName, const std::string& member, int direct, uint32_t value);
    bool SetStructVarData(const std::string& structName, const std::string& member, int direct,
                          const uint8_t* bytes, uint32_t length);
    // The cell ("AnsConfig_t", "eqBand"), null when missing; the holder keeps it alive.
    tlv::tlv_struct::CellPtr GetEqBandData(int direct);
    bool IsCurrentStruct(int direct, uint32_t modeValue) const;

    // ---- messages ----
    // WM_USER+810: the tree pane's mode value changed.
    void OnModeChanged() override;
    // WM_USER+816: the worker's outcomes.
    void OnEditDone() override;
    // WM_USER+814 (the frame's): the type names again from device 0's database.
    void ReloadTypeNames();

    // ---- state ----
    const AudioStructRecord& CurrentStruct() const { return m_current; }
    const std::map<uint32_t, std::vector<uint8_t>>& PendingChanges() const { return m_pending; }
    const std::deque<AudioChangedStruct>& ChangedStructs() const { return m_changed; }
    CAudioPathCommands& PathCommands() { return m_paths; }

private:
    using Work = std::function<void(AudioExchangeReport&)>;
    using After = std::function<void()>;
    using Write = std::function<void(const std::string& path, AudioExchangeReport&)>;

    TlvTypeInfo Key(const std::string& structName, const std::string& member, int direct) const;
    TlvTypeInfo CurrentKey(const std::string& member) const;
    // The shown structure's lines in decimal, the display mode kept.
    std::vector<std::string> DecimalLines();
    void RememberChanged(std::vector<std::string> lines);
    void DropChanges();
    void SwitchEditMode();
    void Tell(const std::string& text);
    // False (told) while the worker has a request.
    bool Start(Work work, After after = {});
    void Show(const AudioExchangeReport& report);
    // The user's file for a command that uses the worker; false (told) while it is busy.
    bool AskFile(bool save, const IAudioCaptureFrame::FileRequest& request, std::string& path);
    // The shown structure taken back and the pending changes applied, then written on the worker.
    bool SaveImage(const IAudioCaptureFrame::FileRequest& request, const Write& write);

    const AudioBenchServices& m_services;
    tlv::CTlvFile& m_image;
    CSueDocument& m_document;
    IAudioCaptureFrame& m_frame;
    IAudioPathState* m_path;
    CAudioPathCommands m_paths;
    CAtPaneOpener m_opener;
    TipTable m_tips;

    std::atomic<uint32_t> m_modeValue{0};
    bool m_deviceMode = false;
    bool m_hex = false;
    bool m_editable = true;
    AudioStructRecord m_current;
    std::map<uint32_t, std::vector<uint8_t>> m_pending;
    std::deque<AudioChangedStruct> m_changed;
    bool m_busy = false;
    bool m_reloadTypes = false; // asked while the worker ran (it reads the type list)

    CFinishQueue m_finished;
    // The sink before the worker, so the worker goes first.
    std::unique_ptr<IWorkerEventSink> m_sink;
    std::unique_ptr<CTaskThread> m_worker;
};
