// The start-up and shutdown without a window, offline and online, over folders of its own
// with the program folder's sample databases.
#include "CSystemSession.h"

#include "core/CXMLAdapter.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"

#include <ImcTestSupport.h>
#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kShippedFolder = ZIRK_PROGRAM_DIR;

// The lines' positions in the log, in the given order; fails for a missing or a repeated one.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t last = 0;
    for (const std::string& line : lines) {
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "once: " << line;
        EXPECT_GE(at, last) << "in order: " << line;
        last = at;
    }
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldFolder = CBankWrapper::GetDBPath();
        for (const char* sub : {"DB/0", "DB"})
            std::filesystem::create_directories(m_program / sub);
        std::filesystem::copy_file(kShippedFolder + "/DB/reports.txt", m_program / "DB/reports.txt");
        std::filesystem::copy_file(kShippedFolder + "/DB/0/reports.txt", m_program / "DB/0/reports.txt");
        std::filesystem::copy_file(kShippedFolder + "/DB/reports-c1.txt", m_program / "DB/reports-c1.txt");
        std::filesystem::copy_file(kShippedFolder + "/DB/reports-n.txt", m_program / "DB/reports-n.txt");
    }
    void TearDown() override { CBankWrapper::SetDBPath(m_oldFolder); }

    CSystemSession::Folders Folders() const { return {m_program.Path(), m_data.Path()}; }

    zirktest::TempDir m_program;
    zirktest::TempDir m_data;
    std::string m_oldFolder;
    CXMLAdapter m_config{m_data / "zirk.xml"};
    CDataReader m_reader;
    CBankWrapper m_bank{m_reader, kShippedFolder + "/config/dbkey"};
};


TEST_F(SessionFixture, DatabaseFolderByModeAndWhatTheDataFolderHolds)
{
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), true), m_program / "DB");
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), false), m_program / "DB/0");
    zirktest::WriteFile(m_data / "DB/reports.txt", "x");
    std::filesystem::create_directories(m_data / "DB/0"); // a folder without the text
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), true), m_data / "DB");
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), false), m_program / "DB/0");
}

TEST_F(SessionFixture, StartAndStopInOrderEachStepOnce)
{
    const struct {
        const char* name;
        bool start, online;
        std::vector<std::string> steps;
        int chipRemembered; // 200, as set before: not written
    } cases[] = {
        {"offline",
         true,
         false,
         {"IMC registration", "CPU:", " Startup Modules...", "database folder " + (m_program / "DB/0"),
          "loading the database of device 0", "start-up done (offline)", "shutdown (offline)",
          "stopping the error report", "IMC unregistration", "shutdown done"},
         200},
        {"online",
         true,
         true,
         {"IMC registration", "CPU:", " Startup Modules...", "database folder " + (m_program / "DB"),
          "loading the database of device 0", "start-up done (online)", "shutdown (online)",
          "stopping the load monitor", "stopping the error report", "IMC unregistration", "chip type 100 remembered",
          "shutdown done"},
         100},
        {"never started (a cancelled dialog)", false, false, {"shutdown (offline)", "IMC unregistration", "shutdown done"},
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_config.SetInt("Common\\IsC1Chip", 200); // the installed MV220 text stays
        zirktest::ImcProbe announcements({IMC_DATABASE_CHANGED, IMC_LOADDB_DONE_VER_UNCHANGED});
        TraceLogCapture capture;
        {
            CSystemSession session(m_config, m_bank, Folders());
            if (c.start)
                session.Start(c.online);
            session.Stop();
            session.Stop();
        } // and the destructor
        ASSERT_TRUE(zirktest::DrainImcHub());
        ExpectInOrder(capture.Text(), c.steps);
        EXPECT_EQ(announcements.Count(), c.start ? 1u : 0u) << "device 0's database, once";
        EXPECT_EQ(m_config.GetInt("Common\\IsC1Chip", 0), c.chipRemembered);
    }
}

} // namespace
