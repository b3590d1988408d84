// The audio image's editing: a structure assembled from its cells and shown, edits taken
// back, the two edit modes, copies between mode values, the cell accessors and the file
// commands, all through the edit controller with its outcomes drained here.
#include "AudioEditTestSupport.h"

#include "core/AudioBenchMessages.h"
#include "core/CAtPaneOpener.h"
#include "core/CAudioImageExchange.h"
#include "platform/CModuleLibrary.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

using namespace edittest;

namespace {

// Drives the edit controller over an image held in memory and checks what reaches the cells, the
// panes, the message boxes and the link. An edit goes from the shown rows into the pending changes
// when its structure is cached, and from there into the image's cells when the changes are applied
// or a save runs. In device mode, caching also lists the structure as changed. Commands that work
// with files or the device merely start when called, so their results are checked after Finish().
class AudioEditTest : public EditFixture {
protected:
    // Row index of the member in the shown tree (the structure's row is 0).
    void Edit(int row, const std::string& value) { m_document.Rows().EndLabelEdit(row, 2, value); }
    // Members count from 0 in structure order: 0 is bypass, 1 is tailLength and 2 is gain. The
    // mode value is part of the cell type, so the same member has a separate cell for each one.
    uint32_t AecTx(uint32_t member, uint32_t modeValue = kWbHeadset4) const
    {
        return SpeechType(0x000100 + member, modeValue);
    }
};

TEST_F(AudioEditTest, AStructureIsShownFromItsMemberCellsAndItsEditsComeBackAsPendingChanges)
{
    ASSERT_EQ(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 8);
    EXPECT_EQ(m_frame.m_paneTitle, "Headset 4pole/WB/TX");
    EXPECT_EQ(m_controller.CurrentStruct().buttonId, 13004);
    const std::vector<CSueMemberList::Member> members = CSueMemberList::Collect(m_document);
    // Four entries, because the structure itself comes first. A member's index here is therefore
    // the same as its row in the tree, and one more than its number in AecTx.
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[2].name, "tailLength");
    EXPECT_EQ(members[2].bytes, CellValue(AecTx(1)));
    EXPECT_EQ(members[3].bytes, CellValue(AecTx(2)));

    Edit(2, "513");
    Edit(1, "1");
    // Caching files the edits under their cell types and tells the path pane the new button state,
    // but leaves the image alone until the changes are applied.
    m_controller.CacheCurStruct(true);
    EXPECT_EQ(m_controller.PendingChanges().at(AecTx(1)), U16(513));
    // The pane's bypass of 1: the AEC button shows bypassed.
    EXPECT_EQ(m_path.states, (std::vector<std::pair<int, bool>>{{13004, false}}));
    EXPECT_NE(CellValue(AecTx(1)), U16(513)) << "cached, not applied yet";
    m_controller.ApplyPendingChanges();
    EXPECT_EQ(CellValue(AecTx(1)), U16(513));
    EXPECT_TRUE(m_services.Notifier().Take().empty());
}

