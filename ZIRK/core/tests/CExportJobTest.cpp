/*
 * Runs whole exports on throwaway data folders and judges them by the archive, the trace log, the
 * staging folder and the state of the sources. The tests write logs with indexes and dumps, give
 * the paths and options to a job, and run it directly or on the pool. The archive is then listed
 * or unpacked by 7-Zip, python and a command line tool, so the job's output is not checked by the
 * job's own code. ExportFixture supplies three logs whose merged records, offsets and sample
 * counts are known beforehand, while the smaller tests build a single log of their own. Failures
 * are provoked by missing sources and by shell scripts that take the archiver's place.
 */
#include "CExportJob.h"
#include "CExportManager.h"

#include "ExportTestSupport.h"

#include "core/CImcBulidIn.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "core/ImcMessages.h"
#include "storage/CJobManager.h"
#include "storage/IJob.h"

#include <FakeMainWindowImc.h>
#include <ImcTestSupport.h>
#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using exporttest::RunProgram;
using exporttest::Snapshot;
using zirktest::ReadFile;
using zirktest::TempDir;
using zirktest::WriteFile;

std::string SevenZip()
{
    // Asking the job itself keeps the tests on the program that an empty archiver setting leads
    // to, and gives the path expected in the trace.
    return CExportJob::DefaultArchiver();
}

// Returns what follows the prefix on the lines that start with it. A set drops order and
// duplicates, and an empty prefix takes in all lines.
std::set<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::set<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can only match at the very start, so this is a plain
        // "starts with".
        if (line.rfind(prefix, 0) == 0)
            found.insert(line.substr(prefix.size()));
    }
    return found;
}

// The archive's entries as 7-Zip lists them.
std::set<std::string> SevenZipEntries(const std::string& archive)
{
    ProcessResult listed = RunProgram({SevenZip(), "l", "-slt", archive});
    EXPECT_TRUE(listed.Succeeded()) << listed.err;
    // 7-Zip prints a "Path = " line for the archive itself above the dashes. Cutting there leaves
    // the entries alone, and a listing without dashes gives an empty set.
    const size_t body = listed.out.find("----------");
    return Lines(body == std::string::npos ? "" : listed.out.substr(body), "Path = ");
}

// The archive's entries as python's zipfile reads them (folders without their "/").
std::set<std::string> PythonEntries(const std::string& archive)
{
    ProcessResult listed =
        RunProgram({"python3", "-c", "import sys,zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print('E '+n.rstrip('/'))",
             archive});
    EXPECT_TRUE(listed.Succeeded()) << listed.err;
    // The script marks each name with "E ", so other output of the interpreter is not taken for an
    // entry.
    return Lines(listed.out, "E ");
}

std::string Extract(const std::string& archive, const std::string& folder)
{
    // 7-Zip wants the folder joined to -o without a blank. With -y it answers its own questions,
    // so the test cannot hang on a prompt.
    ProcessResult x = RunProgram({SevenZip(), "x", "-y", "-o" + folder, archive});
    EXPECT_TRUE(x.Succeeded()) << x.err;
    return folder;
}

