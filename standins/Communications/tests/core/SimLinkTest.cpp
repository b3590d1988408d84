// The in-process simulated device ("SIM") behind the library's exports.
#include "CSimCatalog.h"
#include "CSimDevice.h"
#include "CTraceGenerator.h"
#include "CommTestSupport.h"
#include "database/CDatabaseKey.h"

using namespace commtest;

namespace {

// Tests the simulated device that lives inside the library and is chosen with the port name "SIM",
// so no program or pseudo-terminal is needed. Commands go out through the exports and the answers
// come back through the recorder, as text or as trace messages picked out by their catalog id. The
// last test goes through the configuration with Init and Term instead of enabling a device
// directly.
class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        catalog = CSimCatalog::Load(std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt"), CDatabaseKey::DefaultPath(), error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // catalog without checking it.
        ASSERT_TRUE(catalog) << error;
    }
    void TearDown() override { global_comm_DisableDev(0); }

    // Trace messages of device 0 with the message id, after index `from`.
    static std::vector<std::string> Traces(const std::vector<Received>& all, uint32_t id, size_t from = 0)
    {
        std::vector<std::string> out;
        for (size_t i = from; i < all.size(); ++i) {
            const std::string& d = all[i].data;
            // The first four bytes form a little-endian word whose upper 21 bits are the id: 00 18
            // 00 00 is 0x1800, and shifted right by 11 that is id 3. The top byte is widened to
            // unsigned before its shift, as a value from 0x80 up would not fit an int. Shorter
            // messages are passed over.
            if (all[i].protocol == 1 && d.size() >= 4 &&
                (static_cast<uint32_t>(static_cast<uint8_t>(d[0]) | static_cast<uint8_t>(d[1]) << 8 |
                                       static_cast<uint8_t>(d[2]) << 16) |
                 static_cast<uint32_t>(static_cast<uint8_t>(d[3])) << 24) >> 11 == id)
                out.push_back(d.substr(4));
        }
        return out;
    }
    int SendText(const std::string& text)
    {
        return global_comm_SendCommand(0, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                                       static_cast<int>(text.size()));
    }

    std::shared_ptr<const CSimCatalog> catalog;
    Recorder recorder;
};

TEST_F(SimLinkTest, TheSimulatedDeviceBootsAnswersAndStreams)
{
    UsePort(0, "SIM");
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_TRUE(recorder.WaitForStatus(0, 1));
    // Waits well past the start of the stream, so that a second ready message would have had time
    // to appear.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() > 20; }));
    EXPECT_EQ(Traces(recorder.Messages(), catalog->ReadyId()).size(), 1u) << "the ready message, once";
    CCommProfile filled;
    ASSERT_EQ(global_comm_GetCommSettings(0, &filled), 0);
    EXPECT_EQ(filled.enabled, 1);
    EXPECT_EQ(filled.GetReservedText(), "SIM");

    // The version query and the log control, as the workstation sends them.
    size_t from = recorder.Messages().size();
    ASSERT_EQ(SendText("at^logversion\r\n"), 0);
    ASSERT_TRUE(recorder.WaitFor([&] { return !Traces(recorder.messages, catalog->VersionId(), from).empty(); }));
    const std::string version = Traces(recorder.Messages(), catalog->VersionId(), from).front();
    // The length is given because the text ends in a null that counts: ten characters and the null
    // make 11 bytes.
    EXPECT_EQ(version.substr(0, 11), std::string("0x22010305\0", 11));
    EXPECT_GE(version.size(), 12u) << "read only when longer than 11 bytes";

    from = recorder.Messages().size();
    ASSERT_EQ(SendText("AT+MVPCFG=logCtrl,0\r\n"), 0);
    ASSERT_TRUE(recorder.WaitFor([&] { return !Traces(recorder.messages, catalog->LogCtrlOkId(), from).empty(); }));
    // The answer carries the level that was set as four little-endian bytes, all zero for level 0
    // and 02 00 00 00 for level 2 further down.
    EXPECT_EQ(Traces(recorder.Messages(), catalog->LogCtrlOkId(), from).front(), std::string(4, '\0'));
    // Logging off: the stream stops.
    std::this_thread::sleep_for(100ms);
    // The 100 ms before this let messages already on their way arrive; from here the count must
    // not move.
    const size_t quiet = recorder.Messages().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder.Messages().size(), quiet);

    from = recorder.Messages().size();
    ASSERT_EQ(SendText("AT+MVPCFG=logCtrl,2\r\n"), 0);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() > from + 10; })) << "logging on again";
    EXPECT_EQ(Traces(recorder.Messages(), catalog->LogCtrlOkId(), from).front(), std::string("\x02\0\0\0", 4));
}

