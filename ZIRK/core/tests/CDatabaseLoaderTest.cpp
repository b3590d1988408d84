// Loading and announcing a device's database, the update on request and the start-up check
// of the installed text, against the sample databases of the program folder.
#include "CDatabaseLoader.h"
#include "CFramePostsLink.h"
#include "FramePostsStub.h"

#include "core/CXMLAdapter.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "core/CImcBulidIn.h"

#include <ImcTestSupport.h>
#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

const std::string kProgram = ZIRK_PROGRAM_DIR;
// The chip family of each sample matters to the tests: ChipOf reads MV220 from this one, MV210
// from the n text and MV400 from the c1 text.
const std::string kMv220 = kProgram + "/DB/reports.txt";
const std::string kMv210 = kProgram + "/DB/reports-n.txt";
const std::string kMv400 = kProgram + "/DB/reports-c1.txt";

// The window's load counter, as posted.
class LoadCountWindow : public FramePostsStub {
public:
    std::vector<int> Changes()
    {
        // Returns a copy made under the lock, because loads may still be posting from beside the
        // test.
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    void PostLoadingDatabase(int change) override
    {
        std::lock_guard lock(m_mutex);
        m_changes.push_back(change);
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_changes;
};

// Turns an announcement into short text that can be sorted and compared. The final "refresh" is
// the fallback for a type not matched above, which is enough because the probe listens to four
// message ids.
std::string Announced(const CMessage* message)
{
    if (auto* m = dynamic_cast<const CMsgDatabaseChanged*>(message))
        return "changed " + std::to_string(m->m_device) + (m->m_versionBefore == m->m_versionAfter ? " same" : " new");
    if (auto* m = dynamic_cast<const CMsgLoadDbDoneVerUnchanged*>(message))
        return "unchanged " + std::to_string(m->m_device) + " chip " + std::to_string(m->m_chipType);
    if (auto* m = dynamic_cast<const CMsgDeviceChanged*>(message))
        return "device " + std::to_string(m->m_device) + " status " + std::to_string(m->m_status);
    return "refresh";
}

EChipType ChipOf(const std::string& path)
{
    uint32_t version = 0;
    EChipType chip{};
    // A failed read is recorded as a test failure with the path, but does not stop the caller.
    EXPECT_EQ(CDataReader::ReadVersion(path, version, chip), CDataReader::DB_NO_ERROR) << path;
    return chip;
}

// A database folder of its own with the facade over it; the process's folder is put back.
class LoaderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database folder is shared by the whole process, so it is remembered before being
        // changed, or later tests would look in a deleted temporary folder.
        m_oldFolder = CBankWrapper::GetDBPath();
        CBankWrapper::SetDBPath(m_dir / "DB");
        m_link.Attach(&m_window);
    }
    void TearDown() override
    {
        // Loads are stopped first: one still running would need the window link and the folder
        // that the next two lines take away.
        m_loader.Stop();
        m_link.Detach();
        CBankWrapper::SetDBPath(m_oldFolder);
    }
    std::string Installed() const { return m_dir / "DB/reports.txt"; }
    void Install(const std::string& source)
    {
        std::filesystem::create_directories(m_dir / "DB");
        // Overwriting is allowed because a test may install one text after another in the same
        // folder.
        std::filesystem::copy_file(source, Installed(), std::filesystem::copy_options::overwrite_existing);
    }
    // Texts of the announcements from the given index on, in order of arrival. The hub is drained
    // first, as posted messages could otherwise still be on their way.
    std::vector<std::string> Announcements(size_t from)
    {
        EXPECT_TRUE(zirktest::DrainImcHub());
        std::vector<std::string> texts;
        const auto all = m_probe.All();
        for (size_t i = from; i < all.size(); ++i)
            texts.push_back(Announced(all[i].message));
        return texts;
    }

