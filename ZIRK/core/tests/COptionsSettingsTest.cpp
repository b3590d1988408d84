/*
 * Checks the options pages between the dialog and the program: reading settings from the XML
 * configuration, validating what was typed, storing it and telling the other modules by message.
 * The static checks run without any set-up; the fixture tests store a page and then look at three
 * places, namely the configuration, the disk manager and the messages caught by a probe. A probe
 * has to exist before the store call whose messages it is to catch. Refused input must leave all
 * of these untouched.
 */
#include "COptionsSettings.h"

#include "ExportTestSupport.h"

#include "core/CXMLAdapter.h"
#include "core/ImcMessages.h"
#include "storage/CDiskManager.h"
#include "storage/CJobManager.h"
#include "core/CImcBulidIn.h"

#include <ImcTestSupport.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

namespace {

using zirktest::TempDir;

// The members depend on each other in the order written: the disk manager takes the pool, the
// settings take the configuration and the disk manager. Reordering them would hand out references
// to objects not yet built. The folder comes first and so is removed last, after everything that
// may use the file in it.
struct OptionsFixture : ::testing::Test {
    TempDir dir;
    CXMLAdapter config{dir / "zirk.xml"};
    CJobManager pool;
    // The function passed in replaces a timed wait and returns at once.
    CDiskManager disk{pool, 50, [](CEvent&, std::chrono::milliseconds) {}};
    COptionsSettings settings{config, &disk, CImcBulidIn::Instance()};
};

TEST(OptionsSaveCheck, SizeAndFolderOfACheckedPage)
{
    const std::string tooSmall = "Please input a value greater than 20 in MB!";
    struct Case {
        std::string size;
        std::string folder;
        std::string refusal;
        int stored;
    };
    // After trimming, 20 to 1000 is accepted, both ends included. A minus sign counts as a
    // non-digit, so "-50" gets the digits text and not the size text. Twenty nines exceed a 64-bit
    // integer and must be reported as too big instead of wrapping to a small number.
    const Case cases[] = {
        {" 200 ", "/logs", "", 200},
        {"20", "/logs", "", 20},
        {"1000", " /logs ", "", 1000},
        {"2a0", "/logs", COptionsSettings::kNotDigitsText, 100},
        {"", "/logs", COptionsSettings::kNotDigitsText, 100},
        {"-50", "/logs", COptionsSettings::kNotDigitsText, 100},
        {"19", "/logs", tooSmall, 100},
        {"1001", "/logs", COptionsSettings::kTooBigText, 100},
        {"99999999999999999999", "/logs", COptionsSettings::kTooBigText, 100},
        {"200", "  ", COptionsSettings::kNoFolderText, 100},
    };
    for (const Case& c : cases) {
        COptionsSettings::Save page;
        page.autoSave = true;
        page.sizeText = c.size;
        page.folder = c.folder;
        int size = 0;
        std::string folder;
        EXPECT_EQ(COptionsSettings::CheckSave(page, size, folder), c.refusal) << '"' << c.size << '"';
        // The variable starts at 0, so the 100 in the refused cases shows that the check itself
        // writes the default size.
        EXPECT_EQ(size, c.stored) << '"' << c.size << '"';
        if (c.refusal.empty()) {
            EXPECT_EQ(folder, "/logs");
        }
    }
    COptionsSettings::Save unchecked;
    unchecked.sizeText = "abc";
    int size = 0;
    std::string folder = "x";
    EXPECT_EQ(COptionsSettings::CheckSave(unchecked, size, folder), "") << "an unchecked page is not checked";
    EXPECT_EQ(size, 100);
    EXPECT_EQ(folder, "");
}

TEST_F(OptionsFixture, AnUncheckedSavePageTellsAutoSaveOffWithTheDefaults)
{
    zirktest::ImcProbe told({IMC_ENABLE_AUTOSAVE_LOG, IMC_SAVING_TXT_WITH_ZIP});
    config.SetInt("Common\\MaxSaveFileSize", 300);
    // Turned on first, so that finding it off at the end proves that storing the page did it.
    disk.EnableLoopSaving(true);
    COptionsSettings::Save page = settings.ReadSave();
    EXPECT_EQ(page.sizeText, "300");
    page.autoSave = false;
    page.sizeText = "junk";
    page.cacheCsv = true;
    ASSERT_EQ(settings.StoreSave(page), "");
    ASSERT_TRUE(told.WaitFor(2));
    // Sorted by id, so the test does not rely on which message comes first, and each cast below
    // goes to the type that belongs to its id.
    std::map<uint32_t, CMessage*> seen;
    for (const auto& s : told.All())
        seen[s.message->GetMsgId()] = s.message;
    auto* autoSave = static_cast<CMsgAutoSaveLog*>(seen.at(IMC_ENABLE_AUTOSAVE_LOG));
    EXPECT_EQ(autoSave->m_enable, 0);
    // The default goes out, neither the stored 300 nor the typed junk: an unchecked page has its
    // fields ignored.
    EXPECT_EQ(autoSave->m_size, 100);
    EXPECT_EQ(autoSave->m_folder, "");
    auto* caching = static_cast<CMsgSavingTxtWithZip*>(seen.at(IMC_SAVING_TXT_WITH_ZIP));
    EXPECT_TRUE(caching->m_cacheCsv);
    EXPECT_FALSE(caching->m_cacheTxt);
    EXPECT_FALSE(disk.IsLoopSaving());
    EXPECT_EQ(config.GetInt("Common\\MaxSaveFileSize", 0), 300) << "the size key is not written";
}

TEST_F(OptionsFixture, ARefusedSavePageStoresAndTellsNothing)
{
    zirktest::ImcProbe told({IMC_ENABLE_AUTOSAVE_LOG});
    COptionsSettings::Save page = settings.ReadSave();
    page.autoSave = true;
    page.sizeText = "19";
    page.folder = "/logs";
    EXPECT_EQ(settings.StoreSave(page), "Please input a value greater than 20 in MB!");
    EXPECT_FALSE(config.GetBool("Common\\AutoSave", false));
    // Absence can only be shown by waiting: a message sent late by another thread would still be
    // caught within the 200 ms.
    EXPECT_FALSE(told.WaitFor(1, std::chrono::milliseconds(200)));
}

TEST_F(OptionsFixture, AStoredCountOutsideTheListIsNeverReplacedByZero)
{
    EXPECT_EQ(COptionsSettings::DeleteCountIndex(50), 1);
    EXPECT_EQ(COptionsSettings::DeleteCountIndex(500), 5);
    // -1 means the count is not among the list's entries, so the dialog has no entry to select.
    // The stored 77 must still survive, as the steps below show.
    EXPECT_EQ(COptionsSettings::DeleteCountIndex(77), -1);

    config.SetInt("Common\\DumpFileCount", 77);
    EXPECT_EQ(settings.ReadDelete().count, 77);
    // None of these texts is a positive number. Each store has to keep the old count, and the
    // configuration and the disk manager must agree on it afterwards.
    for (const char* text : {"", "0", "-5", "abc"}) {
        settings.StoreDelete(false, text);
        EXPECT_EQ(config.GetInt("Common\\DumpFileCount", 0), 77) << '"' << text << '"';
        EXPECT_EQ(disk.GetThresholdCount(), 77) << '"' << text << '"';
    }
    // The fallback is true, so a false here proves that the key was really written.
    EXPECT_FALSE(config.GetBool("Common\\AutoDelOldFiles", true));
    EXPECT_FALSE(disk.Enable());
    settings.StoreDelete(false, "300");
    EXPECT_EQ(config.GetInt("Common\\DumpFileCount", 0), 300);
    EXPECT_EQ(disk.GetThresholdCount(), 300);
}

TEST(OptionsFontSize, TheStoredSizeSelectsItsEntryOrFifteen)
{
    const auto& sizes = COptionsSettings::FontSizes();
    // 10 to 29 in steps of one makes twenty entries. The sizes just outside, such as 30, are not
    // found and select "15".
    ASSERT_EQ(sizes.size(), 20u);
    EXPECT_EQ(sizes[COptionsSettings::FontSizeIndex(16)], "16");
    EXPECT_EQ(sizes[COptionsSettings::FontSizeIndex(10)], "10") << "found by wrapping to the first entry";
    EXPECT_EQ(sizes[COptionsSettings::FontSizeIndex(29)], "29");
    EXPECT_EQ(sizes[COptionsSettings::FontSizeIndex(8)], "15");
    EXPECT_EQ(sizes[COptionsSettings::FontSizeIndex(30)], "15");
}

TEST_F(OptionsFixture, SocketAndFontAreStoredAndToldAndTheFileReadsAsXml)
{
    zirktest::ImcProbe told({IMC_TCP_SERVER_PORT, IMC_SET_DISP_FONT_SIZE});
    // Nothing has been stored yet, so this is the default port.
    EXPECT_EQ(settings.ReadSocket().port, 10565);
    EXPECT_FALSE(COptionsSettings::PortInRange(10548));
    EXPECT_TRUE(COptionsSettings::PortInRange(10630));
    settings.StoreSocket({true, 10600});
    settings.StoreFontSize(22);
    ASSERT_TRUE(told.WaitFor(2));
    std::map<uint32_t, CMessage*> seen;
    for (const auto& s : told.All())
        seen[s.message->GetMsgId()] = s.message;
    auto* port = static_cast<CMsgTcpServerPort*>(seen.at(IMC_TCP_SERVER_PORT));
    EXPECT_TRUE(port->m_enable);
    EXPECT_EQ(port->m_port, 10600);
    auto* font = static_cast<CMsgSetDispFontSize*>(seen.at(IMC_SET_DISP_FONT_SIZE));
    EXPECT_EQ(font->m_fontFace, "Microsoft YaHei UI");
    EXPECT_EQ(font->m_size, 22);

    // The file is read with a foreign parser to show that it is plain XML: the part of a key
    // before the backslash is an element, the rest a child of it. No save is called before this,
    // so the store calls must have written the file already.
    const std::string script = "import sys,xml.etree.ElementTree as E\n"
                               "c=E.parse(sys.argv[1]).getroot().find('Common')\n"
                               "print(c.find('CommandServer').text, c.find('port').text, c.find('UIFontSize').text)\n";
    ProcessResult python = exporttest::RunProgram({"python3", "-c", script, dir / "zirk.xml"});
    ASSERT_TRUE(python.Succeeded()) << python.err;
    EXPECT_EQ(python.out, "true 10600 22\n");
}

} // namespace
