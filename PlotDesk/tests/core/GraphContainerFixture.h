#pragma once
// A graph container on its own settings, dispatcher, database, clock and FIFOs, beside the
// main window's IMC double; a view that records what the container posts to it, and a status
// bar that records the progress texts.
#include "core/CCellFIFO.h"
#include "core/CGraphContainer.h"
#include "core/CGraphFIFO.h"
#include "core/IGraphViewMessages.h"
#include "core/IProgressStatus.h"
#include "PlotDeskTestSupport.h"

#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "platform/CTextCodec.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CMessageDispatcher.h"

#include <FakeMainWindowImc.h>
#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <ManualEventSink.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace plotdesktest {

using zirktest::SendNew;

class RecordingView : public IGraphViewMessages {
public:
    RecordingView() : m_sink(this) {}
    void OnClearGraphs() override { m_seen.push_back("clear"); }
    void OnStartDrawing(int state) override { m_seen.push_back("start " + std::to_string(state)); }
    void OnPauseDrawing(int state) override { m_seen.push_back("pause " + std::to_string(state)); }
    void OnStopDrawing(int state) override { m_seen.push_back("stop " + std::to_string(state)); }
    void OnShowMessage(uint64_t number) override { m_seen.push_back("show " + std::to_string(number)); }
    void OnPluginsReset() override { m_seen.push_back("reset"); }

    zirktest::ManualEventSink& Sink() { return m_sink; }
    // What the view handled since the last call, draining its sink first.
    std::vector<std::string> Take()
    {
        m_sink.Drain();
        return std::exchange(m_seen, {});
    }

private:
    zirktest::ManualEventSink m_sink;
    std::vector<std::string> m_seen;
};

class RecordingStatus : public IProgressStatus {
public:
    void ShowText(const std::string& text) override
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_texts.push_back(text);
            hook = m_hook;
        }
        if (hook)
            hook(text);
    }
    // Runs on the container's thread with each text.
    void SetHook(std::function<void(const std::string&)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    std::string Last() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts.empty() ? std::string() : m_texts.back();
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_texts.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::function<void(const std::string&)> m_hook;
};

// The process's settings store, which the device-link library reads, made once per test
// program in a data folder of its own: slot 0 on the library's in-process simulated device,
// throughput every 10 ms.
inline CXMLAdapter& SimulatedDeviceSettings()
{
    static zirktest::DataFolder data(ZIRK_PROGRAM_DIR "/config/dbkey");
    static CXMLAdapter& config = [] () -> CXMLAdapter& {
        CXMLAdapter& store = CXMLAdapter::Instance(data / "config/zirk.xml");
        const std::string slot = CCommProfile::Section(0) + "\\";
        store.SetText(slot + "COMName", "SIM");
        store.SetText(slot + "ProtocolType", "RawData");
        // The simulated device reads the database of the program folder, not the test's.
        store.SetText(slot + "SimDatabase", ZIRK_PROGRAM_DIR "/DB/reports.txt");
        store.SetInt(slot + "Enabled", 0);
        store.SetInt("Communications\\ThroughputPeriodMs", 10);
        store.SetInt("Communications\\SaveRecvDump", 0);
        store.Flush();
        return store;
    }();
    return config;
}

// A second user of the device link's throughput callback: counts the library's samples.
inline void CountSample(void* user, CSystemTime*, unsigned int)
{
    static_cast<std::atomic<uint64_t>*>(user)->fetch_add(1);
}

class ContainerFixture : public ::testing::Test {
protected:
    ContainerFixture() { m_mainWindow->SetLoggingPath(m_logs.Path()); }
    ~ContainerFixture() override
    {
        if (m_container)
            m_container->Stop();
        m_container.reset();
        zirktest::DrainImcHub();
    }

    // The container, not started yet.
    CGraphContainer& Make(bool online, std::vector<std::string> plugins = {kAlpha}, std::string folder = kPlugins,
                          CDeviceObserver* observer = nullptr)
    {
        m_settings = std::make_unique<Settings>(online);
        PlotDeskServices services{m_dispatcher, m_settings->Store(), m_notifier, m_database, m_clock,
                                  m_points, m_cells, std::move(folder), std::move(plugins), observer};
        m_container = std::make_unique<CGraphContainer>(services);
        m_container->AddStatusBar(m_status);
        return *m_container;
    }
    CGraphContainer& Start(bool online, std::vector<std::string> plugins = {kAlpha}, std::string folder = kPlugins,
                           CDeviceObserver* observer = nullptr)
    {
        Make(online, std::move(plugins), std::move(folder), observer).Start();
        return *m_container;
    }
    // The MV220 sample as device 0's database, known to the main window as loaded.
    // The process's: trace messages read their chip family's layout from it.
    void LoadDatabase()
    {
        CDatabaseKey key;
        std::string error;
        ASSERT_TRUE(CDatabaseKey::LoadFile(ZIRK_PROGRAM_DIR "/config/dbkey", key, error)) << error;
        CDataReader::Instance(0)->SetKey(key);
        ASSERT_TRUE(CDataReader::Instance(0)->LoadDataBase(ZIRK_PROGRAM_DIR "/DB/reports.txt"));
        m_mainWindow->SetDatabaseVersion(0, static_cast<uint32_t>(m_database.GetVersion()));
    }
    // The container's trace log as written so far.
    std::string ReadLog()
    {
        CLog::GetInstance().Flush();
        return CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(m_logs / "Graph.log"));
    }
    // Stops the container and gives its trace log.
    std::string StopAndReadLog()
    {
        m_container->Stop();
        return CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(m_logs / "Graph.log"));
    }

    zirktest::TempDir m_logs;
    // Reset by a test that plays the main window itself (it re-posts every request).
    std::unique_ptr<zirktest::FakeMainWindowImc> m_mainWindow = std::make_unique<zirktest::FakeMainWindowImc>();
    RecordingNotifier m_notifier;
    CMessageDispatcher m_dispatcher;
    CBankWrapper& m_database = *CBankWrapper::Instance(0);
    zirktest::ManualClock m_clock;
    CGraphFIFO m_points;
    CCellFIFO m_cells;
    RecordingStatus m_status;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<CGraphContainer> m_container;
};

} // namespace plotdesktest
