// A device that crashes ends in a RAM dump file with no user action: the simulator program
// plays the device on a pseudo-terminal, the core's device observer loads libCommunications.so
// from the program folder, and the RAM dump supervisor, its capture handlers and the version
// query run on the AT command channels over that observer.
#include "CDevsimProcess.h"
#include "ImcTestSupport.h"
#include "RamDumpTestDevice.h"
#include "ZirkTestSupport.h"
#include "core/CImcBulidIn.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "platform/CSteadyClock.h"
#include "storage/CFileSaver.h"
#include "storage/CRamDumpDeviceLink.h"
#include "storage/CRamDumpHandler.h"
#include "storage/CRamDumpManager.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/command/CInternalCommandManager.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::string kLibrary = std::string(ZIRK_PROGRAM_DIR "/libCommunications.so");
const std::string kDatabase = std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt");
constexpr uint32_t kSeed = 7;

using zirktest::Eventually;

std::string RegionOption(const std::vector<DumpRegion>& regions)
{
    std::string text;
    for (const DumpRegion& r : regions) {
        char item[40];
        std::snprintf(item, sizeof item, "%s0x%x:0x%x", text.empty() ? "" : ",", r.address, r.length);
        text += item;
    }
    return text;
}

// The workstation's side of the road, built as the main program builds the process's: the
// status callback posts IMC_DEVICE_CHANGED as the main window does.
class RamDumpRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZIRK_DATA_DIR", m_data.Path().c_str(), 1);
        std::filesystem::create_directories(m_data / "config");
        std::filesystem::copy_file(std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey"), m_data / "config/dbkey");
        m_observer = std::make_unique<CDeviceObserver>(kLibrary, m_dispatcher);
        ASSERT_NE(m_observer->GetLibraryHandle(), nullptr);
        ASSERT_TRUE(m_observer->RegDeviceStatusFunc(nullptr, &RamDumpRoadTest::OnStatus));
        m_channels = std::make_unique<CCommandChannels>(*m_observer, m_dispatcher, CSteadyClock::Instance());
        ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(kDatabase), 1);
        m_query = std::make_unique<CInternalCommandManager>(*m_channels, *CBankWrapper::Instance(0),
                                                            CSteadyClock::Instance());
        m_link = std::make_unique<CRamDumpDeviceLink>(*m_channels);
        CRamDumpRoad road;
        road.link = m_link.get();
        road.dispatcher = &m_dispatcher;
        road.clock = &CSteadyClock::Instance();
        road.saver = &m_saver;
        road.folder = CAppPaths::DataSubDir("RamDump");
        road.chip200 = [] { return CBankWrapper::Instance(0)->CheckDataFormat() == CHIP_MV400; };
        road.versionQuery = m_query.get();
        m_supervisor = std::make_unique<CRamDumpManager>(road);
        auto* changed = new CMsgDatabaseChanged;
        changed->m_device = 0;
        changed->Send();
        changed->DecRef();
        ASSERT_NE(m_supervisor->SerialSignalId(), CRamDumpManager::kNotFound);
        ASSERT_NE(m_supervisor->UsbSignalId(), CRamDumpManager::kNotFound);
    }
    void TearDown() override
    {
        m_supervisor.reset();
        m_query.reset();
        m_observer->RegDeviceStatusFunc(nullptr, nullptr);
        m_channels.reset();
        m_observer.reset();
        unsetenv("ZIRK_DATA_DIR");
    }

    static void OnStatus(void*, int device, int status, int protocol, int value)
    {
        CImcBulidIn().PostMsgDeviceChanged(device, status, protocol, value);
    }

    // The simulator with the options given, slot 0 on its device's port, connected.
    void Play(CDevsimProcess& sim, const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"--rate", "200", "--seed", std::to_string(kSeed)};
        args.insert(args.end(), options.begin(), options.end());
        std::string error;
        ASSERT_TRUE(sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR), args, error)) << error;
        CCommProfile profile;
        profile.device = 0;
        profile.protocolType = CCommProfile::PROTOCOL_RAW;
        profile.baudRate = 921600;
        profile.SetComName(sim.Ports()[0].path);
        using SetCommSettingsFn = int (*)(CCommProfile);
        auto setSettings = reinterpret_cast<SetCommSettingsFn>(m_observer->FindFunction("global_comm_SetCommSettings"));
        ASSERT_NE(setSettings, nullptr);
        ASSERT_EQ(setSettings(profile), 0);
        ASSERT_TRUE(m_observer->OpenDevice(0));
        ASSERT_TRUE(Eventually([&] { return m_observer->GetDeviceCS(0) == 1; }));
    }
    void Leave(CDevsimProcess& sim)
    {
        m_observer->CloseDevice(0);
        sim.Stop();
    }
    // The captured file announced on ready must be the simulator's memory image of regions;
    // then the capture ends and the device goes. Answers the file's path.
    std::string CheckTheImageAndLeave(zirktest::ImcProbe& ready, CDevsimProcess& sim,
                                      const std::vector<DumpRegion>& regions)
    {
        const bool chip200 = CBankWrapper::Instance(0)->CheckDataFormat() == CHIP_MV400;
        const std::string path = static_cast<CMsgRamDumpFileReady*>(ready.All()[0].message)->m_path;
        EXPECT_TRUE(zirktest::ReadFile(path) == ramdumptest::ExpectedFile(CDumpResponder(regions, chip200, kSeed)))
            << "the file is the simulator's memory image";
        EXPECT_TRUE(Eventually([&] { return !m_supervisor->IsDumping(); }));
        Leave(sim);
        return path;
    }
    std::vector<std::filesystem::directory_entry> DumpFiles() const
    {
        const std::string folder = CAppPaths::DataSubDir("RamDump");
        if (!std::filesystem::exists(folder))
            return {};
        return {std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()};
    }

    zirktest::TempDir m_data;
    CMessageDispatcher m_dispatcher;
    std::unique_ptr<CDeviceObserver> m_observer;
    std::unique_ptr<CCommandChannels> m_channels;
    std::unique_ptr<CInternalCommandManager> m_query;
    std::unique_ptr<CRamDumpDeviceLink> m_link;
    CFileSaver m_saver;
    std::unique_ptr<CRamDumpManager> m_supervisor; // last: gone before the road
};

