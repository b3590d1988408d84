/*
 * Runs CExportManager on real files in temporary folders: it merges staged logs, copies a folder
 * tree and single files, collects log names over IMC and posts an erase-cache message. The merge
 * tests start from StagedLogs, whose record sizes are known, let the manager rewrite the first log
 * in place, and then compare offset word, record bytes and file size. The name test plays the
 * logging side through an ImcProbe callback that fills in the requests. Where log text is checked,
 * a TraceLogCapture is constructed before the call under test, so that it sees the lines written
 * by that call.
 */
#include "CExportManager.h"

#include "ExportTestSupport.h"

#include "core/ImcMessages.h"
#include "platform/CFile.h"
#include "storage/CDiskManager.h"
#include "storage/CJobManager.h"

#include <ImcTestSupport.h>
#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using exporttest::RunProgram;
using zirktest::ReadFile;
using zirktest::TempDir;
using zirktest::WriteFile;

// Copies the first four bytes in the host's byte order; the string must hold at least four, as
// nothing checks its length. The value is the position where the records end and the header
// begins, so 100 record bytes give 4 + 100 = 104.
uint32_t OffsetOf(const std::string& bytes)
{
    uint32_t at = 0;
    std::memcpy(&at, bytes.data(), 4);
    return at;
}

// Measured on a header from the test support's builder rather than written as a number, so the
// size checks after a merge follow that builder.
size_t BaseHeaderSize()
{
    return logtest::Header({}, false).size();
}

// Counts by opening the file as a log and reading it through, so a right count also shows that the
// merged file's header can be read. A failed open is reported with the path but does not stop the
// test.
size_t RecordCount(const std::string& path)
{
    COmnitraceFile log;
    EXPECT_EQ(log.Open(path, 0, 0, 1), 1) << path;
    return logtest::ReadAll(log).size();
}

// Logs of 100, 200 and 300 record bytes (header offsets 104, 204, 304), staged in a folder.
struct StagedLogs {
    // Must stay ahead of the paths: members are initialized in declaration order, and the path
    // initializers use the folder.
    TempDir dir;
    std::vector<std::string> paths{dir / "a.otr", dir / "b.otr", dir / "c.otr"};
    // Record bytes of each log as staged. They are kept in memory because a merge rewrites the
    // first file and deletes the others.
    std::vector<std::string> records;

    StagedLogs()
    {
        // The logs get 2, 4 and 6 records. The tests rely on these counts: 12 after a whole merge,
        // 8 when the middle log is skipped, 2 when nothing is appended.
        for (int i = 0; i < 3; ++i) {
            logtest::WriteLog(paths[i], 100u * (i + 1), 2 * (i + 1), 1);
            records.push_back(logtest::RecordsOf(ReadFile(paths[i])));
        }
    }
};

TEST(ExportMergeTest, RecordBlocksFollowInListOrderUnderOneNewHeader)
{
    StagedLogs logs;
    // Checks the staging itself, 4 + 300 = 304, since the sums below depend on it.
    ASSERT_EQ(OffsetOf(ReadFile(logs.paths[2])), 304u);
    const std::string expected = logs.dir / "expected.bin";
    // The expectation made apart from our code: offset word and the three record blocks.
    const std::string script = "import struct,sys\n"
                               "blocks=[]\n"
                               "for p in sys.argv[2:]:\n"
                               "    b=open(p,'rb').read(); h=struct.unpack('<I',b[:4])[0]; blocks.append(b[4:h])\n"
                               "body=b''.join(blocks)\n"
                               "open(sys.argv[1],'wb').write(struct.pack('<I',4+len(body))+body)\n";
    // Has to run before the merge, which overwrites the first log and removes the other two.
    ProcessResult python = RunProgram({"python3", "-c", script, expected, logs.paths[0], logs.paths[1], logs.paths[2]});
    ASSERT_TRUE(python.Succeeded()) << python.err;

    CExportManager manager("");
    // The folders in these names do not exist. The manager finds each log by its file name in the
    // folder given second, yet returns the names just as they were passed.
    const auto merged = manager.MergeOmnitraceFiles({"/x/a.otr", "/y/b.otr", "/z/c.otr"}, logs.dir.Path());
    EXPECT_EQ(merged, (std::vector<std::string>{"/x/a.otr", "/y/b.otr", "/z/c.otr"}));

    const std::string bytes = ReadFile(logs.paths[0]);
    // 4 bytes of offset word plus 100 + 200 + 300 record bytes.
    EXPECT_EQ(OffsetOf(bytes), 604u);
    // The comparison stops after 604 bytes because the script writes no header, only the offset
    // word and the records.
    EXPECT_TRUE(RunProgram({"cmp", "-n", "604", expected, logs.paths[0]}).Succeeded());
    EXPECT_EQ(bytes.size(), 604 + BaseHeaderSize()) << "nothing of an older header follows the new one";
    EXPECT_FALSE(fs::exists(logs.paths[1]));
    EXPECT_FALSE(fs::exists(logs.paths[2]));

    EXPECT_EQ(RecordCount(logs.paths[0]), 12u);
    ProcessResult list = RunProgram({exporttest::Tool(), "log", "list", logs.paths[0]});
    ASSERT_TRUE(list.Succeeded()) << list.err;
    // First and last number of each log: 2 records from 100 end at 101, 4 from 200 end at 203, and
    // 6 from 300 end at 305.
    for (int n : {100, 101, 200, 203, 300, 305})
        EXPECT_NE(list.out.find(std::to_string(n)), std::string::npos) << n;
}

