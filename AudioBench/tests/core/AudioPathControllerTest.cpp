// The audio path pane's controller over the edit controller's fixture, grown by the blocks
// and log points the pane shows; the sink's events are run by the test.
#include "AudioPathTestSupport.h"
#include "core/AudioBenchMessages.h"
#include "core/IAudioPathMessages.h"
#include "Sue/CSueMemberList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace pathtest;

// Keeps the calls in the order they came, so a test can check how often the view was told as well
// as what it was told. Tests clear the lists between steps to see one step's calls alone.
class RecordingView : public Path::IView {
public:
    void SetModulePicture(int id, bool active) override { pictures.emplace_back(id, active); }
    void SetPointCheck(int id, bool on) override { checks.emplace_back(id, on); }

    std::vector<std::pair<int, bool>> pictures;
    std::vector<std::pair<int, bool>> checks;
};

// Stands in for the equalizer dialog: it notes what it was opened with and hands back a result set
// beforehand.
class Runner : public Path::IEqualizerRunner {
public:
    std::optional<std::vector<uint16_t>> RunEqualizer(const std::vector<uint16_t>& gains, const std::string& title,
                                                      double highest) override
    {
        ++runs;
        seen = gains;
        seenTitle = title;
        seenHighest = highest;
        return answer;
    }

    // Empty by default, which the controller takes as a cancelled dialog; a test that wants bands
    // written must set it first.
    std::optional<std::vector<uint16_t>> answer;
    int runs = 0;
    std::vector<uint16_t> seen;
    std::string seenTitle;
    double seenHighest = 0;
};

class AudioPathControllerTest : public EditFixture {
protected:
    // The base's definitions, type map and cells are replaced in the constructor because
    // GoogleTest calls SetUp after it, so EditFixture::SetUp already finds the path versions.
    AudioPathControllerTest()
    {
        m_definitions = PathDefinitions();
        m_typeMap = TypeMap();
        m_cells = PathCells();
    }
    void SetUp() override
    {
        EditFixture::SetUp();
        m_path.SetView(&m_view);
    }

    static std::vector<tlvtest::Cell> Cells(uint32_t without = 0) { return PathCells(without); }
    // The assertion returns from this helper only. A failed load marks the test as failed, but the
    // test body runs on.
    void Reload(const std::vector<tlvtest::Cell>& cells) { ASSERT_TRUE(tlvtest::Load(m_image, tlvtest::ImageOf(cells))); }

    std::vector<bool> Modules() const
    {
        std::vector<bool> states;
        // Relies on the block ids being consecutive, 13004 to 13012, so a block's place in the
        // result is its id minus kTxAec.
        for (int id = kTxAec; id <= kRxDrc; ++id)
            states.push_back(m_path.ModuleActive(id));
        return states;
    }
    std::vector<bool> Points() const
    {
        std::vector<bool> states;
        for (const auto& point : Path::LogPoints())
            states.push_back(m_path.PointOn(point.id));
        return states;
    }
    // Refresh leaves its work with the sink, so the states and the view change only once the sink
    // is drained.
    void RefreshNow()
    {
        static_cast<IAudioPathState&>(m_path).Refresh();
        m_sinks.DrainAll();
    }
    Bytes ShownMember(const std::string& name)
    {
        for (const auto& member : CSueMemberList::Collect(m_document))
            if (member.name == name)
                return member.bytes;
        // An empty result means that no shown structure has such a member, so comparing it with
        // real bytes fails instead of passing unnoticed.
        return {};
    }

    RecordingView m_view;
    // Declared after m_view so that it is destroyed first: the view it points to outlives it. The
    // controller, notifier and sinks belong to the base and exist before it.
    Path m_path{m_controller, m_services.Notifier(), m_sinks.Factory()};
};

TEST_F(AudioPathControllerTest, RefreshReadsEveryBlockAndPoint)
{
    RefreshNow();
    // 13004 .. 13012: TX AEC, TX ANS, TX DRC, TX EQ, TX AGC, RX AGC, RX EQ, RX ANS, RX DRC.
    EXPECT_EQ(Modules(), (std::vector<bool>{false, true, true, true, false, true, true, true, false}));
    // The one point that is on is kTxAv, third in the list.
    EXPECT_EQ(Points(), (std::vector<bool>{false, false, true, false, false, false, false}));
    // A refresh tells the view about each block, bypassed ones included, not just those whose
    // state differs from before.
    EXPECT_EQ(m_view.pictures.size(), 9u);
    EXPECT_EQ(m_view.checks.size(), 7u);
}