TEST_F(SimLinkTest, FaultsInjectedIntoTheSimulatedStreamAreCounted)
{
    UsePort(0, "SIM");
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_TRUE(recorder.WaitForStatus(0, 1));
    CSimDevice* device = Link(0).SimulatedDevice();
    ASSERT_NE(device, nullptr);
    const auto before = Link(0).GetStats().frames;
    device->CorruptNext(3);
    device->NoiseNext(2);
    // These are the device's own counters and only show that the damage was sent. The five further
    // messages awaited next show that the link has read past it, and only then are the link's
    // counters compared.
    ASSERT_TRUE(Eventually([&] { return device->GetStats().corrupted >= 3 && device->GetStats().noise >= 2; }));
    const size_t count = recorder.Messages().size();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() > count + 5; })) << "the stream goes on";
    const auto after = Link(0).GetStats().frames;
    // Exactly the three corrupted frames: the noise shows in the skipped bytes but must not count
    // as a corrupt frame.
    EXPECT_EQ(after.corruptFrames - before.corruptFrames, 3u);
    EXPECT_GT(after.skippedBytes, before.skippedBytes);
}

TEST_F(SimLinkTest, AnAtLinkToTheSimulatedDeviceSpeaksPlainLines)
{
    UsePort(0, "SIM", CCommProfile::PROTOCOL_AT, 115200);
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_TRUE(recorder.WaitForStatus(0, 1));
    ASSERT_EQ(SendText("AT\r"), 0);
    ASSERT_TRUE(recorder.WaitForText(0, "OK\r\n"));
    const auto all = recorder.Messages();
    // Exactly one message also means that the command is not echoed back.
    ASSERT_EQ(all.size(), 1u) << "no trace stream on an AT port";
    EXPECT_EQ(all[0].protocol, 0);
    EXPECT_EQ(all[0].data, "OK\r\n");
}

TEST_F(SimLinkTest, InitOpensTheEnabledDevicesAndTermClosesThem)
{
    CXMLAdapter& config = CXMLAdapter::Instance();
    config.SetText(CCommProfile::Section(1) + "\\COMName", "SIM");
    config.SetText(CCommProfile::Section(1) + "\\ProtocolType", "RawData");
    config.SetInt(CCommProfile::Section(1) + "\\Enabled", 1);
    ASSERT_EQ(Init(0), 0);
    EXPECT_TRUE(Link(1).IsEnabled());
    EXPECT_FALSE(Link(0).IsEnabled());
    ASSERT_TRUE(recorder.WaitForStatus(1, 1));
    EXPECT_EQ(global_comm_SetDbNewFormat(1, 100), 0);
    EXPECT_EQ(CCommManager::Instance().DbFormat(1), 100);
    // The fixture's TearDown disables device 0 only, so closing device 1 rests on this call.
    ASSERT_EQ(Term(0), 0);
    EXPECT_FALSE(Link(1).IsEnabled());
    EXPECT_EQ(global_comm_GetConnectionStatus(1), 0);
    // The configuration is one shared instance. Left at 1, the entry would make a later Init in
    // the same process open device 1 again.
    config.SetInt(CCommProfile::Section(1) + "\\Enabled", 0);
}

} // namespace