bool TextEndsWith(const std::string& text, const std::string& end)
{
    // The length is checked first, because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool TempIsEmpty(const std::string& data)
{
    // The staging parent may not have been created at all, which counts as empty.
    return !fs::exists(data + "/temp") || fs::is_empty(data + "/temp");
}

// A data folder as a run leaves it: three logs of the Logger (oldest first) with their
// indexes, dumps and throughput files, a cached CSV, the configuration with a key file and a
// lock, and the run's trace folder.
struct ExportFixture {
    // Members are initialised in the order of declaration and the paths below are built from this
    // one, so it has to stay first. It is also destroyed last.
    TempDir root;
    std::string data = root / "data";
    std::string omni = data + "/omni_data";
    std::string dumps = data + "/RecvDump";
    std::vector<std::string> logs{omni + "/A.otr", omni + "/B.otr", omni + "/C.otr"};
    std::string extra = root / "ramdump/ram1.dump";
    std::string database = root / "db/reports.txt";
    std::string trace = data + "/Logs/run1";
    // The raw records of the three logs one after another, which is what the merged log must
    // contain.
    std::string records;
    int nvmCleared = 0;

    ExportFixture()
    {
        // Log i starts at number 1000 * (i + 1), which gives A 1000 to 1002, B 2000 to 2003 and C
        // 3000 to 3004, twelve records in all. Unequal counts make a mixed-up order visible in the
        // offsets.
        const int counts[] = {3, 4, 5};
        for (int i = 0; i < 3; ++i) {
            exporttest::WriteIndexedLog(logs[i], 1000u * (i + 1), counts[i]);
            records += logtest::RecordsOf(ReadFile(logs[i]));
        }
        WriteFile(omni + "/A.csv", "number,text\n1000,a\n");
        // A has a plain dump and a numbered one, B has none and C only a numbered one, so both
        // forms and a gap are covered.
        WriteFile(dumps + "/A.bin", "dump A");
        WriteFile(dumps + "/A_1.bin", "dump A1");
        WriteFile(dumps + "/C_2.bin", "dump C2");
        // The throughput files hold 3, 4 and 5 samples, so the merged one must report 12.
        exporttest::WriteThroughput(dumps + "/A.tdf", 10, 3);
        exporttest::WriteThroughput(dumps + "/A_1.tdf", 20, 4);
        exporttest::WriteThroughput(dumps + "/C_2.tdf", 30, 5);
        WriteFile(data + "/config/zirk.xml", "<zirk/>");
        // This key file and the lock next to it must not reach the archive. The expected layout
        // has only zirk.xml under Config.
        WriteFile(data + "/config/dbkey", "00112233445566778899aabbccddeeff");
        WriteFile(data + "/config/zirk.xml.lock", "");
        WriteFile(trace + "/ZIRK.log", "trace lines");
        WriteFile(extra, "ram");
        WriteFile(database, "database text");
    }

    // An empty archiver stands for the default program. The callbacks keep a pointer to the
    // fixture, so it must outlive any job that uses these options.
    CExportJob::Options Options(const std::string& archiver = {}, std::chrono::milliseconds limit = 10min)
    {
        CExportJob::Options options;
        options.dataDir = data;
        options.archiver = archiver;
        options.zipTimeLimit = limit;
        // Four processors give -mmt2 in the expected command: the archiver gets half of them.
        options.processors = 4;
        options.copyDatabase = [this](const std::string& folder) { fs::copy_file(database, folder + "/reports.txt"); };
        options.clearNvm = [this] { ++nvmCleared; };
        return options;
    }
};

TEST(ExportJobTest, ThreeLogsMakeOneArchiveOfTheLayout)
{
    ExportFixture f;
    zirktest::FakeMainWindowImc window;
    window.SetLoggingPath(f.trace);
    // Stands in for the logger: it accepts the request to close the online log and answers the
    // request for file names with the fixture's logs.
    zirktest::ImcProbe logger({IMC_CLOSE_ONLINELOG, IMC_GET_LOGFILENAMES}, [&](CMessage* m) {
        if (auto* close = dynamic_cast<CMsgCloseOnlineLog*>(m))
            close->m_result = 0;
        if (auto* names = dynamic_cast<CMsgGetLogFilesName*>(m)) {
            names->m_names = f.logs;
            names->m_result = 0;
        }
    });
    WriteFile(f.root / "out/save/keep.txt", "an earlier folder named like the archive");
    // Taken before the job runs and compared at the end, which shows a changed, added or removed
    // source file.
    const auto sources = Snapshot(f.data);

    CExportManager manager(CImcBulidIn().GetFmtLogPath());
    std::vector<std::string> logs;
    manager.GetOmnitraceName(logs, 10, true, nullptr);
    // Fatal, since the job below exports exactly this list and the later offsets hold for this
    // order only.
    ASSERT_EQ(logs, f.logs);
    CExportJob job(f.root / "out/save.zip", logs, manager, f.Options());
    job.m_extraFiles = {f.extra};
    TraceLogCapture trace;
    ASSERT_TRUE(job.DoWork());
    EXPECT_TRUE(job.Failures().empty()) << job.Failures().front().file << ": " << job.Failures().front().reason;

    const std::string archive = f.root / "out/save.zip";
    // The merged log, index and throughput file take the name of the first log, so no B.otr or
    // C.otr appears. Dumps keep their own names.
    const std::set<std::string> layout{"reports.txt", "A.otr",  "A.bin",       "A_1.bin",    "C_2.bin",
                                       "A.csv",       "A.lif",  "A.tdf",       "Config",     "Config/zirk.xml",
                                       "ram1.dump",   "Logs",   "Logs/run1",   "Logs/run1/ZIRK.log"};
    EXPECT_EQ(SevenZipEntries(archive), layout);
    // Two independent readers have to agree, so an archive that only 7-Zip understands would fail.
    EXPECT_EQ(PythonEntries(archive), layout);

    const std::string out = Extract(archive, f.root / "x");
    COmnitraceFile merged;
    ASSERT_EQ(merged.Open(out + "/A.otr", 0, 0, 1), 1);
    std::string all;
    for (const std::string& r : logtest::ReadAll(merged))
        all += r;
    // Comparing the joined bytes proves both that no record is lost and that the logs follow each
    // other oldest first.
    EXPECT_EQ(all, f.records);

    // Records of 50 bytes: A's three from 4, B's four from 154, C's five from 354.
    ProcessResult lookup = RunProgram({exporttest::Tool(), "index", "lookup", out + "/A.lif", "1002", "2001", "3004"});
    EXPECT_TRUE(lookup.Succeeded()) << lookup.out << lookup.err;
    // Offsets are those in the merged log, not in the source: 1002 is A's third record, 4 + 2 * 50
    // = 104. 2001 is B's second, 154 + 50 = 204, and 3004 is C's fifth, 354 + 4 * 50 = 554.
    EXPECT_EQ(Lines(lookup.out, ""), (std::set<std::string>{"1002: offset 104, length 50", "2001: offset 204, length 50",
                                                             "3004: offset 554, length 50"}));
    ProcessResult tdf = RunProgram({exporttest::Tool(), "tdf", "info", out + "/A.tdf"});
    EXPECT_NE(tdf.out.find("samples: 12\n"), std::string::npos) << tdf.out << tdf.err;
    EXPECT_EQ(ReadFile(out + "/reports.txt"), "database text");
    EXPECT_EQ(ReadFile(out + "/Logs/run1/ZIRK.log"), "trace lines");

    EXPECT_EQ(Snapshot(f.data), sources) << "the sources are only read";
    EXPECT_TRUE(TempIsEmpty(f.data)) << "no staging left";
    EXPECT_EQ(ReadFile(f.root / "out/save/keep.txt"), "an earlier folder named like the archive");
    const auto ids = window.ReceivedIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), uint32_t{IMC_FLUSH_TRACE_LOG}), ids.end());
    EXPECT_EQ(f.nvmCleared, 1);
    const std::string text = trace.Text();
    // The arguments are logged one by one in quotes. The "--" ends the options, so a file name
    // that starts with a dash is taken as a name.
    EXPECT_NE(text.find("zip command is: \"" + SevenZip() + "\" \"a\" \"-mx1\" \"-mmt2\" \"--\""), std::string::npos);
}