TEST_F(AudioEditTest, AStructureWithAMemberCellMissingIsNotShownAndNamesTheMember)
{
    // The box names the first member whose cell is not found. With tailLength's cell removed,
    // bypass is still found and tailLength is named; under a mode value without cells the search
    // already ends at bypass.
    struct Case {
        const char* title;
        uint32_t missingType; // left out of the image
        uint32_t modeValue;
        const char* box;
    } const cases[] = {
        {"the second member", SpeechType(0x000101, kWbHeadset4), kWbHeadset4,
         "Can not find AecConfig_t.tailLength's data in tlv file!"},
        {"a mode value the image has no cells of", 0, ModeValue(2, 3),
         "Can not find AecConfig_t.bypass's data in tlv file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<tlvtest::Cell> cells = FixtureCells();
        std::erase_if(cells, [&](const tlvtest::Cell& cell) { return cell.type == c.missingType; });
        // Loading a new image for each case keeps one case's missing cell out of the next.
        ASSERT_TRUE(tlvtest::Load(m_image, tlvtest::ImageOf(cells)));
        m_controller.SetModeValue(kWbHeadset4);
        // Another structure is shown first so that there is a current one to keep: the failed show
        // empties the tree but must leave AnsConfig_t as the current structure.
        ASSERT_GT(m_controller.ShowStructFromTlv("AnsConfig_t", 1, 13011), 0);
        m_controller.SetModeValue(c.modeValue);
        EXPECT_EQ(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 0);
        EXPECT_EQ(m_services.Notifier().Take(), std::vector<std::string>{c.box});
        // The zeros it was opened on are not left to be taken for values.
        EXPECT_EQ(m_document.Rows().Root(), nullptr);
        EXPECT_EQ(m_controller.CurrentStruct().structName, "AnsConfig_t");
    }
}

TEST_F(AudioEditTest, SwitchingTheEditModeDropsUnsavedEditsAndTheChangedStructures)
{
    // Going online is enough to enter device mode here, and the changed structures checked below
    // depend on that mode.
    m_controller.SetOnline(true);
    ASSERT_TRUE(m_controller.IsDeviceMode());
    ASSERT_GT(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 0);
    Edit(2, "77");
    ASSERT_GT(m_controller.ShowStructFromTlv("AnsConfig_t", 0, 13005), 0); // caches AEC
    // AEC is listed because showing ANS cached it. ANS is still the shown structure and has not
    // been cached itself.
    EXPECT_EQ(m_controller.ChangedStructs().size(), 1u);
    EXPECT_EQ(m_controller.ChangedStructs().front().label, "AEC");
    EXPECT_EQ(m_controller.ChangedStructs().front().lines[2], "tailLength 77");
    // Taken while the edit is still pending. The equal bytes after the switch show that 77 was
    // dropped and not written to the image.
    const Bytes before = Serialized();
    m_controller.OnEditUeFileMode();
    EXPECT_FALSE(m_controller.IsDeviceMode());
    EXPECT_TRUE(m_controller.PendingChanges().empty());
    EXPECT_TRUE(m_controller.ChangedStructs().empty());
    EXPECT_EQ(m_document.Rows().Root(), nullptr);
    EXPECT_EQ(m_path.refreshes, 1);
    EXPECT_EQ(Serialized(), before);
    // Offline "Edit Nvm File Mode" does nothing.
    m_controller.SetOnline(false);
    m_controller.OnEditNvmFileMode();
    EXPECT_FALSE(m_controller.IsDeviceMode());
}

TEST_F(AudioEditTest, CopyModeRewritesTargetsWithTheSourcesBytesInTheTargetsLength)
{
    const uint32_t target = ModeValue(0, 1);
    // The target's gain cell is shorter than the source's.
    ASSERT_TRUE(m_image.GetCells().AddCell(AecTx(2, target), 2, U16(0xAAAA).data()));
    // Both are taken before the copy, which replaces cells. The source's own cell must afterwards
    // be a different one with an equal value.
    const Bytes sourceGain = CellValue(AecTx(2));
    const auto ownCell = m_image.GetCells().FindCell(AecTx(1));

    ASSERT_TRUE(m_controller.CopyFromMode(kWbHeadset4, {kWbHeadset4, target}));
    // Onto itself: the same values, in new cells.
    EXPECT_NE(m_image.GetCells().FindCell(AecTx(1)), ownCell);
    EXPECT_EQ(CellValue(AecTx(1)), ownCell->value);
    EXPECT_EQ(CellValue(AecTx(1, target)), CellValue(AecTx(1)));
    // The target's gain cell keeps its length of 2, so it receives the first two bytes of the
    // source's longer value.
    EXPECT_EQ(CellValue(AecTx(2, target)), Bytes(sourceGain.begin(), sourceGain.begin() + 2));

    // A target without cells stops the copy with a message; those before it stay copied.
    EXPECT_FALSE(m_controller.CopyFromMode(kWbHeadset4, {ModeValue(2, 3)}));
    EXPECT_EQ(m_services.Notifier().Take(),
              std::vector<std::string>{"Get tlv data by From mode (mode : 2, device: 3) failed!"});
}

TEST_F(AudioEditTest, CellAccessorsReadAndWriteTheCurrentModeValuesCells)
{
    EXPECT_EQ(m_controller.GetStructVarValue("AecConfig_t", "bypass", 0), 1u);
    // A negative value comes back as its 32-bit pattern, here 0xFFFFFF9A for -102.
    EXPECT_EQ(m_controller.GetStructVarValue("AecConfig_t", "gain", 0), static_cast<uint32_t>(-102));
    // UINT32_MAX is the answer when no value can be read: for an unknown member here, and below
    // for a cell of three bytes, which has no integer size.
    EXPECT_EQ(m_controller.GetStructVarValue("AecConfig_t", "missing", 0), UINT32_MAX);
    const uint8_t three[3] = {1, 2, 3};
    ASSERT_TRUE(m_controller.SetStructVarData("AecConfig_t", "tailLength", 0, three, 3));
    EXPECT_EQ(m_controller.GetStructVarValue("AecConfig_t", "tailLength", 0), UINT32_MAX);

    // The value is cut to the cell's two bytes, so 0x12345 is stored as 0x2345 and the call still
    // succeeds.
    EXPECT_TRUE(m_controller.SetStructVarValue("AecConfig_t", "bypass", 0, 0x12345));
    EXPECT_EQ(CellValue(AecTx(0)), U16(0x2345));
    EXPECT_FALSE(m_controller.SetStructVarValue("AecConfig_t", "missing", 0, 1));
    EXPECT_EQ(m_controller.GetEqBandData(1)->value, (Bytes{1, 0, 2, 0, 3, 0, 4, 0}));

    // No structure has been shown yet, so nothing matches. After the show, direction and mode
    // value must both agree.
    EXPECT_FALSE(m_controller.IsCurrentStruct(1, kWbHeadset4));
    ASSERT_GT(m_controller.ShowStructFromTlv("AnsConfig_t", 1, 13011), 0);
    EXPECT_TRUE(m_controller.IsCurrentStruct(1, kWbHeadset4));
    EXPECT_FALSE(m_controller.IsCurrentStruct(0, kWbHeadset4));
    EXPECT_FALSE(m_controller.IsCurrentStruct(1, ModeValue(0, 2)));
}

TEST_F(AudioEditTest, AnotherModeValueTakesTheShownEditsAndTheTypeNamesComeFromTheDatabase)
{
    ASSERT_GT(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 0);
    Edit(2, "99");
    // The mode value changes before the message arrives, so at that point the tree still holds
    // edits made under the old one. Filing them under the new value would put 99 into another
    // mode's cell.
    m_controller.SetModeValue(ModeValue(0, 1));
    bool handled = true;
    m_controller.OnMessage(WM_AB_MODE_CHANGED, 0, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(m_path.refreshes, 1);
    EXPECT_EQ(m_document.Rows().Root(), nullptr);
    EXPECT_EQ(m_controller.PendingChanges().at(AecTx(1)), U16(99)) << "kept under the mode value it was shown for";

    // The map is cut down to one foreign name first, so that the full size afterwards can only
    // come from the reload.
    m_image.SetTypeMap({{"AUDIO_CFG_TLV_AMR_other", 0x000900}});
    ASSERT_EQ(m_image.GetTypeList().size(), 1u);
    m_controller.ReloadTypeNames();
    EXPECT_EQ(m_image.GetTypeList().size(), kTypeMap.size());
}

TEST_F(AudioEditTest, ModeTitles)
{
    // A direction of -1 drops the TX or RX part. Mode 5 reads as VOIP just as mode 2 does, and
    // device 7 leaves its part out, but a negative mode or device makes the whole title empty.
    struct Case {
        int mode, device, direct;
        const char* title;
    } const cases[] = {
        {1, 0, 1, "Handset/WB/RX"}, {0, 2, 0, "Headset 4pole/NB/TX"}, {2, 3, -1, "Handsfree/VOIP"},
        {5, 7, 0, "VOIP/TX"},       {-1, 0, 0, ""},                    {0, -1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAudioEditController::GetModeTitle(c.mode, c.device, c.direct), c.title);
}

TEST_F(AudioEditTest, OpeningAnNvmFileLoadsItAndSwitchesToFileMode)
{
    zirktest::TempDir dir;
    m_controller.SetOnline(true);
    m_frame.m_file = dir / "missing.nvm";
    // True means that the command was started, even for a missing file. The failure arrives as a
    // box after Finish(), with the system's error 2 for a file that does not exist, and the edit
    // mode stays as it was.
    ASSERT_TRUE(m_controller.OpenNvmFile());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_services.Notifier().Take(),
              std::vector<std::string>{"Open file " + (dir / "missing.nvm") + " failed, error:2"});
    EXPECT_TRUE(m_controller.IsDeviceMode());

    // An image of a single cell shows that opening replaces the whole image: one cell is left
    // afterwards, with nothing kept from the fixture's.
    const Bytes other = tlvtest::ImageOf({{AecTx(0), U16(9)}});
    zirktest::WriteFile(dir / "other.nvm", tlvtest::AsText(other));
    m_frame.m_file = dir / "other.nvm";
    ASSERT_TRUE(m_controller.OpenNvmFile());
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(m_controller.IsDeviceMode());
    EXPECT_EQ(CellValue(AecTx(0)), U16(9));
    EXPECT_EQ(m_image.GetCells().Cells().size(), 1u);
}

TEST_F(AudioEditTest, SavesTakeThePanesEditsAndWriteOnTheWorker)
{
    zirktest::TempDir dir;
    ASSERT_GT(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 0);
    Edit(2, "4660");
    m_frame.m_file = dir / "saved.nvm";
    // No caching or applying is called here. The save does both, so the edit must appear in the
    // written file and in the cell.
    ASSERT_TRUE(m_controller.SaveNvmAsBin());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_services.Notifier().Take(),
              std::vector<std::string>{"Saving nvm file " + (dir / "saved.nvm") + " completed!"});
    const std::string saved = zirktest::ReadFile(dir / "saved.nvm");
    EXPECT_EQ(saved, tlvtest::AsText(Serialized()));
    EXPECT_EQ(CellValue(AecTx(1)), U16(4660));

    m_frame.m_file = dir / "saved.txt";
    ASSERT_TRUE(m_controller.SaveNvmAsText());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_services.Notifier().Take(), std::vector<std::string>{"Saving audio nvm file as text file completed!"});
    // The text file gives the bytes in stored order, low byte first, so 4660, which is 0x1234,
    // appears as 0x3412.
    EXPECT_NE(zirktest::ReadFile(dir / "saved.txt").find("0x3412"), std::string::npos);

    m_frame.m_file = dir / "no-such-folder/saved.txt";
    ASSERT_TRUE(m_controller.SaveNvmAsText());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_services.Notifier().Take(), std::vector<std::string>{"Saving audio nvm file as text file failed!"});
}

