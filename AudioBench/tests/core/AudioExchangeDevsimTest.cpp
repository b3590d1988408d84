// The audio image and the structure commands against the simulator's AT port: a real
// pseudo-terminal, the device-link library and slot 2's command channel, as the module runs
// them. The simulator keeps its image in a file of the test's and logs every command line.
#include "AudioEditTestSupport.h"

#include "DevsimAtChannelRoad.h"
#include "core/CAudioChannelLink.h"
#include "core/CAudioImageExchange.h"
#include "core/CAudioPathController.h"
#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace edittest;

namespace {

// The road and the channel link over it: a base made before the controller that uses them
// and gone after it.
struct RoadLink {
    zirktest::TempDir m_dir;
    zirktest::DevsimAtChannelRoad m_road;
    CAudioChannelLink m_roadLink{[this] { return &m_road.Channel(); },
                                 [this] { return m_road.Channel().IsConnected(); }};
};

// The image as the image file writes it (totallen and checksum recomputed).
Bytes AsWritten(const Bytes& image)
{
    tlvtest::KeptBoxes boxes;
    tlv::CTlvFile file(boxes);
    EXPECT_TRUE(tlvtest::Load(file, image));
    return file.SerializeToBuffer();
}

class AudioExchangeDevsimTest : protected RoadLink, public EditFixture {
protected:
    AudioExchangeDevsimTest() : EditFixture(&m_roadLink) {}

    // The simulator with the test's image file and command log; extra options after them.
    void StartDevice(const Bytes& deviceImage, const std::vector<std::string>& extra = {})
    {
        zirktest::WriteFile(DeviceImagePath(), tlvtest::AsText(deviceImage));
        std::vector<std::string> args = {"--audio-image", DeviceImagePath(), "--at-log", LogPath()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(m_road.Start(args, error)) << error;
        m_controller.SetOnline(true);
    }
    // The editor's image is an open file of its own, which a whole-image write saves first.
    void OpenEditorFile()
    {
        zirktest::WriteFile(m_dir / "editor.nvm", tlvtest::AsText(FixtureImage()));
        ASSERT_TRUE(m_image.OpenFile(m_dir / "editor.nvm"));
    }
    std::string DeviceImagePath() const { return m_dir / "device.nvm"; }
    std::string LogPath() const { return m_dir / "at.log"; }
    Bytes DeviceImage() const
    {
        const std::string text = zirktest::ReadFile(DeviceImagePath());
        return Bytes(text.begin(), text.end());
    }
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> lines;
        std::istringstream in(zirktest::ReadFile(LogPath()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t LoggedStarting(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& line : Logged())
            count += line.rfind(prefix, 0) == 0;
        return count;
    }
    // Six structures of six mode values changed in device mode (n of them).
    void ChangeStructures(size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            m_controller.SetModeValue(kModeValues[i]);
            ASSERT_GT(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 0);
            m_document.Rows().EndLabelEdit(2, 2, std::to_string(600 + i));
        }
    }
};

TEST_F(AudioExchangeDevsimTest, AReadGivesTheDevicesImageAndAWholeWriteLeavesTheDeviceWithOurs)
{
    const Bytes deviceImage = AsWritten(tlvtest::ImageOf({{SpeechType(0x000100, kWbHeadset4), U16(0)}}, "device"));
    StartDevice(deviceImage);
    ASSERT_GT(m_controller.ShowStructFromTlv("AnsConfig_t", 0, 13005), 0);
    ASSERT_TRUE(m_controller.ReadAudioFromUe());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(m_services.Notifier().Take().empty());
    EXPECT_EQ(Serialized(), deviceImage);
    EXPECT_EQ(m_document.Rows().Root(), nullptr) << "no structure of the old image stays shown";
    EXPECT_EQ(m_path.refreshes, 1);

    // The editor's own image again, written whole: no changed structure.
    OpenEditorFile();
    ASSERT_TRUE(m_controller.WriteAudioToUe());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(m_services.Notifier().Take().empty());
    EXPECT_EQ(DeviceImage(), Serialized());
    const std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[1], "AT+FWRITEAUDIO=" + std::to_string(2 * Serialized().size() + 4) + ", 100");
    EXPECT_EQ(logged[2].size(), 2 * Serialized().size() + 4);

    // Every data line the device took checked by an independent CRC-16/MODBUS.
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, AT_CRC_SCRIPT, LogPath()};
    const ProcessResult run = CProcessRunner::Run(request);
    EXPECT_TRUE(run.Succeeded()) << run.out << run.err << run.error;
    EXPECT_EQ(run.out, std::to_string(Serialized().size()) + " " + logged[2].substr(logged[2].size() - 2) +
                           logged[2].substr(logged[2].size() - 4, 2) + "\n");
}