TEST(ExportJobTest, RunsOnThePoolAndReplacesAnOlderArchiveWhole)
{
    ExportFixture f;
    const std::string archive = f.root / "out/save.zip";
    WriteFile(archive, "an older archive");
    struct Listener : IJob {
        CEvent done{true, false};
        bool result = false;
        void OnJobComplete(int, bool r, CJob*) override
        {
            // The result is stored before the event is set, because the waiting test may read it
            // as soon as it wakes.
            result = r;
            done.Set();
        }
    } listener;
    CExportManager manager("");
    {
        // The pool lives in its own block and is gone before the result and the archive are looked
        // at. The listener and the manager, declared outside, outlast it.
        CJobManager pool;
        // The job is given a .7z name, but the archive is written as save.zip, right where the
        // older file lies.
        ASSERT_NE(pool.AddJob(std::make_unique<CExportJob>(f.root / "out/save.7z", f.logs, manager, f.Options()),
                              &listener, 1),
                  0);
        ASSERT_TRUE(listener.done.Wait(120s));
    }
    EXPECT_TRUE(listener.result);
    EXPECT_EQ(SevenZipEntries(archive).count("A.otr"), 1u);
    EXPECT_FALSE(fs::exists(f.root / "out/save.7z"));
}

TEST(ExportJobTest, OneLogWithoutDumpsAndSkippedIndexes)
{
    TempDir root;
    const std::string data = root / "data";
    exporttest::WriteIndexedLog(data + "/elsewhere/L.otr", 1, 2);
    CExportManager manager("");
    CExportJob::Options options;
    options.dataDir = data;
    CExportJob job(root / "L.zip", {data + "/elsewhere/L.otr"}, manager, options);
    // The log does have an index on disk, so its absence from the archive comes from this switch.
    job.m_skipIndex = 1;
    TraceLogCapture trace;
    ASSERT_TRUE(job.DoWork());
    // The data folder has no configuration, yet the Config folder is still an entry.
    EXPECT_EQ(SevenZipEntries(root / "L.zip"), (std::set<std::string>{"L.otr", "Config"}));
    EXPECT_NE(trace.Text().find("tdf file size is empty"), std::string::npos);
}