TEST_F(RamDumpRoadTest, ACrashedDeviceEndsInAFileEqualToItsMemory)
{
    const std::vector<DumpRegion> small = {{0x80000000u, 0x1300}, {0x80002000u, 0x240}};
    const std::vector<DumpRegion> large = {{0x1000, 0x200}, {0x2000, 0x2900}, {0x8000, 0x80}, {0x10000, 0x600}};
    const struct {
        const char* name;
        bool usb;
        const std::vector<DumpRegion>& regions;
        bool crashByAt; // the crash command comes over the link instead of the simulator's input
    } cases[] = {
        {"serial, small layout", false, small, false},
        {"USB, small layout", true, small, true},
        {"serial, large layout", false, large, true},
        {"USB, large layout", true, large, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zirktest::ImcProbe ready({IMC_RAM_DUMP_FILE_READY});
        zirktest::ImcProbe versions({IMC_UEVERSION});
        CDevsimProcess sim;
        Play(sim, {"--dump-link", c.usb ? "usb" : "serial", "--dump-regions", RegionOption(c.regions)});
        // The device boots and its version is asked for; then it crashes.
        ASSERT_TRUE(versions.WaitFor(1, 20s));
        if (c.crashByAt)
            ASSERT_EQ(m_channels->Get(0)->SendATCommand("AT+MVCRASH", CCommandChannel::TERMINATOR_CRLF), ZIRK_OK);
        else
            ASSERT_TRUE(sim.Send("crash 0"));
        ASSERT_TRUE(ready.WaitFor(1, 30s));
        const std::string path = CheckTheImageAndLeave(ready, sim, c.regions);
        EXPECT_TRUE(std::regex_search(path, std::regex("/RamDump/RamDumpData_[0-9]{8}_[0-9]{6}\\.bin$"))) << path;
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(CAppPaths::DataSubDir("RamDump")));
        EXPECT_NE(sim.Output().find("dumpfinished=1"), std::string::npos) << sim.Output();
        std::filesystem::remove(path);
    }
}

// The capture takes its replies' bytes straight from the link's callback, into buffers it
// uses again; the simulator writes an answer of several messages at once, so the link reads
// them together, or one reply across reads. None of that may change a byte of the file.
TEST_F(RamDumpRoadTest, RepliesInPiecesOrDamagedStillEndInTheMemory)
{
    const std::vector<DumpRegion> regions = {{0x80000000u, 0x5300}, {0x80008000u, 0x2840}};
    const struct {
        const char* name;
        bool usb;
        std::vector<std::string> faults;
    } cases[] = {
        {"USB, split replies and a stray handshake", true, {"--dump-split", "--dump-stray-handshake", "1"}},
        {"USB, bad check words", true, {"--dump-crc-errors", "3@1"}},
        {"serial, split replies and bad check words", false, {"--dump-split", "--dump-crc-errors", "2@2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zirktest::ImcProbe ready({IMC_RAM_DUMP_FILE_READY});
        zirktest::ImcProbe versions({IMC_UEVERSION});
        CDevsimProcess sim;
        std::vector<std::string> options = {"--dump-link", c.usb ? "usb" : "serial", "--dump-regions",
                                            RegionOption(regions)};
        options.insert(options.end(), c.faults.begin(), c.faults.end());
        Play(sim, options);
        ASSERT_TRUE(versions.WaitFor(1, 20s));
        ASSERT_TRUE(sim.Send("crash 0"));
        ASSERT_TRUE(ready.WaitFor(1, 30s));
        const std::string path = CheckTheImageAndLeave(ready, sim, regions);
        std::filesystem::remove(path);
    }
}

TEST_F(RamDumpRoadTest, ADeviceThatLeavesInTheMiddleOfItsDumpLeavesNoFile)
{
    zirktest::ImcProbe ready({IMC_RAM_DUMP_FILE_READY});
    zirktest::ImcProbe triggers({IMC_TRIGGER_ASSERT_OR_HARDFAULT});
    CDevsimProcess sim;
    Play(sim, {"--dump-link", "serial", "--dump-regions", "0x80000000:0x2000", "--dump-leave-on", "5"});
    ASSERT_TRUE(sim.Send("crash 0"));
    ASSERT_TRUE(triggers.WaitFor(1, 20s));
    ASSERT_TRUE(Eventually([&] { return m_supervisor->IsDumping(); }));
    // The link reports the device gone; the supervisor stops the capture.
    EXPECT_TRUE(Eventually([&] { return m_observer->GetDeviceCS(0) != 1; }));
    EXPECT_TRUE(Eventually([&] { return !m_supervisor->IsDumping(); }, 10s));
    EXPECT_EQ(m_supervisor->Handler(0)->LastResult(), CRamDumpHandler::RESULT_STOPPED);
    EXPECT_TRUE(zirktest::DrainImcHub());
    EXPECT_EQ(ready.Count(), 0u);
    EXPECT_TRUE(DumpFiles().empty());
    Leave(sim);
}

} // namespace
