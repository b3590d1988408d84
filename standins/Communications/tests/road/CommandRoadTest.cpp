// The command channels, the version query and the log controller on the real device-link
// library: the core's observer loads libCommunications.so from the program folder, whose
// in-process simulated devices answer AT commands, boot with their ready message and
// confirm log control.
#include "ImcTestSupport.h"
#include "ManualClock.h"
#include "ZirkTestSupport.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "platform/CSteadyClock.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/command/CInternalCommand.h"
#include "trace/command/CInternalCommandManager.h"
#include "trace/command/CLogController.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

const std::string kLibrary = std::string(ZIRK_PROGRAM_DIR "/libCommunications.so");
const std::string kDatabase = std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt");

// Slots 0 and 1 stream from the sample database, slot 2 is the AT port.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_data = std::make_unique<zirktest::DataFolder>(std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey"));
        CXMLAdapter& config = CXMLAdapter::Instance();
        for (int device = 0; device < 3; ++device) {
            const std::string slot = CCommProfile::Section(device) + "\\";
            config.SetText(slot + "COMName", "SIM");
            config.SetText(slot + "ProtocolType", device == 2 ? "AT" : "RawData");
            config.SetInt(slot + "Enabled", 0);
            config.SetInt(slot + "SimRate", 50);
            config.SetText(slot + "SimDatabase", kDatabase);
        }
        config.Flush();
    }
    void TearDown() override { m_data.reset(); }

private:
    std::unique_ptr<zirktest::DataFolder> m_data;
};
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = 20s)
{
    return zirktest::Eventually(condition, timeout, 5ms);
}

// Counts the commands of a text that pass on the road (their echoes).
class EchoCounter {
public:
    EchoCounter(CMessageDispatcher& dispatcher, std::string text) : m_text(std::move(text))
    {
        m_looper.SetName("EchoCounter");
        m_looper.SetCallback(&EchoCounter::On, this);
        m_looper.Register(true, dispatcher);
    }
    ~EchoCounter() { m_looper.Unregister(); }
    int Count() const { return m_count.load(); }

private:
    static void On(void* user, std::shared_ptr<CZIRKMessage> message)
    {
        auto* self = static_cast<EchoCounter*>(user);
        const std::string text(reinterpret_cast<const char*>(message->GetRawData()), message->GetDataLength());
        if (message->GetSource() == CZIRKMessage::SOURCE_COMMAND && text == self->m_text)
            self->m_count.fetch_add(1);
    }

    std::string m_text;
    std::atomic<int> m_count{0};
    COmnitraceMessageLooper m_looper;
};

// The live road on the library, with the channels of the three slots on the steady clock.
class CommandRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_observer = std::make_unique<CDeviceObserver>(kLibrary, m_dispatcher);
        ASSERT_NE(m_observer->GetLibraryHandle(), nullptr);
        m_channels = std::make_unique<CCommandChannels>(*m_observer, m_dispatcher, CSteadyClock::Instance());
    }
    void TearDown() override
    {
        for (int device = 0; device < 3; ++device)
            m_observer->CloseDevice(device);
        m_channels.reset();
        m_observer.reset();
    }
    void Connect(int device)
    {
        ASSERT_TRUE(m_observer->OpenDevice(device));
        ASSERT_TRUE(Eventually([&] { return m_observer->GetDeviceCS(device) == 1; }));
    }
    // The sample database in the process's database, by which every message is read; its
    // listeners are told.
    static void LoadDatabase()
    {
        ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(kDatabase), 1);
        auto* changed = new CMsgDatabaseChanged;
        changed->m_device = 0;
        changed->Send();
        changed->DecRef();
    }

    CMessageDispatcher m_dispatcher;
    std::unique_ptr<CDeviceObserver> m_observer;
    std::unique_ptr<CCommandChannels> m_channels;
};

TEST_F(CommandRoadTest, AnAtCommandOnTheAtPortReturnsItsLines)
{
    Connect(2);
    CCommandChannel& channel = *m_channels->Get(2);
    std::vector<std::string> replies;
    EXPECT_EQ(channel.SendATAndWait("AT+CSQ", replies, 5000, CCommandChannel::TERMINATOR_CR), ZIRK_OK);
    EXPECT_THAT(replies, ElementsAre("+CSQ: 23,99"));
    EXPECT_EQ(channel.SendATAndWait("ATI", replies, 5000, CCommandChannel::TERMINATOR_CRLF), ZIRK_OK);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_THAT(replies[1], StartsWith("Revision: 0x"));
    // ERROR is a reply line like any other: the wait ends at its time-out.
    EXPECT_EQ(channel.SendATAndWait("AT+NOSUCH", replies, 500, CCommandChannel::TERMINATOR_CR), ZIRK_TIMEOUT);
    EXPECT_THAT(replies, ElementsAre("ERROR"));
}

TEST_F(CommandRoadTest, ADeviceBootLeadsToOneVersionQuery)
{
    EChipType chip{};
    const uint32_t version = CDataReader::ReadVersion(kDatabase, chip);
    ASSERT_NE(version, 0u);
    EchoCounter queries(m_dispatcher, "at^logversion\r\n");
    zirktest::ImcProbe announced({IMC_UEVERSION});
    // The query's pause between two sends lasts until the query is stopped, however slow a
    // busy machine makes the device's answer.
    zirktest::ManualClock clock;
    clock.HoldSleeps(true);
    CCommandChannels channels(*m_observer, m_dispatcher, clock);
    CInternalCommandManager manager(channels, *CBankWrapper::Instance(0), clock);
    ASSERT_TRUE(Eventually([&] { return manager.IsListening(); }));
    LoadDatabase();
    ASSERT_NE(manager.GetRdyId(), CInternalCommandManager::kUnknownId);

    Connect(0);
    ASSERT_TRUE(announced.WaitFor(1, 20s));
    auto* got = static_cast<CMsgUEVersion*>(announced.All()[0].message);
    EXPECT_EQ(got->m_device, 0);
    EXPECT_EQ(got->m_version, version);
    EXPECT_TRUE(Eventually([&] { return !manager.Command(0).IsRunning(); })) << "the version stops the query";
    EXPECT_EQ(clock.Sleeps(), 0u);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(zirktest::DrainImcHub());
    EXPECT_EQ(announced.Count(), 1u);
    EXPECT_EQ(queries.Count(), 1);
}

TEST_F(CommandRoadTest, ALogControlRunEndsWithItsAnnouncement)
{
    LoadDatabase();
    zirktest::ImcProbe announced({IMC_LOG_CONTROL});
    CLogController controller(*m_channels, *CBankWrapper::Instance(0), CSteadyClock::Instance());
    Connect(0);
    controller.StartLogControl(2000, 1);
    ASSERT_TRUE(announced.WaitFor(1, 20s));
    EXPECT_EQ(static_cast<CMsgLogControl*>(announced.All()[0].message)->m_state, 1);
    EXPECT_TRUE(Eventually([&] { return !controller.IsRunning(); }));
    EXPECT_NE(controller.GetConfirmationId(), CLogController::kUnknownId);
}

} // namespace