TEST(ExportJobTest, MissingSourcesAreLeftOutAndTheRestIsArchived)
{
    ExportFixture f;
    // B keeps its records but loses its index, which is a different loss from the log that does
    // not exist at all.
    fs::remove(f.omni + "/B.lif");
    CExportManager manager("");
    std::vector<std::string> logs = f.logs;
    // The missing log goes in second place, so the job has to carry on with B and C after it.
    logs.insert(logs.begin() + 1, f.omni + "/gone.otr");
    CExportJob job(f.root / "save.zip", logs, manager, f.Options());
    job.m_extraFiles = {f.root / "ramdump/none.dump"};
    TraceLogCapture trace;
    ASSERT_TRUE(job.DoWork());
    const std::string out = Extract(f.root / "save.zip", f.root / "x");
    COmnitraceFile merged;
    ASSERT_EQ(merged.Open(out + "/A.otr", 0, 0, 1), 1);
    // All of 3 + 4 + 5 records are there, so a missing index does not keep a log out of the merge.
    EXPECT_EQ(logtest::ReadAll(merged).size(), 12u);
    // B has no index: the merged index covers A alone, whose offsets hold.
    ProcessResult lookup = RunProgram({exporttest::Tool(), "index", "lookup", out + "/A.lif", "1001"});
    EXPECT_EQ(lookup.out, "1001: offset 54, length 50\n");
    EXPECT_FALSE(fs::exists(out + "/C.lif"));
    const std::string text = trace.Text();
    EXPECT_NE(text.find("File: " + f.omni + "/gone.otr doesn't exist."), std::string::npos);
    EXPECT_NE(text.find("no index for " + f.omni + "/B.otr"), std::string::npos);
    // What the archive lacks is told; a missing index is no failure.
    std::vector<std::string> failed;
    // Only the part of the reason up to its first colon is compared, as system error text may
    // follow. A reason without a colon is taken whole.
    for (const CExportJob::Failure& failure : job.Failures())
        failed.push_back(failure.file + ": " + failure.reason.substr(0, failure.reason.find(':')));
    EXPECT_EQ(failed, (std::vector<std::string>{f.omni + "/gone.otr: no such file",
                                                std::string(f.root / "ramdump/none.dump") + ": cannot copy it"}));
}