TEST_F(AudioExchangeDevsimTest, FewChangedStructuresGoAsStructureCommandsManyAsTheWholeImage)
{
    StartDevice(FixtureImage());
    OpenEditorFile();
    ChangeStructures(2);
    ASSERT_TRUE(m_controller.WriteAudioToUe());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(m_services.Notifier().Take().empty());
    EXPECT_EQ(Logged(), (std::vector<std::string>{"AT+MVADCFG=1, 0, 2, \"AEC\",1,600,-102",
                                                  "AT+MVADCFG=0, 0, 0, \"AEC\",1,601,-106"}));
    EXPECT_TRUE(m_controller.ChangedStructs().empty());
    EXPECT_TRUE(m_controller.PendingChanges().empty());
    EXPECT_EQ(DeviceImage(), FixtureImage()) << "no image was written";

    ChangeStructures(6);
    ASSERT_TRUE(m_controller.WriteAudioToUe());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(m_services.Notifier().Take().empty());
    EXPECT_EQ(LoggedStarting("AT+MVADCFG"), 2u);
    EXPECT_EQ(LoggedStarting("AT+FWRITEAUDIO"), 1u);
    EXPECT_EQ(DeviceImage(), Serialized());
    EXPECT_EQ(CellValue(SpeechType(0x000101, kModeValues[5])), U16(605));
}

// The audio path pane's left click and the frame's "Save Current Audio Data": one structure
// command that carries the block's new bypass.
TEST_F(AudioExchangeDevsimTest, AToggledBlockGoesToTheDeviceWithItsNewBypass)
{
    StartDevice(FixtureImage());
    CAudioPathController path(m_controller, m_services.Notifier(), m_sinks.Factory());
    static_cast<IAudioPathState&>(path).Refresh();
    m_sinks.DrainAll();
    ASSERT_FALSE(path.ModuleActive(13004)) << "the fixture's TX AEC is bypassed";
    ASSERT_TRUE(path.ToggleBypass(13004));
    ASSERT_TRUE(m_controller.SaveCurrentAudioData());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(m_services.Notifier().Take().empty());
    EXPECT_EQ(Logged(), (std::vector<std::string>{"AT+MVADCFG=1, 0, 2, \"AEC\",0,1,-102"}));
    EXPECT_TRUE(path.ModuleActive(13004));
}

TEST_F(AudioExchangeDevsimTest, ABadCheckValueLeavesTheImageAndASecondRequestWhileOneWaitsIsRefused)
{
    StartDevice(tlvtest::ImageOf({{0x000800, {1}}}), {"--audio-fault", "crc", "--at-delay-ms", "1500"});
    const Bytes before = Serialized();
    ASSERT_TRUE(m_controller.ReadAudioFromUe());
    EXPECT_FALSE(m_controller.WriteAudioToUe());
    EXPECT_EQ(m_services.Notifier().Take(), std::vector<std::string>{CAudioEditController::kBusy});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_services.Notifier().Take(), std::vector<std::string>{CAudioImageExchange::kCrcError});
    EXPECT_EQ(Serialized(), before);
    EXPECT_EQ(Logged(), std::vector<std::string>{"AT+FREADAUDIO"});
}

TEST_F(AudioExchangeDevsimTest, AnImageLongerThanOneDataLineIsRefusedBeforeTheDeviceIsTold)
{
    StartDevice(FixtureImage());
    // Cells of 255 value bytes, then one that makes the serialised image n bytes long.
    const auto imageOf = [](size_t n) {
        std::vector<tlvtest::Cell> cells;
        size_t body = n - 56;
        for (uint32_t type = 0x000900; body > 259; ++type, body -= 259)
            cells.push_back({type, Bytes(255, static_cast<uint8_t>(type))});
        cells.push_back({0x000A00, Bytes(body - 4, 0xEE)});
        return tlvtest::ImageOf(cells);
    };
    OpenEditorFile();
    ASSERT_TRUE(tlvtest::Load(m_image, imageOf(10239)));
    ASSERT_EQ(Serialized().size(), 10239u);
    ASSERT_TRUE(m_controller.WriteAudioToUe());
    ASSERT_TRUE(Finish());
    const std::vector<std::string> boxes = m_services.Notifier().Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("10239 bytes"), std::string::npos) << boxes[0];
    EXPECT_EQ(LoggedStarting("AT+FWRITEAUDIO"), 0u);

    // One byte less fits the channel's longest line, which the device takes in many pieces.
    ASSERT_TRUE(tlvtest::Load(m_image, imageOf(10238)));
    ASSERT_TRUE(m_controller.WriteAudioToUe());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(m_services.Notifier().Take().empty());
    EXPECT_EQ(LoggedStarting("AT+FWRITEAUDIO=20480, 100"), 1u);
    EXPECT_EQ(DeviceImage(), Serialized());
}

TEST_F(AudioExchangeDevsimTest, ADeviceThatStopsAnsweringEndsTheReadAtItsTimeOutAndTheEditsStay)
{
    StartDevice(tlvtest::ImageOf({{0x000800, {1}}}), {"--audio-fault", "no-ok"});
    ChangeStructures(2);
    m_controller.CacheCurStruct(false);
    const auto pending = m_controller.PendingChanges();
    const Bytes before = Serialized();
    ASSERT_TRUE(m_controller.ReadAudioFromUe());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_services.Notifier().Take(), std::vector<std::string>{CAudioImageExchange::kSendFailed});
    EXPECT_EQ(Serialized(), before);
    EXPECT_EQ(m_controller.PendingChanges(), pending);
    EXPECT_EQ(m_controller.ChangedStructs().size(), 2u);
}

} // namespace
