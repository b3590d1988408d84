// "Except Info" and "RamDump": what the dialogs start and show; their logic is the core's.
#include "core/CXMLAdapter.h"
#include "dump/CDumpOutputView.h"
#include "dump/CExceptInfoDumpDlg.h"
#include "dump/CRamDumpDlg.h"

#include "ui/CColorButton.h"

#include <DbTestSupport.h>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Every structure decodes to one line naming it and its length.
class NamingLines final : public IStructLines {
public:
    std::vector<std::string> Lines(const std::string& name, std::span<const uint8_t> data) override
    {
        // The length in the line lets a test see how many bytes the decoder handed over, without
        // real structure definitions.
        return {name + ", " + std::to_string(data.size())};
    }
};

void PutLe16(std::string& bytes, size_t at, uint16_t value)
{
    // There is no bounds check, so the caller must keep both bytes inside the string. The value is
    // copied in the host's byte order.
    std::memcpy(&bytes[at], &value, 2);
}

// A platform key record (omnitrace in 100..119, written up to 110), a PHY section with one raw
// record at 64 and an empty PS section at 80.
std::string ExceptDump()
{
    // Zero filled, so a field not set below reads as 0. The PS section relies on this: its two
    // bytes at 80 stay 0, which means no records.
    std::string bytes(130, '\0');
    PutLe16(bytes, 0, 1);  // PLAT mask
    PutLe16(bytes, 2, 4);  // type 1
    PutLe16(bytes, 4, 40); // key information
    bytes[6 + 7] = 1;
    const uint32_t start = 100;
    // The start of the omnitrace area is a 32-bit field, unlike the 16-bit fields around it.
    // Offsets written as 6 + n count from the start of the key information, which follows the
    // three 16-bit header words.
    std::memcpy(&bytes[6 + 12], &start, 4);
    PutLe16(bytes, 6 + 16, 110);
    PutLe16(bytes, 6 + 18, 20);
    // Offset and length of the PHY section: 8 bytes from 64, made of three 16-bit words and the
    // two data bytes at 70 and 71.
    PutLe16(bytes, 6 + 24, 64);
    PutLe16(bytes, 6 + 26, 8);
    PutLe16(bytes, 6 + 28, 80);
    PutLe16(bytes, 6 + 30, 2);
    PutLe16(bytes, 64, 1); // PHY: one raw record of two bytes
    PutLe16(bytes, 66, 5);
    PutLe16(bytes, 68, 2);
    bytes[70] = char(0xAB);
    bytes[71] = char(0xCD);
    // Each byte holds its own offset, so the saved omnitrace file shows exactly which part of the
    // dump it was cut from.
    for (int i = 102; i < 130; ++i)
        bytes[size_t(i)] = char(i);
    return bytes;
}

CExceptInfoController::EnumSource SampleEnums()
{
    return [](CExceptInfoDecoder::Enums& enums) {
        // The value 1 matches the type in the sample dump. The output shows the name without its
        // leading "ZIRK_".
        enums = {{"ZIRK_PLAT_MvExcepKeyInfoStore", 1}};
        return true;
    };
}

TEST(ExceptInfoDialog, DecodesWhenThePathIsFinishedAndSavesTheOmnitraceData)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "except.bin", ExceptDump());
    dbtest::RecordingNotifier notifier;
    CExceptInfoDumpDlg dialog(16, notifier, SampleEnums(), nullptr, [] { return std::make_unique<NamingLines>(); });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Except Info"));
    int asked = 0;
    // Answers yes every time and counts the questions, so the count also shows that the decode has
    // come as far as offering the save.
    dialog.SetAskSave([&] { return ++asked > 0; });
    dialog.SetAskPath([&](const QString&, const QString& filter, bool save) {
        EXPECT_TRUE(save);
        EXPECT_EQ(filter, QStringLiteral("bin Files (*.bin)"));
        return dir / "omnitrace.bin";
    });
    dialog.show();

    // Typing starts nothing; Return (the edit finished) decodes.
    QTest::keyClicks(dialog.PathEdit(), QString::fromStdString(dir / "except.bin"));
    EXPECT_FALSE(dialog.IsBusy());
    QTest::keyClick(dialog.PathEdit(), Qt::Key_Return);
    // The decode runs in the background, so the test waits both for its end and for the save
    // question before it looks at the output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy() && asked == 1; }, 20000));
    // The 40 is the length of the key information, reported by NamingLines; the PHY record appears
    // as its raw bytes and the empty PS section as a bare heading.
    EXPECT_EQ(dialog.Output()->Text(), "PLAT:\nPLAT_MvExcepKeyInfoStore, 40\n\nPHY:\nAB CD\nPS:\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dir / "omnitrace.bin"); }, 20000));
    // Two pieces of ten bytes: offsets 110 to 119, from the write position to the end of the area,
    // and then offsets 102 to 111.
    std::string expected = ExceptDump().substr(110, 10) + ExceptDump().substr(102, 10);
    EXPECT_EQ(zirktest::ReadFile(dir / "omnitrace.bin"), expected);
    EXPECT_TRUE(notifier.Take().empty());

    // Leaving the edit unchanged decodes nothing again; the stack dialog gets the same path.
    QTest::keyClick(dialog.PathEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog.IsBusy());
    std::string stackPath;
    dialog.SetOpenStack([&](const std::string& path) { stackPath = path; });
    QTest::mouseClick(dialog.StackInfoButton(), Qt::LeftButton);
    EXPECT_EQ(stackPath, dir / "except.bin");

    // A missing file is told and leaves the output empty.
    dialog.PathEdit()->setText(QString::fromStdString(dir / "none.bin"));
    // Setting the text from code does not count as finished editing in Qt, so the handler is
    // called directly.
    dialog.OnPathFinished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000));
    EXPECT_EQ(notifier.Take(), std::vector<std::string>{"Can't open file " + (dir / "none.bin")});
    // The text of the earlier successful decode must be gone, or it would pass for the missing
    // file's content.
    EXPECT_EQ(dialog.Output()->Text(), "");
}