// Fake archivers named by the setting: each case's script, outcome and what stays behind.
TEST(ExportJobTest, ArchiverFailuresAreReportedAndCleanedUp)
{
    const std::string sevenZip = SevenZip();
    // The sleeper uses exec so that ending the process ends the sleep too. A mebibyte on stderr is
    // more than a pipe usually holds, so a job that did not read it would block. The "|| exit $?"
    // passes on a real 7-Zip failure before the forced 1. With exit 2 a complete archive was made
    // and must still be refused.
    const struct {
        const char* name;
        const char* script; // empty: no such program
        bool result;
        // Only an archiver that could not be started leaves the staged files behind. After a
        // timeout or a bad exit code they are removed.
        bool stagingKept;
        const char* logged;
        std::chrono::milliseconds limit = 120s; // only the sleeper meets its limit
    } cases[] = {
        {"missing", nullptr, false, true, "ZipOmnitraceFile fail, ErrCode:"},
        {"sleeps past the limit", "exec sleep 30\n", false, false, "ZipOmnitraceFile timeout", 2s},
        {"1 MiB on stderr", "head -c 1048576 /dev/zero | tr '\\0' x >&2\nexec \"$Z\" \"$@\"\n", true, false, "Zip proc: "},
        {"exit 1 (warnings)", "\"$Z\" \"$@\" || exit $?\nexit 1\n", true, false, "warned (exit code 1)"},
        {"exit 2", "\"$Z\" \"$@\"\nexit 2\n", false, false, "failed with exit code 2"},
        {"exit 0 without an archive", "exit 0\n", false, false, "left no archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const std::string data = root / "data";
        exporttest::WriteIndexedLog(data + "/omni_data/L.otr", 1, 2);
        const std::string archiver = root / "bin/archiver";
        if (c.script) {
            // Each script finds the real 7-Zip in Z and can hand its own arguments on to it.
            // Without the execute permission set below, the start itself would fail.
            WriteFile(archiver, "#!/bin/sh\nZ='" + sevenZip + "'\n" + c.script);
            fs::permissions(archiver, fs::perms::owner_all);
        }
        CExportManager manager("");
        CExportJob::Options options;
        options.dataDir = data;
        options.archiver = archiver;
        options.zipTimeLimit = c.limit;
        CExportJob job(root / "out/L.zip", {data + "/omni_data/L.otr"}, manager, options);
        TraceLogCapture trace;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(job.DoWork(), c.result);
        // The sleep lasts 30 seconds, so finishing within 25 shows that the 2-second limit ended
        // it, with room for a slow machine.
        if (c.limit < 30s) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, 25s) << "the limit ends the archiver";
        }
        // The target exists exactly when the job reports success, so neither a refused archive nor
        // a partial one stays there.
        EXPECT_EQ(fs::exists(root / "out/L.zip"), c.result);
        EXPECT_EQ(!TempIsEmpty(data), c.stagingKept);
        EXPECT_NE(trace.Text().find(c.logged), std::string::npos);
    }
}