    // The order of these members counts: the bank is built on the reader, and the loader on the
    // bank and the link, so they must be declared earlier and are destroyed later.
    zirktest::TempDir m_dir;
    std::string m_oldFolder;
    LoadCountWindow m_window;
    CFramePostsLink m_link;
    CDataReader m_reader;
    CBankWrapper m_bank{m_reader, kProgram + "/config/dbkey"};
    CDatabaseLoader m_loader{m_bank, m_link, CImcBulidIn::Instance()};
    zirktest::ImcProbe m_probe{
        {IMC_DATABASE_CHANGED, IMC_LOADDB_DONE_VER_UNCHANGED, IMC_DEVICE_CHANGED, IMC_REFRESH_DBVERSION}};
};


TEST_F(LoaderFixture, LoadsAnnounceANewOrAnUnchangedVersion)
{
    Install(kMv220);
    m_loader.StartLoad(0);
    // The announcement is expected right after this call, so the test relies on Stop letting a
    // started load finish.
    m_loader.Stop();
    // Nothing was loaded before, so the versions before and after differ and the text ends in
    // "new".
    EXPECT_EQ(Announcements(0), (std::vector<std::string>{"changed 0 new"}));
    m_loader.StartLoad(0);
    m_loader.StartLoadForNewDevice(1, 1, 1, false);
    m_loader.StartLoadForNewDevice(2, 1, 1, true); // a serial console: no load
    m_loader.StartLoadForNewDevice(2, 1, 0, false); // AT text: no load
    m_loader.Stop();
    // Index 1 skips the first load's announcement. The rest is sorted because overlapping loads
    // may finish in any order; device 2 must not appear at all.
    auto seen = Announcements(1);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"device 1 status 1", "unchanged 0 chip 100", "unchanged 1 chip 100"}));
    // Three loads, overlapping: each raises the count before it and lowers it after.
    const std::vector<int> changes = m_window.Changes();
    EXPECT_EQ(changes.size(), 6u);
    // The running sum is the number of loads the window believes are active. It may rise to 2 but
    // must not fall below 0, as a decrease before its increase would make it do.
    int running = 0;
    for (int change : changes) {
        running += change;
        EXPECT_GE(running, 0);
    }
    EXPECT_EQ(running, 0) << "every load ends its count";
}

TEST_F(LoaderFixture, AnUpdateReplacesTheTextOnlyWhenItLoads)
{
    Install(kMv220);
    m_loader.LoadDatabase(0);
    const std::string original = zirktest::ReadFile(Installed());
    // Used as the start index below, so that the announcement of this first load is not counted as
    // one of the update's.
    const size_t before = Announcements(0).size();

    // An empty path is reported like a missing file, with nothing between the brackets.
    EXPECT_EQ(m_loader.UpdateDatabaseFile(""), "can't find file().");
    EXPECT_EQ(m_loader.UpdateDatabaseFile(m_dir / "none.txt"), "can't find file(" + (m_dir / "none.txt") + ").");
    const std::string garbage = m_dir / "garbage.txt";
    zirktest::WriteFile(garbage, "not a database\n");
    EXPECT_EQ(m_loader.UpdateDatabaseFile(garbage), "Update database failed");
    EXPECT_EQ(zirktest::ReadFile(Installed()), original) << "the installed text is whole";
    EXPECT_EQ(Announcements(before).size(), 0u) << "a failed update announces nothing";

    // The same version again: announced as changed, with equal versions, and refreshed.
    EXPECT_EQ(m_loader.UpdateDatabaseFile(kMv220), "");
    auto seen = Announcements(before); // the refresh is sent, the change posted
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"changed 0 same", "refresh"}));
    // The replaced text is kept beside the new one as .bak. Here both have the same content, since
    // the same sample is installed again.
    EXPECT_EQ(zirktest::ReadFile(Installed() + ".bak"), original);
    EXPECT_EQ(zirktest::ReadFile(kMv220), original) << "the request's file is only read";
}

