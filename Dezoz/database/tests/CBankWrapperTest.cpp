#include "DbTestSupport.h"

#include "core/CXMLAdapter.h"
#include "database/CASN1DataBank.h"
#include "database/CASN1Handler.h"
#include "database/CBankWrapper.h"
#include "database/CNVMDataBank.h"
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>

using dbtest::Section;
using dbtest::SmallDb;

namespace {

const uint8_t kPayload[4] = {1, 2, 3, 4};

// A facade over a reader of its own, with the test key, and one database folder.
class CBankWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CBankWrapper::SetDBPath(folder);
        zirktest::WriteFile(keyFile, "2b7e151628aed2a6abf7158809cf4f3c\n");
        chmod(keyFile.c_str(), 0600);
    }
    void TearDown() override { CBankWrapper::SetDBPath({}); }

    void WriteDb(const std::string& text) { zirktest::WriteFile(folder + "/reports.txt", text); }
    // Puts one payload into each store the loads empty.
    static void FillStores()
    {
        CASN1DataBank::Instance().SetData(1, "LTE_RRC_UL_CCCH_DUMP", kPayload, 4, "");
        CNVMDataBank::Instance().SetData(1, "PhyCfgParam_t", kPayload, 4);
    }
    static bool StoresEmpty()
    {
        const bool asn1 = CASN1DataBank::Instance().GetData(1) == nullptr;
        const bool nvm = CNVMDataBank::Instance().GetData(1) == nullptr;
        EXPECT_EQ(asn1, nvm);
        return asn1 && nvm;
    }

    zirktest::TempDir dir;
    const std::string folder = dir / "DB";
    const std::string keyFile = dir / "dbkey";
    CDataReader reader;
    CBankWrapper bank{reader, keyFile};
};

TEST(CBankWrapperInstanceTest, OneObjectForDevicesZeroToTwo)
{
    CBankWrapper* bank = CBankWrapper::Instance(0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(CBankWrapper::Instance(1), bank);
    EXPECT_EQ(CBankWrapper::Instance(2), bank);
    EXPECT_EQ(CBankWrapper::Instance(3), nullptr);
    EXPECT_EQ(CBankWrapper::Instance(-1), nullptr);
    static_assert(CBankWrapper::GetStructureAlignment() == 1 && CBankWrapper::GetEnumerationSize() == 0);
}

TEST_F(CBankWrapperTest, LoadSequence)
{
    const std::string file = folder + "/reports.txt";
    const std::string failed = "Load Database failed due to:\ndatabase format error ";
    const std::string missing = "File Not Exists. (" + file + ")";
    struct Step {
        const char* what;
        std::function<void()> setUp;
        int result;
        std::vector<std::string> boxes;
        bool storesEmptied;
        int32_t version; // loaded afterwards
        std::vector<std::string> logged;
    } steps[] = {
        {"no folder set", [&] { CBankWrapper::SetDBPath(""); }, 0, {failed + "File Not Exists"}, false, 0,
         {"strDBPath is empty", "GetVersionFromFileIn return File Not Exists"}},
        {"missing folder", [&] { CBankWrapper::SetDBPath(folder); }, 0, {missing, failed + "File Not Exists"}, false,
         0, {"WaitToWrite (Device0, ThreadID:"}},
        {"missing file", [&] { std::filesystem::create_directories(folder); }, 0, {missing, failed + "File Not Exists"},
         false, 0, {}},
        {"folder in the file's place", [&] { std::filesystem::create_directories(file); }, 0,
         {missing, failed + "File Not Exists"}, false, 0, {}},
        {"no version", [&] {
             std::filesystem::remove(file);
             WriteDb(Section("BuildInfo", {"b"}));
         }, 0,
         {failed + "Table/segment Not Exists"}, false, 0, {"GetVersionFromFileIn return Table/segment Not Exists"}},
        {"first load", [&] { WriteDb(SmallDb(5)); }, 1, {}, true, 5,
         {"CDataReader LoadDatabase ... (Device0, VER:0x00000005, Path: " + file + ")",
          "Finished CDataReader LoadDatabase (Device0)", "LoadDatabase Done. SessionID:"}},
        {"unchanged version", [] {}, 1, {}, false, 5, {"Cancelled Load database due to Version not changed"}},
        {"same version, other content", [&] { WriteDb(SmallDb(5, 3)); }, 1, {}, false, 5, {"Cancelled Load"}},
        {"missing file after a load", [&] { std::filesystem::remove(file); }, 0,
         {missing, failed + "File Not Exists"}, false, 5, {}},
        {"changed version", [&] { WriteDb(SmallDb(6)); }, 1, {}, true, 6, {"VER:0x00000006"}},
        {"version -1 loads", [&] { WriteDb(Section("DbVersion", {"-1,0"})); }, 1, {}, true, -1, {"VER:0xFFFFFFFF"}},
        {"and loads again", [] {}, 1, {}, true, -1, {"VER:0xFFFFFFFF"}},
    };
    auto notifier = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(notifier);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.setUp();
        FillStores();
        TraceLogCapture log;
        EXPECT_EQ(bank.LoadDatabase(), step.result);
        EXPECT_EQ(notifier->Take(), step.boxes);
        EXPECT_EQ(StoresEmpty(), step.storesEmptied);
        EXPECT_EQ(bank.GetVersion(), step.version);
        const std::string text = log.Text();
        for (const std::string& line : step.logged)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        if (step.result && step.storesEmptied) {
            EXPECT_EQ(text.find("Cancelled Load"), std::string::npos);
        }
    }
}