TEST_F(AudioPathControllerTest, DeviceStateReadsOnlyWhenTheDeviceJustConnected)
{
    bool handled = true;
    // The last number tells the cases apart: 0 reads nothing, 1 reads the blocks and points. The
    // read happens inside the call, so the sink isn't drained here.
    m_path.OnMessage(WM_AB_DEVICE_STATE, 0, 0, handled);
    EXPECT_TRUE(m_view.pictures.empty());
    m_path.OnMessage(WM_AB_DEVICE_STATE, 0, 1, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(m_view.pictures.size(), 9u);
    EXPECT_EQ(m_view.checks.size(), 7u);
}

TEST_F(AudioPathControllerTest, SettingsActsOnTheRightClickedButton)
{
    // Makes TX AEC the current structure first, so the checks below show that the command follows
    // the button set by SetCurrentButton and not the structure last shown.
    ASSERT_TRUE(m_path.ToggleBypass(kTxAec));
    EXPECT_EQ(m_controller.CurrentStruct().structName, "AecConfig_t");
    // The dialog's right-click message, then the menu's command.
    m_path.SetCurrentButton(kRxAns);
    Runner runner;
    m_path.OnCommand(Path::kSettings, runner);
    EXPECT_EQ(m_controller.CurrentStruct().structName, "AnsConfig_t");
    EXPECT_EQ(m_controller.CurrentStruct().direct, 1);
    EXPECT_EQ(m_controller.CurrentStruct().buttonId, kRxAns);
    EXPECT_EQ(Path::MenuOf(kRxAns), (std::vector<int>{Path::kSettings, Path::kGraphicEqualizer}));
    EXPECT_EQ(Path::MenuOf(kTxAec), (std::vector<int>{Path::kSettings}));
    // 13015 lies outside the block ids 13004 to 13012, so it has no menu.
    EXPECT_TRUE(Path::MenuOf(13015).empty());
}

TEST_F(AudioPathControllerTest, ToggleWritesBypassAndShowsTheBlock)
{
    RefreshNow();
    m_view.pictures.clear();
    ASSERT_TRUE(m_path.ToggleBypass(kTxAec)); // bypassed -> active
    EXPECT_TRUE(m_path.ModuleActive(kTxAec));
    // The stored field is the reverse of the state shown: an active block has bypass 0, a bypassed
    // one 1.
    EXPECT_EQ(CellValue(SpeechType(0x000100, kWbHeadset4)), U16(0));
    ASSERT_TRUE(m_path.ToggleBypass(kRxEq)); // active -> bypassed
    EXPECT_EQ(CellValue(SpeechType(0x000900, kWbHeadset4)), U16(1));
    // The view is told during the toggle itself, without draining the sink.
    EXPECT_EQ(m_view.pictures, (std::vector<std::pair<int, bool>>{{kTxAec, true}, {kRxEq, false}}));
    EXPECT_EQ(m_controller.CurrentStruct().structName, "EqConfig_t");
    EXPECT_EQ(m_controller.CurrentStruct().buttonId, kRxEq);
}

// A block or point whose field the image lacks: the write is refused, nothing changes.
TEST_F(AudioPathControllerTest, RefusedWritesLeaveStateAndPicture)
{
    RefreshNow();
    // Takes out the TX DRC bypass field, the one the toggle below needs.
    Reload(Cells(SpeechType(0x000500, kWbHeadset4)));
    const auto modules = Modules();
    m_view.pictures.clear();
    m_view.checks.clear();
    m_path.SetCurrentButton(kRxAns);
    EXPECT_FALSE(m_path.ToggleBypass(kTxDrc));
    // The reload brings the TX DRC field back and leaves out the kRxAv field instead, so each
    // refusal has a single cause.
    Reload(Cells(kLogGroup + 4));
    EXPECT_FALSE(m_path.OnPointClicked(kRxAv));
    EXPECT_EQ(Modules(), modules);
    EXPECT_FALSE(m_path.PointOn(kRxAv));
    EXPECT_TRUE(m_view.pictures.empty());
    EXPECT_TRUE(m_view.checks.empty());
    EXPECT_TRUE(m_controller.CurrentStruct().structName.empty()) << "nothing shown";
}

TEST_F(AudioPathControllerTest, ARefreshStopsAtTheFirstBlockItCannotRead)
{
    RefreshNow();
    const auto before = Modules();
    // Every block the other way round, but TX AEC, read first, without its "bypass".
    std::vector<tlvtest::Cell> cells = Cells(SpeechType(0x000100, kWbHeadset4));
    // Swaps the two-state values, so 0 becomes 1 and 1 becomes 0. If a refresh skipped TX AEC and
    // read on, the other blocks would show changed states and the comparison with the earlier ones
    // would fail.
    for (auto& cell : cells)
        if (cell.value == U16(0) || cell.value == U16(1))
            cell.value = cell.value == U16(0) ? U16(1) : U16(0);
    Reload(cells);
    m_view.pictures.clear();
    RefreshNow();
    EXPECT_EQ(Modules(), before);
    EXPECT_TRUE(m_view.pictures.empty());
    // Read again when it is back.
    cells.push_back({SpeechType(0x000100, kWbHeadset4), U16(0)});
    // The restored cell holds 0, so TX AEC now reads as active, and the refresh gets past it to
    // the swapped blocks.
    Reload(cells);
    RefreshNow();
    EXPECT_NE(Modules(), before);
}

TEST_F(AudioPathControllerTest, EachLogPointKeepsItsOwnState)
{
    RefreshNow();
    m_view.checks.clear();
    ASSERT_TRUE(m_path.OnPointClicked(kRxAv));
    // kRxAv is fifth in the list; kTxAv, third, stays on, so switching one point on does not
    // switch another off.
    EXPECT_EQ(Points(), (std::vector<bool>{false, false, true, false, true, false, false}));
    EXPECT_EQ(m_view.checks, (std::vector<std::pair<int, bool>>{{kRxAv, true}}));
    EXPECT_EQ(CellValue(kLogGroup + 4), Bytes{1});
    EXPECT_EQ(CellValue(kLogGroup + 2), Bytes{1});
    // The second click goes the other way, from 1 to 0, and must leave kRxAv on.
    ASSERT_TRUE(m_path.OnPointClicked(kTxAv));
    EXPECT_EQ(CellValue(kLogGroup + 2), Bytes{0});
    EXPECT_TRUE(m_path.PointOn(kRxAv));
}

TEST_F(AudioPathControllerTest, BypassUpdatesArriveThroughTheSink)
{
    RefreshNow();
    const auto before = Modules();
    m_view.pictures.clear();
    IAudioPathState& state = m_path;
    state.SetModuleActive(kTxAgc, true);
    state.SetModuleActive(kRxAgc, true); // already active: no picture
    EXPECT_FALSE(m_path.ModuleActive(kTxAgc)) << "not before the user-interface thread runs it";
    m_sinks.DrainAll();
    auto expected = before;
    // kTxAgc is 13008, so its index is 13008 - 13004 = 4.
    expected[kTxAgc - kTxAec] = true;
    EXPECT_EQ(Modules(), expected);
    EXPECT_EQ(m_view.pictures, (std::vector<std::pair<int, bool>>{{kTxAgc, true}}));

    // The edit controller's own path: a mode change refreshes through the same sink.
    m_view.pictures.clear();
    m_controller.OnModeChanged();
    m_sinks.DrainAll();
    // Nine pictures although no state changed: a refresh redraws each block, while SetModuleActive
    // stays silent when the state is already right.
    EXPECT_EQ(m_view.pictures.size(), 9u);
}

// Device mode, the device refusing the structure command: told, and the block keeps the state
// the image's "bypass" gave it.
TEST_F(AudioPathControllerTest, ARefusedStructureCommandLeavesTheBlock)
{
    m_controller.SetOnline(true);
    // The scripted link answers each command with 1, which the controller reports as a failed
    // send.
    m_link.SetScript([](const std::string&, std::vector<std::string>&) { return 1; });
    RefreshNow();
    ASSERT_TRUE(m_path.ToggleBypass(kTxDrc)); // active -> bypassed
    // The toggle alone changes the image; the structure command goes out with this save, and
    // Finish has to come before the boxes are read.
    ASSERT_TRUE(m_controller.SaveCurrentAudioData());
    ASSERT_TRUE(Finish());
    const auto boxes = m_services.Notifier().Take();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], CAudioPathCommands::kSendFailed);
    // The last value in the command is the new bypass, 1, so the device was asked for the state
    // the image already holds.
    EXPECT_EQ(boxes[1], "Update struct failed! AT: 'AT+MVADCFG=1, 0, 2, \"DRC\",1'");
    EXPECT_FALSE(m_path.ModuleActive(kTxDrc));
    EXPECT_EQ(m_view.pictures.back(), std::make_pair(kTxDrc, false));
}