TEST_F(LoaderFixture, TheInstalledTextFollowsTheChipFamilyOfTheLastRun)
{
    const zirktest::TempDir replacements;
    // The remembered number goes into the configuration, and after is the family the installed
    // text must have once the check is done. With 200 remembered and MV210 installed,
    // reports-c1.txt is copied in and MV400 is read back.
    const struct {
        const char* name;
        int remembered;
        std::string installed;
        bool replacementsThere;
        EChipType after;
        bool error;
    } cases[] = {
        {"remembered MV400, installed MV210: the c1 text", 200, kMv210, true, CHIP_MV400, false},
        {"remembered MV240, installed MV220: the n text", 20, kMv220, true, CHIP_MV210, false},
        {"remembered MV220, installed MV400: kept", 100, kMv400, true, CHIP_MV400, false},
        {"remembered MV210, installed MV210: kept", 0, kMv210, true, CHIP_MV210, false},
        {"replacement missing: ERROR, installed kept", 200, kMv210, false, CHIP_MV210, true},
    };
    const std::string configPath = replacements / "zirk.xml";
    CXMLAdapter config(configPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case; otherwise replacements from an earlier row would
        // still be there in the row that needs them missing.
        std::filesystem::remove_all(replacements / "DB");
        std::filesystem::create_directories(replacements / "DB");
        if (c.replacementsThere) {
            std::filesystem::copy_file(kMv400, replacements / "DB/reports-c1.txt");
            std::filesystem::copy_file(kMv210, replacements / "DB/reports-n.txt");
        }
        Install(c.installed);
        config.SetInt("Common\\IsC1Chip", c.remembered);
        // Capturing starts after the set-up, so the log searched below belongs to the check
        // itself.
        TraceLogCapture capture;
        m_loader.CheckChipType(config, replacements / "DB");
        EXPECT_EQ(ChipOf(Installed()), c.after);
        const std::string log = capture.Text();
        // Compared both ways: an ERROR line in a case that should go well fails the test as much
        // as a missing one.
        EXPECT_EQ(log.find("ERROR") != std::string::npos, c.error) << log;
        if (c.error) {
            EXPECT_NE(log.find("can't find file " + (replacements / "DB/reports-c1.txt")), std::string::npos) << log;
        }
    }
}

TEST(DatabaseLoaderFolders, AnUpdateOverTheShippedCopyGoesToTheDataFolderAndBackWhenItDoesNotLoad)
{
    const struct {
        const char* name;
        bool keyThere; // without the key no text loads
        std::string result;
    } cases[] = {
        {"loads: the data folder's text is in use", true, ""},
        {"does not load: the shipped copy is in use again", false, "Update database failed"},
    };
    // This test has no fixture, so it saves the process-wide folder itself and puts it back after
    // the last case.
    const std::string oldFolder = CBankWrapper::GetDBPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program folder plays the shipped installation and the data folder starts empty, so a
        // DB folder found there later can only come from the update.
        const zirktest::TempDir program, data;
        std::filesystem::create_directories(program / "DB");
        std::filesystem::copy_file(kMv210, program / "DB/reports.txt");
        CBankWrapper::SetDBPath(program / "DB");
        CFramePostsLink link;
        CDataReader reader;
        CBankWrapper bank{reader, c.keyThere ? kProgram + "/config/dbkey" : program / "no-dbkey"};
        CDatabaseLoader loader{bank, link, CImcBulidIn::Instance(), DatabaseFolders{program.Path(), data.Path()}};

        EXPECT_EQ(loader.UpdateDatabaseFile(kMv220), c.result);
        EXPECT_EQ(zirktest::ReadFile(program / "DB/reports.txt"), zirktest::ReadFile(kMv210)) << "shipped as shipped";
        // The folder in use shows the outcome: the data folder after a good load, the program
        // folder again after a failed one, in which case no text may remain in the data folder.
        EXPECT_EQ(CBankWrapper::GetDBPath(), c.keyThere ? data / "DB" : program / "DB");
        EXPECT_EQ(std::filesystem::exists(data / "DB/reports.txt"), c.keyThere);
        if (c.keyThere) {
            EXPECT_EQ(zirktest::ReadFile(data / "DB/reports.txt"), zirktest::ReadFile(kMv220));
            EXPECT_EQ(ChipOf(CBankWrapper::GetDBFilePath()), CHIP_MV220);
        }
        // Drained while this case's loader, bank and link still exist, so that its messages do not
        // run on into the next case.
        EXPECT_TRUE(zirktest::DrainImcHub());
    }
    CBankWrapper::SetDBPath(oldFolder);
}

} // namespace