// The program named by the setting gets the argument vector, never a shell's command line.
TEST(ExportJobTest, TheSettingNamesTheArchiver)
{
    TempDir root;
    const std::string data = root / "data";
    exporttest::WriteIndexedLog(data + "/omni_data/L.otr", 1, 2);
    // The blank in the name would split the program's path if it went through a shell's command
    // line.
    const std::string archiver = root / "bin/my 7z";
    // The script writes its arguments, one per line, to a file named after itself and then becomes
    // the real 7-Zip, so the export still yields an archive to check.
    WriteFile(archiver, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec '" + SevenZip() + "' \"$@\"\n");
    fs::permissions(archiver, fs::perms::owner_all);
    CXMLAdapter config(root / "zirk.xml");
    config.SetText("Common\\SevenZipPath", archiver);
    CDataReader reader;
    CBankWrapper bank(reader);
    CExportManager manager("");
    CExportJob::Options options = CExportJob::Options::ForProgram(config, bank, data);
    // An odd count shows the rounding: half of 5 is passed on as -mmt2.
    options.processors = 5;
    CExportJob job(root / "out/L.zip", {data + "/omni_data/L.otr"}, manager, options);
    ASSERT_TRUE(job.DoWork());
    const std::string args = ReadFile(archiver + ".args");
    const std::string head = "a\n-mx1\n-mmt2\n--\n";
    EXPECT_EQ(args.substr(0, head.size()), head);
    // Only the end is compared, since the folder in front of L.zip is not fixed here. The entries
    // follow in sorted order and as relative names.
    EXPECT_TRUE(TextEndsWith(args, "/L.zip\nConfig\nL.lif\nL.otr\n")) << args;
    EXPECT_EQ(SevenZipEntries(root / "out/L.zip"), (std::set<std::string>{"L.otr", "L.lif", "Config"}));
}

TEST(ExportJobTest, AQuoteInTheSavePathAndDashedNamesArchiveAsGiven)
{
    TempDir root;
    const std::string data = root / "data";
    // To 7-Zip -r is a switch, and so is the -sdel in the save name below, which deletes files
    // after packing them. Both have to arrive as plain names.
    const std::string log = data + "/omni_data/-r.otr";
    exporttest::WriteIndexedLog(log, 1, 2);
    const std::string folder = root / "a\"b";
    fs::create_directories(folder);
    const auto before = Snapshot(data);
    CExportManager manager("");
    CExportJob::Options options;
    options.dataDir = data;
    CExportJob job(folder + "/-save\" -sdel.7z", {log}, manager, options);
    ASSERT_TRUE(job.DoWork());
    const std::string archive = folder + "/-save\" -sdel.zip";
    EXPECT_EQ(SevenZipEntries(archive), (std::set<std::string>{"-r.otr", "-r.lif", "Config"}));
    // The folder holds nothing but the archive, so the quote and the blank did not split the name
    // into several files.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(Snapshot(data), before);
}

TEST(ExportJobTest, DumpsAreFoundBesideTheLogInOrdinalOrder)
{
    TempDir root;
    // X_1.tdf has the wrong extension and XY.bin belongs to another log, so neither may be listed
    // for X.
    for (const char* name : {"RecvDump/X.bin", "RecvDump/X_1.bin", "RecvDump/X_10.bin", "RecvDump/X_2.bin",
                             "RecvDump/X_1.tdf", "RecvDump/XY.bin", "plain/X.bin", "plain/X_3.bin",
                             "my_omni_data/X_4.bin"})
        WriteFile(root / name, "d");
    // A log in a folder named exactly omni_data has its dumps in the RecvDump folder next to it,
    // and other logs have them in their own folder. The name my_omni_data must not count as a
    // match. Order goes by character, not by number: "." sorts before "_" and digits, so X.bin
    // comes first and X_10 stands before X_2.
    const struct {
        std::string log;
        std::vector<std::string> dumps;
    } cases[] = {
        {root / "omni_data/X.otr",
         {root / "RecvDump/X.bin", root / "RecvDump/X_1.bin", root / "RecvDump/X_10.bin", root / "RecvDump/X_2.bin"}},
        {root / "plain/X.otr", {root / "plain/X.bin", root / "plain/X_3.bin"}},
        {root / "my_omni_data/X.otr", {root / "my_omni_data/X_4.bin"}},
        {root / "omni_data/none.otr", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CExportJob::DumpFiles(c.log), c.dumps) << c.log;
}

} // namespace