TEST_F(AudioPathControllerTest, GraphicEqualizerWritesTheBandsBack)
{
    Runner runner;
    std::vector<uint16_t> changed = FixtureGains();
    // Changing one band of the 32 is enough to tell the runner's answer from the gains it was
    // given.
    changed[0] = 51810;
    runner.answer = changed;
    // RX's structure is shown: it is shown again with the new bands.
    ASSERT_NE(m_controller.ShowStructFromTlv("AnsConfig_t", 1, kRxAns), 0);
    m_path.SetCurrentButton(kRxAns);
    m_path.OnCommand(Path::kGraphicEqualizer, runner);
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(runner.seen, FixtureGains());
    EXPECT_EQ(runner.seenTitle, "Headset 4pole/WB/RX");
    EXPECT_DOUBLE_EQ(runner.seenHighest, 8000.0);
    EXPECT_EQ(CellValue(SpeechType(0x000402, kWbHeadset4)), GainBytes(changed));
    // The shown rows are compared apart from the cell, since a write that reached only the image
    // would leave old bands on display.
    EXPECT_EQ(ShownMember("eqBand"), GainBytes(changed));

    // TX while RX is shown: written, RX stays as it is.
    m_path.SetCurrentButton(kTxAns);
    runner.answer = std::vector<uint16_t>(32, 100);
    m_path.OnCommand(Path::kGraphicEqualizer, runner);
    EXPECT_EQ(CellValue(SpeechType(0x000302, kWbHeadset4)), GainBytes(std::vector<uint16_t>(32, 100)));
    // Still the RX bands: writing the other direction must neither reload the shown structure nor
    // switch to TX.
    EXPECT_EQ(ShownMember("eqBand"), GainBytes(changed));
    EXPECT_EQ(m_controller.CurrentStruct().direct, 1);

    // Cancel writes nothing.
    runner.answer.reset();
    // kTxAns is still the current button, so a write by mistake would show in the TX cell checked
    // next.
    m_path.OnCommand(Path::kGraphicEqualizer, runner);
    EXPECT_EQ(CellValue(SpeechType(0x000302, kWbHeadset4)), GainBytes(std::vector<uint16_t>(32, 100)));
}

TEST_F(AudioPathControllerTest, GraphicEqualizerNeedsThirtyTwoBands)
{
    Runner runner;
    m_path.SetCurrentButton(kTxAns);
    const Bytes four = GainBytes({1, 2, 3, 4});
    // Four gains of two bytes each make the 8 bytes passed; direction 0 is TX, matching kTxAns.
    ASSERT_TRUE(m_controller.SetStructVarData("AnsConfig_t", "eqBand", 0, four.data(), 8));
    m_path.OnCommand(Path::kGraphicEqualizer, runner);
    // Loads a fresh image without the RX band field, so the second command fails on a missing
    // field rather than on a wrong number of bands.
    Reload(Cells(SpeechType(0x000402, kWbHeadset4)));
    m_path.SetCurrentButton(kRxAns);
    m_path.OnCommand(Path::kGraphicEqualizer, runner);
    // Both cases are refused before the dialog opens, each with a box of its own, in the order the
    // commands were given.
    EXPECT_EQ(runner.runs, 0);
    const auto boxes = m_services.Notifier().Take();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("holds 4"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], "Get struct data failed! struct: AnsConfig_t, var:eqBand");
}

} // namespace