// Gives each test its own program and data folders, settings file and notifier.
class RamDumpDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_program);
        std::filesystem::create_directories(m_data);
        for (const char* name : {"hw_dev_tpl.cmm", "RunT32.batm", "RamDump2RamLog.t32", "t32-standin"})
            std::filesystem::copy_file(std::string(ZIRK_PROGRAM_DIR "/") + name, m_program + "/" + name);
        // A started process inherits the environment, so this has to be set before a test presses
        // OK. TearDown removes it to keep the path out of later tests.
        setenv("ZIRK_T32_RECORD", (m_dir / "record.jsonl").c_str(), 1);
    }
    void TearDown() override { unsetenv("ZIRK_T32_RECORD"); }

    // Must stay the first member: the paths and the settings file below are built from it, and it
    // is destroyed after them.
    zirktest::TempDir m_dir;
    std::string m_program = m_dir / "program", m_data = m_dir / "data";
    CXMLAdapter m_config{m_dir / "zirk.xml"};
    dbtest::RecordingNotifier m_notifier;
};

TEST_F(RamDumpDialog, StartsAsSpecifiedAndSwitchesFamilies)
{
    CRamDumpDlg dialog(m_config, {m_program, m_data, {}}, m_notifier, "");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("RamDump"));
    dialog.show();
    EXPECT_TRUE(dialog.Cat1Radio()->isChecked());
    EXPECT_EQ(dialog.Cat1Radio()->text(), QStringLiteral("Cat1&&NB"));
    // The core list is already filled with its four entries while hidden; choosing the other
    // family only has to show it.
    EXPECT_FALSE(dialog.CoreList()->isVisible());
    EXPECT_EQ(dialog.CoreList()->count(), 4);
    EXPECT_EQ(dialog.CoreList()->currentText(), QStringLiteral("AP"));
    EXPECT_EQ(dialog.T32Edit()->text().toStdString(), m_program + "/t32-standin"); // the stand-in by default
    QLineEdit* cat1Elf = dialog.ElfEdit();
    EXPECT_TRUE(cat1Elf->isVisible());

    dialog.Mv400Radio()->click();
    EXPECT_TRUE(dialog.CoreList()->isVisible());
    // ElfEdit returns the edit of the chosen family, so the pointer kept from before the click now
    // names the hidden one.
    EXPECT_NE(dialog.ElfEdit(), cat1Elf);
    EXPECT_TRUE(dialog.ElfEdit()->isVisible());
    EXPECT_FALSE(cat1Elf->isVisible());

    // A browsed dump path with a blank is refused; a typed one holding a line break too.
    dialog.SetAskPath([&](const QString& caption, const QString&) {
        EXPECT_EQ(caption, QStringLiteral("Open Ram Dump file"));
        return m_dir / "a b.bin";
    });
    // The refused path must not reach the edit, which is still empty as the dialog was opened
    // without a dump.
    dialog.OnBrowseDump();
    EXPECT_EQ(m_notifier.Take(), std::vector<std::string>{"Trace32 do not support path with space"});
    EXPECT_EQ(dialog.DumpEdit()->text(), QString());
    dialog.DumpEdit()->setText(QStringLiteral("/tmp/x\ny.bin"));
    dialog.OnDumpFinished();
    // Take also empties the notifier, so each check sees only what was told since the one before.
    const std::vector<std::string> told = m_notifier.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("The RAM dump path holds a control character (0x0a)")) << told[0];

    // Neither family has an ELF file yet, so OK must stop with a message.
    dialog.OnOk();
    EXPECT_EQ(m_notifier.Take(), std::vector<std::string>{"Please select Axf/elf file!"});
}

TEST_F(RamDumpDialog, OkWritesTheScriptsStartsTrace32AndCloses)
{
    const std::string dump = m_dir / "RamDumpData.bin", elf = m_dir / "fw.elf";
    zirktest::WriteFile(dump, std::string(128, '\x22'));
    // The literal is split because E is a hexadecimal digit: in one piece, the escape would
    // swallow it and no longer mean the byte 0x7f.
    zirktest::WriteFile(elf, "\x7f" "ELF\n");
    CRamDumpDlg dialog(m_config, {m_program, m_data, {}}, m_notifier, dump);
    dialog.show();
    // A dump passed to the constructor is examined in the background; the label is complete, and
    // OK is pressed, only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000));
    EXPECT_EQ(dialog.LookLabel()->text(), QStringLiteral("Plain memory image of 128 bytes, loaded at its own addresses"));
    dialog.ElfEdit()->setText(QString::fromStdString(elf));
    dialog.OnOk();
    // Accepted alone is not enough, the dialog must also have closed. If it does not, the failure
    // prints what the user was told.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted && !dialog.isVisible(); }, 20000))
        << ::testing::PrintToString(m_notifier.Take());
    EXPECT_TRUE(m_notifier.Take().empty());
    // The started process writes the record in its own time; the line feed at the end shows that
    // the line is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return zirktest::ReadFile(m_dir / "record.jsonl").ends_with("\n"); }, 20000));
    // The script given after "-s" must be the one in the data folder, not a file in the program
    // folder.
    EXPECT_NE(zirktest::ReadFile(m_dir / "record.jsonl").find("\"-s\",\"" + m_data + "/hw_dev.cmm\""),
              std::string::npos);
}

} // namespace