TEST_F(CBankWrapperTest, FailedReloadEmptiesStoresAndIsTriedAgain)
{
    WriteDb(SmallDb(5));
    ASSERT_TRUE(bank.LoadDatabase());
    auto notifier = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(notifier);

    // A new version, but the key file has gone: the reload fails and names the file.
    WriteDb(SmallDb(6));
    std::filesystem::remove(keyFile);
    FillStores();
    EXPECT_EQ(bank.LoadDatabase(), 0);
    const auto boxes = notifier->Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Load Database failed due to:\nDatabase key file " + keyFile, 0), 0u) << boxes[0];
    EXPECT_TRUE(StoresEmpty());
    EXPECT_EQ(bank.GetVersion(), 5);
    EXPECT_TRUE(bank.GetReportRecord(3)) << "the loaded database stays";

    // With the key back, the same file is loaded: a failed reload left the cached version.
    zirktest::WriteFile(keyFile, "2b7e151628aed2a6abf7158809cf4f3c");
    chmod(keyFile.c_str(), 0600);
    EXPECT_EQ(bank.LoadDatabase(), 1);
    EXPECT_EQ(bank.GetVersion(), 6);
}

// The boxes come after the lock is released: a box that looks something up does not hang.
TEST_F(CBankWrapperTest, MessageBoxesShowOutsideTheLock)
{
    class LookingNotifier : public INotifier {
    public:
        explicit LookingNotifier(CBankWrapper& bank) : m_bank(bank) {}
        void ShowMessage(const std::string&, const std::string&, Icon) override
        {
            std::thread other([this] { lookedUp = m_bank.GetMaxOmnitraceIDs() >= 0; });
            other.join();
        }
        bool lookedUp = false;

    private:
        CBankWrapper& m_bank;
    };
    auto notifier = std::make_shared<LookingNotifier>(bank);
    dbtest::NotifierScope scope(notifier);
    EXPECT_EQ(bank.LoadDatabase(), 0); // the folder is missing
    EXPECT_TRUE(notifier->lookedUp);
}

TEST_F(CBankWrapperTest, LookupsHandOutWhatSurvivesReloads)
{
    WriteDb(SmallDb(5));
    ASSERT_TRUE(bank.LoadDatabase());
    const CBankWrapper::RecordPtr record = bank.GetReportRecord(7);
    const CBankWrapper::TextMapPtr structs = bank.GetStructDataStr();
    ASSERT_TRUE(record);
    ASSERT_TRUE(structs);
    ASSERT_EQ(structs->count("S5"), 1u);

    WriteDb(SmallDb(6, 3));
    ASSERT_TRUE(bank.LoadDatabase());
    EXPECT_FALSE(bank.GetReportRecord(7));
    EXPECT_EQ(bank.GetStructDataStr()->count("S6"), 1u);
    // What was handed out before is still whole (AddressSanitizer checks the reads).
    EXPECT_EQ(record->Name, "N7");
    EXPECT_EQ(record->ReportNo, 5);
    EXPECT_NE(structs->at("S5").find("UINT8"), std::string::npos);

    int report = 0;
    uint32_t id = 0;
    EXPECT_TRUE(bank.OmnitraceNameToID("", "M", "N2", report, id));
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(report, 6);
    std::string core, module, name;
    EXPECT_TRUE(bank.IDToOmnitraceName(1, core, module, name));
    EXPECT_EQ(module + "/" + name, "M/N1");
    EXPECT_EQ(bank.GetMaxOmnitraceIDs(), 3);
    EXPECT_EQ(bank.GetCategoryNodes().size(), 3u);
    EXPECT_EQ(bank.CheckDataFormat(), CHIP_MV210);
}