// With a single path even the header stays as it was, whereas a merge of two replaces the header
// although nothing could be appended.
TEST(ExportMergeTest, OnePathChangesNothing)
{
    StagedLogs logs;
    const std::string before = ReadFile(logs.paths[0]);
    CExportManager manager("");
    EXPECT_EQ(manager.MergeOmnitraceFiles({logs.paths[0]}, logs.dir.Path()), std::vector<std::string>{logs.paths[0]});
    EXPECT_EQ(ReadFile(logs.paths[0]), before);
}

// A source that cannot be appended is skipped and deleted; the others still merge whole.
TEST(ExportMergeTest, ASourceThatCannotBeAppendedIsSkippedAndDeleted)
{
    // Each case changes only the offset word and leaves the records and header behind it intact,
    // so the offset alone decides. The value 2 points inside the offset word itself.
    const struct {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } cases[] = {
        {"never closed (offset 0)", [](const std::string& p) { WriteFile(p, logtest::U32(0) + ReadFile(p).substr(4)); }},
        {"offset past its end", [](const std::string& p) { WriteFile(p, logtest::U32(1u << 30) + ReadFile(p).substr(4)); }},
        {"offset 2", [](const std::string& p) { WriteFile(p, logtest::U32(2) + ReadFile(p).substr(4)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Staged afresh for each case, because the merge uses up the files.
        StagedLogs logs;
        c.spoil(logs.paths[1]);
        TraceLogCapture trace;
        CExportManager manager("");
        EXPECT_EQ(manager.MergeOmnitraceFiles(logs.paths, logs.dir.Path()),
                  (std::vector<std::string>{logs.paths[0], logs.paths[2]}));
        const std::string bytes = ReadFile(logs.paths[0]);
        // 4 + 100 + 300: the third log's records follow the first log's directly, with no gap for
        // the skipped one.
        EXPECT_EQ(OffsetOf(bytes), 404u);
        EXPECT_EQ(bytes.substr(4, 400), logs.records[0] + logs.records[2]);
        EXPECT_FALSE(fs::exists(logs.paths[1]));
        EXPECT_EQ(RecordCount(logs.paths[0]), 8u);
        EXPECT_NE(trace.Text().find("b.otr is no closed log"), std::string::npos);
    }
}

// The first log's longer header is overwritten by the base header and cut off after it.
TEST(ExportMergeTest, WithNothingAppendedTheLogStillEndsAfterItsNewHeader)
{
    StagedLogs logs;
    WriteFile(logs.paths[1], logtest::U32(0) + ReadFile(logs.paths[1]).substr(4));
    CExportManager manager("");
    EXPECT_EQ(manager.MergeOmnitraceFiles({logs.paths[0], logs.paths[1]}, logs.dir.Path()),
              std::vector<std::string>{logs.paths[0]});
    const std::string bytes = ReadFile(logs.paths[0]);
    EXPECT_EQ(OffsetOf(bytes), 104u);
    EXPECT_EQ(bytes.size(), 104 + BaseHeaderSize());
    EXPECT_EQ(RecordCount(logs.paths[0]), 2u);
}

// The holder must stay open across the merge, so that the manager's own open of the third log
// fails. Deletion is not stopped by the held handle. The offset 304 is 4 + 100 + 200.
TEST(ExportMergeTest, ASourceHeldByAnotherHandleIsNotAppendedButDeleted)
{
    StagedLogs logs;
    CFile holder;
    ASSERT_TRUE(holder.Open(logs.paths[2], CFile::modeRead | CFile::shareExclusive));
    TraceLogCapture trace;
    CExportManager manager("");
    EXPECT_EQ(manager.MergeOmnitraceFiles(logs.paths, logs.dir.Path()),
              (std::vector<std::string>{logs.paths[0], logs.paths[1]}));
    EXPECT_EQ(OffsetOf(ReadFile(logs.paths[0])), 304u);
    EXPECT_FALSE(fs::exists(logs.paths[2]));
    EXPECT_NE(trace.Text().find("Open file: " + logs.paths[2] + " error!"), std::string::npos);
}

// An unusable first log ends the whole merge: the result is empty and the sources are kept, unlike
// an unusable later log, which is deleted. The snapshots pair each relative path with its content,
// so equal ones mean that no file was changed, added or removed.
TEST(ExportMergeTest, AFirstLogThatIsNotClosedReceivesNothingAndLosesNothing)
{
    StagedLogs logs;
    WriteFile(logs.paths[0], logtest::U32(0) + ReadFile(logs.paths[0]).substr(4));
    const auto before = exporttest::Snapshot(logs.dir.Path());
    CExportManager manager("");
    EXPECT_TRUE(manager.MergeOmnitraceFiles(logs.paths, logs.dir.Path()).empty());
    EXPECT_EQ(exporttest::Snapshot(logs.dir.Path()), before);
}

// CopyFolder takes the destination first and the source second. The leading dot matters only for
// folders: the file ".hidden" is copied while ".git" is left out.
TEST(ExportCopyFolderTest, CopiesTheTreeButDotFoldersKeysAndLocks)
{
    TempDir dir;
    const std::string source = dir / "config";
    WriteFile(source + "/zirk.xml", "<x/>");
    WriteFile(source + "/.hidden", "h");
    WriteFile(source + "/dbkey", "00112233445566778899aabbccddeeff");
    WriteFile(source + "/zirk.xml.lock", "");
    WriteFile(source + "/sub/deeper/n.txt", "n");
    WriteFile(source + "/.git/HEAD", "ref");
    CExportManager manager("");
    ASSERT_TRUE(manager.CopyFolder(dir / "out/Config", source));
    EXPECT_EQ(exporttest::Snapshot(dir / "out"),
              (std::map<std::string, std::string>{
                  {"Config/.hidden", "h"}, {"Config/sub/deeper/n.txt", "n"}, {"Config/zirk.xml", "<x/>"}}));

    // A missing source counts as success and still leaves an empty destination folder.
    EXPECT_TRUE(manager.CopyFolder(dir / "made", dir / "missing"));
    EXPECT_TRUE(fs::is_directory(dir / "made"));
    EXPECT_TRUE(fs::is_empty(dir / "made"));
}

// Here the source comes first and the destination second, the reverse of CopyFolder.
TEST(ExportCopyTest, CopyExportedFileMakesTheFolderAndNamesAMissingSource)
{
    TempDir dir;
    WriteFile(dir / "a.bin", "abc");
    TraceLogCapture trace;
    CExportManager manager("");
    EXPECT_TRUE(manager.CopyExportedFile(dir / "a.bin", dir / "new/deep/a.bin"));
    EXPECT_EQ(ReadFile(dir / "new/deep/a.bin"), "abc");
    EXPECT_FALSE(manager.CopyExportedFile(dir / "none.lif", dir / "new/none.lif"));
    EXPECT_NE(trace.Text().find("File: " + (dir / "none.lif") + " doesn't exist."), std::string::npos);
}

// The logging side answers (or not) 6035, 6031 and 6029 as a test listener.
TEST(ExportNamesTest, ListsWhatTheLoggingSideNames)
{
    TempDir dir;
    WriteFile(dir / "big.otr", std::string(100, 'x'));
    WriteFile(dir / "four.otr", "abcd");
    struct Case {
        const char* name;
        bool online;
        bool closes;       // 6035 answered
        bool lists;        // 6031 answered
        bool loaded;       // 6029 answered with a log
        bool deletionOn;   // automatic deletion keeps 2
        // With deletion off the request carries the caller's 5; with deletion on it carries the
        // smaller of 5 and the 2 logs kept.
        int askedFor;      // count the 6031 request must carry (0: none sent)
        std::vector<std::string> expected;
    };
    const std::vector<std::string> kept{"kept.otr"};
    const Case cases[] = {
        {"online, both answered: a 4-byte log is skipped", true, true, true, false, false, 5,
         {"kept.otr", dir / "big.otr"}},
        {"online, deletion keeps fewer than asked", true, true, true, false, true, 2, {"kept.otr", dir / "big.otr"}},
        {"online, the current log not closed", true, false, true, false, false, 0, kept},
        {"online, no names", true, true, false, false, false, 5, kept},
        {"offline, a loaded log goes first", false, false, false, true, false, 0, {dir / "big.otr", "kept.otr"}},
        {"offline, nothing loaded", false, false, false, false, false, 0, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int askedFor = 0;
        // The callback answers by filling in the message itself; a message left untouched stands
        // for a logging side that gave no answer.
        zirktest::ImcProbe probe({IMC_CLOSE_ONLINELOG, IMC_GET_LOGFILENAMES, IMC_GET_LOADEDLOGINF}, [&](CMessage* m) {
            if (auto* close = dynamic_cast<CMsgCloseOnlineLog*>(m); close && c.closes)
                close->m_result = 0;
            if (auto* names = dynamic_cast<CMsgGetLogFilesName*>(m)) {
                // Recorded before the decision to answer, so the row without names still expects
                // 5.
                askedFor = names->m_requestValue;
                if (c.lists) {
                    names->m_names = {dir / "four.otr", dir / "big.otr"};
                    names->m_result = 0;
                }
            }
            if (auto* loaded = dynamic_cast<CMsgGetLoadedLogInf*>(m); loaded && c.loaded) {
                loaded->m_logFile = dir / "big.otr";
                loaded->m_result = 0;
                loaded->m_answered = true;
            }
        });
        // Declared before the disk manager built on it, and therefore destroyed after it.
        CJobManager pool;
        CDiskManager disk(pool, 2);
        disk.EnableWork(c.deletionOn);
        TraceLogCapture trace;
        CExportManager manager("");
        std::vector<std::string> list = kept;
        manager.GetOmnitraceName(list, 5, c.online, &disk);
        EXPECT_EQ(list, c.expected);
        EXPECT_EQ(askedFor, c.askedFor);
        const std::string text = trace.Text();
        if (c.online && c.lists && c.closes) {
            // The 4-byte file is reported as size 0, while the 100-byte file is reported with its
            // full size.
            EXPECT_NE(text.find("The file: " + (dir / "four.otr") + " size is 0."), std::string::npos);
            EXPECT_NE(text.find("The file: " + (dir / "big.otr") + " size is 100."), std::string::npos);
        }
        disk.EnableWork(false);
    }
}

TEST(ExportNamesTest, EraseFileCachingPostsTheList)
{
    zirktest::ImcProbe probe({IMC_ERASE_LOG_FILE_CACHE});
    EXPECT_EQ(CExportManager::PostEraseFileCaching({"/l/a.otr", "/l/b.otr"}), 1);
    // The message is posted, so the test waits for its arrival; the assertion also keeps front()
    // from being called on an empty list.
    ASSERT_TRUE(probe.WaitFor(1));
    auto* message = dynamic_cast<CMsgEraseFileCaching*>(probe.All().front().message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->m_files, (std::vector<std::string>{"/l/a.otr", "/l/b.otr"}));
}

} // namespace