TEST_F(AudioEditTest, Slot2DownSaysSoAndBringsUpTheAtCommandPane)
{
    ASSERT_TRUE(std::filesystem::exists(STANDIN_COMMAND_DIR "/libCommand.so"));
    std::filesystem::create_symlink(STANDIN_COMMAND_DIR "/libCommand.so", m_services.Dir() / "libCommand.so");
    // Loading the same file again yields the library already in the process, so this handle reads
    // the very counter that the opener's call raises.
    CModuleLibrary standIn(m_services.Dir() / "libCommand.so");
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.ErrorText();
    const auto calls = reinterpret_cast<int (*)()>(standIn.Export("StandInLoadPaneCalls"));
    ASSERT_NE(calls, nullptr);
    // The module stays loaded once opened, so the counter may not start at 0 and the check below
    // compares with this value.
    const int before = calls();

    m_link.SetAlive(false);
    const Bytes image = Serialized();
    ASSERT_TRUE(m_controller.ReadAudioFromUe());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_services.Notifier().Take(), std::vector<std::string>{CAudioImageExchange::kUnavailable});
    EXPECT_EQ(calls(), before + 1);
    EXPECT_TRUE(m_link.Commands().empty());
    EXPECT_EQ(Serialized(), image);
}

TEST(AtPaneOpener, LoadsTheCommandModuleOfTheProgramFolderAndKeepsItLoaded)
{
    zirktest::TempDir dir;
    EXPECT_FALSE(CAtPaneOpener(dir.Path()).Open()) << "no libCommand.so there";
    // A copy of its own, which nothing else in the process has loaded.
    std::filesystem::copy_file(STANDIN_COMMAND_DIR "/libCommand.so", dir / "libCommand.so");
    {
        CAtPaneOpener opener(dir.Path());
        EXPECT_TRUE(opener.Open());
        // A second Open on the same opener calls the module again, which makes the count below 2.
        EXPECT_TRUE(opener.Open());
    }
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is still in the process, so
    // a null here would mean that the opener's end had unloaded it.
    void* handle = dlopen((dir / "libCommand.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "unloaded with the opener";
    const auto calls = reinterpret_cast<int (*)()>(dlsym(handle, "StandInLoadPaneCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 2);
    // The successful dlopen above took a reference of its own, which is given back here.
    dlclose(handle);
}

TEST_F(AudioEditTest, AWholeImageWriteWithoutAnOpenFileSendsNothingAndKeepsTheEdits)
{
    m_controller.SetOnline(true);
    ASSERT_GT(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 0);
    Edit(2, "5");
    // Six changed structures: the whole image goes.
    for (uint32_t mv : kModeValues) {
        m_controller.SetModeValue(mv);
        ASSERT_GT(m_controller.ShowStructFromTlv("AecConfig_t", 0, 13004), 0);
    }
    // The write is accepted, and the refusal comes as a box after Finish(). Since nothing was
    // sent, the changed structures and pending edits must remain for a later attempt.
    ASSERT_TRUE(m_controller.WriteAudioToUe());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_controller.ChangedStructs().size(), 6u);
    EXPECT_FALSE(m_controller.PendingChanges().empty());
    EXPECT_TRUE(m_link.Commands().empty());
    const std::vector<std::string> boxes = m_services.Notifier().Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("No audio nvm file is open"), std::string::npos) << boxes[0];
}

} // namespace
