#pragma once
// The capture controller's tests: its services built from test parts, a database of audio
// and other messages, a frame that answers the export dialogs in code, and the frame's side
// of the core's messages.
#include "ManualEventSink.h"
#include "RecordedBoxes.h"
#include "RenderTestSupport.h"
#include "ZirkTestSupport.h"
#include "core/AudioBenchServices.h"
#include "core/CAudioCaptureController.h"
#include "core/CImcBulidIn.h"
#include "core/IAudioBenchFrameMessages.h"
#include "core/IAudioCaptureFrame.h"
#include "core/INotifier.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace audiotest {

// Chip type 100: ids of two built-in audio messages, one named only by the audio message
// file, one audio message whose text is empty, and one that is no audio message.
enum : uint32_t { kBf = 0x0E001, kRef = 0x0E003, kTxCcio = 0x0E401, kOwn = 0x0E010, kEmpty = 0x0E011, kOther = 0x0E020 };
constexpr const char* kOwnName = "PLAT_CP,AMR,ownAudio";
constexpr const char* kEmptyName = "PLAT_CP,AMR,emptyAudio";

inline std::string Trace(const std::string& format)
{
    return "MVTEL_TRACE(\"" + format + "\"" + (format.empty() ? "" : ", v") + ");";
}

// Loads the audio database into every device's slot; the message filter passes everything.
class AudioDb {
public:
    AudioDb()
    {
        static int version = 0;
        rendertest::LoadDatabase(m_dir, ++version, 100,
                                 {
                                     {kBf, "AMR", "audioData_bf", Trace("bf %d"), "P_INFO", "PLAT_CP"},
                                     {kRef, "AMR", "audioData_ref", Trace("ref %d"), "P_INFO", "PLAT_CP"},
                                     {kTxCcio, "CCIO", "POINT_TX_AFTER_CCIO", Trace("tx %d"), "P_INFO", "PLAT_AP"},
                                     {kOwn, "AMR", "ownAudio", Trace("own %d"), "P_INFO", "PLAT_CP"},
                                     {kEmpty, "AMR", "emptyAudio", Trace(""), "P_INFO", "PLAT_CP"},
                                     {kOther, "MM", "OTHER", Trace("other %d"), "P_INFO", "PS"},
                                 });
        CFilterMgr::Instance().OpenEntireFilter();
    }

private:
    zirktest::TempDir m_dir;
};

// A live omnitrace message of the audio database with one argument word.
inline std::shared_ptr<CZIRKMessage> Live(uint32_t id, uint64_t number, int device = 0, uint32_t argument = 7)
{
    auto message = rendertest::Omni(100, id, rendertest::Words({argument}), -1, 0, device);
    message->SetMessageNumber(number);
    return message;
}

// The export dialogs answered in code: a file (empty: cancel) and the names to pick (none:
// cancel); what was asked and each capture state told are kept.
class AnsweringFrame : public IAudioCaptureFrame {
public:
    bool AskSaveFile(const FileRequest& request, std::string& path) override
    {
        m_fileRequests.push_back(request);
        path = m_file;
        return !m_file.empty();
    }
    bool AskAudioMessages(const std::vector<std::string>& names, std::vector<std::string>& picked) override
    {
        m_offered = names;
        picked = m_pick;
        return !m_pick.empty();
    }
    void OnCaptureState(uint32_t imcId) override { m_states.push_back(imcId); }
    bool AskOpenFile(const FileRequest& request, std::string& path) override
    {
        m_fileRequests.push_back(request);
        path = m_file;
        return !m_file.empty();
    }
    void ShowStructPane(const std::string& title) override
    {
        m_paneShown = true;
        m_paneTitle = title;
    }
    bool IsStructPaneVisible() const override { return m_paneShown; }

    std::string m_file;
    std::vector<std::string> m_pick;
    std::vector<FileRequest> m_fileRequests;
    std::vector<std::string> m_offered;
    std::vector<uint32_t> m_states;
    bool m_paneShown = false;
    std::string m_paneTitle;
};

// The frame's side of the core's messages: applies what the frame would, keeps what came.
class FrameMessages : public IAudioBenchFrameMessages {
public:
    void OnRestartWorker() override { Run([](CAudioCaptureController& c) { c.RestartWorker(); }); }
    void OnLocateMessage(uint64_t number) override { m_located.push_back(number); }
    void OnPlayState(int state) override
    {
        Run([&](CAudioCaptureController& c) { m_changes.push_back(c.ApplyPlayState(state)); });
    }
    void OnReloadLog() override { Run([](CAudioCaptureController& c) { c.ReloadLog(); }); }
    void OnSetTitle() override { Run([&](CAudioCaptureController& c) { m_title = c.DocTitle(); }); }
    void OnClear() override { Run([](CAudioCaptureController& c) { c.Clear(); }); }
    void OnFontChanged() override {}
    void OnChangeDatabase(int device) override { m_databaseDevices.push_back(device); }
    void OnExportDone() override { Run([](CAudioCaptureController& c) { c.RunExportFinish(); }); }
    void OnDeviceState(int) override {}
    void OnReloadTypeNames() override {}

    CAudioCaptureController* m_controller = nullptr;
    std::vector<uint64_t> m_located;
    std::vector<CAudioCaptureController::PlayChange> m_changes;
    std::vector<int> m_databaseDevices;
    std::string m_title;

private:
    template <class Action>
    void Run(Action action)
    {
        if (m_controller)
            action(*m_controller);
    }
};

// The core's services as a test makes them: its own dispatcher, notifier and program folder
// (for config/audiomsg.txt), the process's filter, database and IMC requests.
class Services {
public:
    Services()
        : m_services{m_dispatcher, CFilterMgr::Instance(), *CBankWrapper::Instance(0), m_notifier,
                     CImcBulidIn::Instance(), nullptr, m_dir.Path()}
    {
    }

    const AudioBenchServices& Get() const { return m_services; }
    CMessageDispatcher& Dispatcher() { return m_dispatcher; }
    RecordedBoxes& Notifier() { return m_notifier; }
    const zirktest::TempDir& Dir() const { return m_dir; }
    void WriteAudioMsgFile(const std::string& text) { zirktest::WriteFile(m_dir / "config/audiomsg.txt", text); }

private:
    zirktest::TempDir m_dir;
    CMessageDispatcher m_dispatcher;
    RecordedBoxes m_notifier;
    AudioBenchServices m_services;
};

// A controller over the test's services, its frame messages drained by the test.
class ControllerFixture : public ::testing::Test {
protected:
    explicit ControllerFixture(const CAudioCaptureController::WorkerFactory& makeWorker = {})
        : m_sink(&m_messages), m_controller(m_services.Get(), m_sink, m_frame, makeWorker)
    {
        m_messages.m_controller = &m_controller;
        m_controller.Worker().SetOfflineLinger(std::chrono::milliseconds(0));
        m_controller.Start();
    }

    std::vector<std::string> Indexes() const
    {
        std::vector<std::string> indexes;
        for (const auto& row : m_controller.Rows().Snapshot())
            indexes.push_back(row->index);
        return indexes;
    }

    AudioDb m_db;
    Services m_services;
    AnsweringFrame m_frame;
    FrameMessages m_messages;
    zirktest::ManualEventSink m_sink;
    CAudioCaptureController m_controller;
};

} // namespace audiotest