// A lookup into a record held from before reuses that record's hold on its tables only while
// they are current: after a reload it finds in the new tables and holds those, and the old
// record copied out stays whole.
TEST_F(CBankWrapperTest, LookupIntoAHeldRecordFollowsReloads)
{
    WriteDb(SmallDb(5));
    ASSERT_TRUE(bank.LoadDatabase());
    CBankWrapper::RecordPtr held;
    ASSERT_TRUE(bank.FindReportRecord(7, held));
    const CBankWrapper::RecordPtr old = held;
    ASSERT_TRUE(bank.FindReportRecord(1, held));
    EXPECT_EQ(held->ReportNo, 5);

    WriteDb(SmallDb(6, 3));
    ASSERT_TRUE(bank.LoadDatabase());
    ASSERT_TRUE(bank.FindReportRecord(1, held));
    EXPECT_EQ(held->ReportNo, 6);
    const CBankWrapper::RecordPtr current = held;
    EXPECT_FALSE(bank.FindReportRecord(7, held));
    EXPECT_FALSE(held);
    EXPECT_EQ(old->Name, "N7");
    EXPECT_EQ(old->ReportNo, 5);

    // The thread moves on to a third load: what was found in the second keeps it (AddressSanitizer
    // checks the read).
    WriteDb(SmallDb(8));
    ASSERT_TRUE(bank.LoadDatabase());
    ASSERT_EQ(bank.GetReportRecord(1)->ReportNo, 8);
    EXPECT_EQ(current->ReportNo, 6);
}

// A thread keeps the tables it looked up in: a load on another thread, another facade on the
// same thread, or a new reader where a freed one was must not leave it answering from them.
TEST_F(CBankWrapperTest, LookupsFollowLoadsOnOtherThreadsAndEachFacadeItsOwn)
{
    WriteDb(SmallDb(5));
    ASSERT_TRUE(bank.LoadDatabase());
    ASSERT_EQ(bank.GetReportRecord(1)->ReportNo, 5);

    std::thread([&] {
        WriteDb(SmallDb(6, 3));
        EXPECT_TRUE(bank.LoadDatabase());
    }).join();
    ASSERT_TRUE(bank.GetReportRecord(1));
    EXPECT_EQ(bank.GetReportRecord(1)->ReportNo, 6);
    EXPECT_FALSE(bank.GetReportRecord(7));
    EXPECT_EQ(bank.GetMaxOmnitraceIDs(), 3);

    const std::string otherFile = dir / "other.txt";
    zirktest::WriteFile(otherFile, SmallDb(8));
    for (int round = 0; round < 2; ++round) {
        // A reader and facade made and freed each round, likely at the same address.
        CDataReader otherReader;
        CBankWrapper other(otherReader, keyFile);
        EXPECT_FALSE(other.GetReportRecord(1)) << round;
        ASSERT_TRUE(other.LoadDataBase(otherFile));
        EXPECT_EQ(other.GetReportRecord(1)->ReportNo, 8);
        EXPECT_EQ(bank.GetReportRecord(1)->ReportNo, 6);
        EXPECT_EQ(other.GetReportRecord(1)->ReportNo, 8);
    }
}

TEST_F(CBankWrapperTest, LoadDataBaseSkipsTheVersionCheckAndKeepsTheStores)
{
    WriteDb(SmallDb(5));
    ASSERT_TRUE(bank.LoadDatabase());
    const std::string other = dir / "other.txt";
    zirktest::WriteFile(other, SmallDb(5, 2));
    FillStores();
    EXPECT_EQ(bank.LoadDataBase(other), 1);
    EXPECT_EQ(bank.GetMaxOmnitraceIDs(), 2) << "loaded although the version is the same";
    EXPECT_FALSE(StoresEmpty());
    // The cached version still is the file's: the next LoadDatabase is cancelled.
    EXPECT_EQ(bank.LoadDatabase(), 1);
    EXPECT_EQ(bank.GetMaxOmnitraceIDs(), 2);
    EXPECT_EQ(bank.LoadDataBase(dir / "none.txt"), 0);
    CASN1DataBank::Instance().Clear();
    CNVMDataBank::Instance().Clear();
}

TEST_F(CBankWrapperTest, VersionFromFile)
{
    EChipType chip = CHIP_MV400;
    EXPECT_EQ(bank.GetVersionFromFile(chip), 0xFFFFFFFFu);
    WriteDb(Section("DbVersion", {"570491653,100"}));
    EXPECT_EQ(bank.GetVersionFromFile(chip), 0x22010305u);
    EXPECT_EQ(chip, CHIP_MV220);
    EXPECT_EQ(bank.GetVersion(), 0) << "nothing loaded yet";
}

TEST_F(CBankWrapperTest, DatabaseFiles)
{
    WriteDb(SmallDb(5));
    const std::string file = folder + "/reports.txt";
    std::vector<std::string> paths{"/elsewhere/a.otr"};
    std::vector<uint32_t> sizes{10};
    bank.GetAllDatabaseFiles(0, paths, sizes);
    bank.GetAllDatabaseFiles(0, paths, sizes);
    EXPECT_EQ(paths, (std::vector<std::string>{"/elsewhere/a.otr", file}));
    EXPECT_EQ(sizes, (std::vector<uint32_t>{10, static_cast<uint32_t>(std::filesystem::file_size(file))}));

    const std::string target = dir / "export";
    bank.CopyDatabaseFiles(target);
    EXPECT_EQ(zirktest::ReadFile(target + "/reports.txt"), zirktest::ReadFile(file));

    // A folder given with a trailing separator names the same file.
    CBankWrapper::SetDBPath(folder + "/");
    EXPECT_EQ(CBankWrapper::GetDBFilePath(), file);
    CBankWrapper::SetDBPath("");
    EXPECT_EQ(CBankWrapper::GetDBFilePath(), "");
    bank.GetAllDatabaseFiles(0, paths, sizes);
    EXPECT_EQ(paths.size(), 2u) << "nothing to list without a folder";
}

} // namespace

namespace {

// The tshark program is a setting: a bare name is looked up on PATH, a path is taken as
// it is; a facade reads it before its first decode.
TEST(CBankWrapperTsharkTest, DecodesWithTheConfiguredProgram)
{
    zirktest::TempDir dir;
    setenv("ZIRK_DATA_DIR", dir.Path().c_str(), 1);
    CXMLAdapter& config = CXMLAdapter::Instance(dir / "config/zirk.xml");
    const std::string fake = dir / "my-tshark";
    zirktest::WriteFile(fake, "#!/bin/sh\nprintf 'Frame 1\\nDLT: 147\\nDecoded by the configured program\\n'\n");
    chmod(fake.c_str(), 0755);
    config.SetText(CBankWrapper::kTsharkPathKey, fake);

    CDataReader reader;
    CBankWrapper bank(reader);
    const uint8_t packet[1] = {0x45};
    std::string text;
    EXPECT_EQ(bank.DecodeASN1Message("ip", packet, 1, text), 1);
    EXPECT_EQ(text, "45\r\n\r\n\nDecoded by the configured program\n");

    config.SetText(CBankWrapper::kTsharkPathKey, "tshark");
    CBankWrapper::ReloadTsharkPath();
    EXPECT_EQ(CASN1Handler::Instance().GetTsharkPath(), CProcessRunner::FindOnPath("tshark"));
    config.Remove(CBankWrapper::kTsharkPathKey);
    CBankWrapper::ReloadTsharkPath();
    EXPECT_EQ(config.GetText(CBankWrapper::kTsharkPathKey, ""), "tshark") << "the default is added";
    EXPECT_EQ(CASN1Handler::Instance().GetTsharkPath(), CProcessRunner::FindOnPath("tshark"));
    unsetenv("ZIRK_DATA_DIR");
}

} // namespace
