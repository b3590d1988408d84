/*
 * Runs the callflow list's text exports through to the bytes on disk, both by direct calls and by
 * requests sent as IMC messages. Rows enter through the worker and payloads through bank 0; the
 * exporter writes in the background, so a test waits until it is idle before it reads a file. A
 * message request takes a longer way: it is queued first, and the frame starts it with its own
 * column count once the event sink is drained. The chip is loaded before a save because it decides
 * the header.
 */
#include "CallflowTestSupport.h"
#include "ImcTestSupport.h"
#include "core/CCallflowDeskController.h"
#include "core/CCallflowExporter.h"
#include "core/CCallflowTextFile.h"
#include "core/ImcMessages.h"
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cftest;
using Kind = CCallflowExporter::Kind;

namespace texttest {

// The frame's side of the exports: starts what the IMC handler queued, with the list's
// column count, and keeps the finished requests.
class ExportFrame : public FrameMessages {
public:
    void OnExportDone(uint64_t request) override { m_done.push_back(request); }
    void OnRemoteTextQueued() override { Start(Kind::remoteText); }
    void OnCachedTextQueued() override { Start(Kind::cachedText); }
    void OnRemotePcapQueued() override { Start(Kind::remotePcap); }
    void Start(Kind kind)
    {
        // The pointer is null until the fixture's constructor body sets it, since the frame is
        // built before the exporter.
        if (m_exporter)
            m_exporter->StartQueued(kind, m_columns);
    }
    CCallflowExporter* m_exporter = nullptr;
    int m_columns = CCallflowCache::kFiveColumns;
    std::vector<uint64_t> m_done;
};

// The replies 6066 as "action|result".
std::vector<std::string> Replies(const zirktest::ImcProbe& probe)
{
    std::vector<std::string> replies;
    // Messages of another type are skipped and the order of arrival is kept, so back() on the
    // returned list is the newest answer.
    for (const auto& seen : probe.All())
        if (auto* done = dynamic_cast<CMsgIpcActionDone*>(seen.message))
            replies.push_back(done->m_action + "|" + done->m_result);
    return replies;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order; sorting makes the comparison with a fixed list
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace texttest

class TextExportTest : public ::testing::Test {
protected:
    TextExportTest()
    {
        m_worker.SetCurrentDevice(0);
        // Both links to the exporter are set before the controller starts, so the first request it
        // handles already finds them.
        m_frame.m_exporter = &m_exporter;
        m_controller.SetExporter(&m_exporter);
        m_controller.Start();
    }
    ~TextExportTest() override
    {
        // The body runs while all members still live, so the controller is stopped before anything
        // it refers to goes away. The bank is one shared instance; payloads left in it would reach
        // the next test.
        m_controller.Stop();
        CBankWrapper::Instance(0)->ClearASN1Data();
    }

    void LoadChip(int chip)
    {
        m_testDb.Load(chip, SelectionDefs());
        CFilterMgr::Instance().OpenEntireFilter();
    }
    // The times and the type are fixed, so with five columns a row reads
    // "index,ue,pc,type,message" in the file.
    void Row(const std::string& index, const std::string& message)
    {
        m_worker.AddPacket(kSig, index, "ue", message, 0, "pc", "type");
    }
    // The number ties the payload to the row with the same index: bytes 00 AB 10 under 1042 turn
    // that row's "attach" into "attach00AB10".
    static void Payload(uint64_t number, const std::string& bytes)
    {
        CBankWrapper::Instance(0)->SetASN1Data(number, "EPS_PLAIN_DUMP", reinterpret_cast<const uint8_t*>(bytes.data()),
                                              static_cast<int>(bytes.size()), "EPS_PLAIN");
    }
    // Waits for all running exports, not just this request. A timeout is reported but does not end
    // the test; the caller then gets whatever the result holds.
    CCallflowExporter::Result Finish(uint64_t request)
    {
        CCallflowExporter::Result result;
        EXPECT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
        EXPECT_TRUE(m_exporter.TakeResult(request, result)) << "request " << request;
        return result;
    }
    // The IMC request as the remote command service sends it; the frame's part runs here.
    template <class Message>
    void Remote(const std::string& path)
    {
        auto* request = new Message;
        // The path member's name differs by message type. The branch has to be resolved at compile
        // time, because the other one would not compile for a type without that member.
        if constexpr (std::is_same_v<Message, CMsgSyncSaveInfo>)
            request->m_target = path;
        else
            request->m_path = path;
        request->Send();
        request->DecRef();
        // Without this the queued request would not reach the frame and no export would start. The
        // export may still be running when this returns.
        m_sink.Drain();
    }

    // Members are destroyed in reverse order, so the exporter and the controller go before the
    // worker, the sink and the services they hold references to.
    DataDirRestore m_dataDir;
    rendertest::TestDb m_testDb;
    zirktest::TempDir m_dir;
    Services m_services;
    CCallflowCache m_cache;
    CCallflowDeskWorker m_worker{m_services.Get(), m_cache};
    texttest::ExportFrame m_frame;
    zirktest::ManualEventSink m_sink{&m_frame};
    CCallflowExporter m_exporter{m_services.Get(), m_worker, m_sink};
    CCallflowDeskController m_controller{m_services.Get(), m_worker, m_sink};
};

TEST_F(TextExportTest, ListExportsWriteTheRowsAsTheyAreShown)
{
    const std::string header5 = "Index, UE Time, PC Time, Type, Message\r\n";
    const std::string header4 = "Index, UE Time, PC Time, Message\r\n";
    const struct {
        const char* name;
        int chip;
        int columns;
        Kind kind;
        std::vector<std::pair<std::string, std::string>> rows; // index, message
        std::string expected;
    } cases[] = {
        {"chip type 200, a payload 00 AB 10 behind the message", 200, 5, Kind::menuText,
         {{"1042", "attach"}}, header5 + "1042,ue,pc,type,attach00AB10\r\n"},
        {"an empty list is the header alone", 200, 5, Kind::menuText, {}, header5},
        {"the header by chip type, the fields by the list's columns", 0, 5, Kind::remoteText,
         {{"7", "a,b"}}, header4 + "7,ue,pc,type,a,b\r\n"},
        {"four columns leave the type out", 100, 4, Kind::menuText, {{"7", "x"}}, header5 + "7,ue,pc,x\r\n"},
        {"menu: CR LF, a lone CR and a lone LF become two spaces", 100, 5, Kind::menuText,
         {{"7", "a\r\nb\rc\nd"}}, header5 + "7,ue,pc,type,a  b  c  d\r\n"},
        {"remote: only CR LF; a lone LF still ends a line on disk", 100, 5, Kind::remoteText,
         {{"7", "a\r\nb\rc\nd"}}, header5 + "7,ue,pc,type,a  b\rc\r\nd\r\n"},
        {"the end row gets no payload, not message 0's", 100, 5, Kind::menuText,
         {{"********", "END!"}}, header5 + "********,ue,pc,type,END!\r\n"},
        {"UTF-8 text is written as it is", 100, 5, Kind::menuText,
         {{"8", "Zelle \xE2\x82\xAC \xE4\xB8\xAD"}}, header5 + "8,ue,pc,type,Zelle \xE2\x82\xAC \xE4\xB8\xAD\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadChip(c.chip);
        // The length is given because the payload starts with a zero byte; built from the literal
        // alone, the string would be empty.
        Payload(1042, std::string("\x00\xAB\x10", 3));
        // A trap for the end row: if its index "********" were read as number 0, the line would
        // end in "END!01".
        Payload(0, "\x01");
        // All cases share one cache, so rows of the previous case would otherwise show up in this
        // file.
        m_cache.Clear();
        for (const auto& [index, message] : c.rows)
            Row(index, message);
        const std::string path = m_dir / "list.txt";
        zirktest::WriteFile(path, "old content");
        const auto result = Finish(m_exporter.SaveListText(path, c.columns, c.kind));
        EXPECT_TRUE(result.ok) << result.text;
        EXPECT_EQ(zirktest::ReadFile(path), c.expected);
    }
}

TEST_F(TextExportTest, TheMenuExportSaysHowItWent)
{
    LoadChip(100);
    Row("1", "a");
    auto result = Finish(m_exporter.SaveListText(m_dir / "ok.txt", 5));
    EXPECT_TRUE(result.showBox);
    EXPECT_EQ(result.text, "Save Text File Completed!");

    // A folder where the file should go: the file cannot be made.
    std::filesystem::create_directories(m_dir / "taken.txt");
    // Opening a directory for writing fails whatever the user's rights are, so this also holds
    // when the tests run as root.
    result = Finish(m_exporter.SaveListText(m_dir / "taken.txt", 5));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Save text file failed");
    EXPECT_EQ(result.caption, "Create Error");
}

TEST_F(TextExportTest, CsvReadersTakeTheHeaderApart)
{
    LoadChip(200);
    Row("1", "a");
    const std::string path = m_dir / "csv.txt";
    ASSERT_TRUE(Finish(m_exporter.SaveListText(path, 5)).ok);
    ProcessRequest python;
    // The header has a blank after each comma; skipinitialspace drops it, so " UE Time" is read as
    // "UE Time". The test needs python3 and fails, rather than skips, without it.
    python.argv = {"python3", "-c",
                   "import csv,sys\n"
                   "with open(sys.argv[1], newline='') as f:\n"
                   "    print('|'.join(next(csv.reader(f, skipinitialspace=True))))\n",
                   path};
    const ProcessResult r = CProcessRunner::Run(python);
    ASSERT_TRUE(r.Succeeded()) << r.error << r.err;
    EXPECT_EQ(r.out, "Index|UE Time|PC Time|Type|Message\n");
}

TEST_F(TextExportTest, TheCachedTextLogFollowsTheModeAndTheSetting)
{
    LoadChip(200);
    const std::string log = m_dir / "saved.otr";
    const std::string txt = m_dir / "saved.txt";
    m_cache.SetTextLogCaching(true);
    Payload(5, "\xAB");
    Row("5", "a\nb");

    // Offline: nothing is written, the cache and the payloads stay.
    m_worker.SetOffline(true);
    EXPECT_EQ(m_exporter.SaveCachedText(log), -1);
    EXPECT_EQ(m_cache.TextLogSize(), 1u);
    EXPECT_NE(CBankWrapper::Instance(0)->GetASN1Data(5), nullptr);

    // Caching off: only the payloads go.
    m_worker.SetOffline(false);
    // Switching caching off does not drop rows already held: row 5 is still written by the last
    // save below.
    m_cache.SetTextLogCaching(false);
    EXPECT_EQ(m_exporter.SaveCachedText(log), 0);
    // Checked without waiting: the 0 above came back with no export started.
    EXPECT_EQ(m_exporter.Pending(), 0u);
    EXPECT_EQ(CBankWrapper::Instance(0)->GetASN1Data(5), nullptr);
    EXPECT_FALSE(std::filesystem::exists(txt));

    // On: the rows go into the file beside the log, the cache starts empty.
    m_cache.SetTextLogCaching(true);
    // The save with caching off has cleared the payload, so it is set again for this one.
    Payload(5, "\xAB");
    EXPECT_EQ(m_exporter.SaveCachedText(log), 0);
    ASSERT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
    // The name comes from the log's, saved.otr giving saved.txt. The lone LF in "a\nb" is written
    // as CR LF and the payload AB follows the b.
    EXPECT_EQ(zirktest::ReadFile(txt), "Index, UE Time, PC Time, Type, Message\r\n5,ue,pc,type,a\r\nbAB\r\n");
    EXPECT_EQ(m_cache.TextLogSize(), 0u);
    EXPECT_EQ(CBankWrapper::Instance(0)->GetASN1Data(5), nullptr);
}

TEST_F(TextExportTest, CachedRowsWhoseFileCannotBeMadeWaitForTheNextSave)
{
    LoadChip(100);
    m_cache.SetTextLogCaching(true);
    Row("1", "first");
    std::filesystem::create_directories(m_dir / "blocked.txt");
    // 0 says only that the save was accepted; that the file cannot be made shows later, in the
    // rows still held.
    EXPECT_EQ(m_exporter.SaveCachedText(m_dir / "blocked.otr"), 0);
    Row("2", "second"); // arrives while the export runs or after it
    ASSERT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
    m_sink.Drain();
    EXPECT_EQ(m_cache.TextLogSize(), 2u);

    EXPECT_EQ(m_exporter.SaveCachedText(m_dir / "next.otr"), 0);
    ASSERT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
    // The rows of the failed save stand before the one that came after them, so the order of
    // arrival survives.
    EXPECT_EQ(zirktest::ReadFile(m_dir / "next.txt"),
              "Index, UE Time, PC Time, Type, Message\r\n1,ue,pc,type,first\r\n2,ue,pc,type,second\r\n");
}

// 6068 through the IMC hub: a file that exists is replaced whole, a missing folder is made,
// an empty path is answered with an error.
TEST_F(TextExportTest, RemoteTextRequestsAreAnswered)
{
    LoadChip(100);
    Row("1", "a");
    // Listens before the first request is sent, so no answer can be missed.
    zirktest::ImcProbe replies({IMC_IPC_ACTION_DONE});
    const std::string expected = "Index, UE Time, PC Time, Type, Message\r\n1,ue,pc,type,a\r\n";
    const std::string existing = m_dir / "existing.txt";
    // Far longer than the new content: a file overwritten without being cut would keep a tail of
    // x.
    zirktest::WriteFile(existing, std::string(100000, 'x'));

    Remote<CMsgSaveCallflowToTxt>(existing);
    Remote<CMsgSaveCallflowToTxt>(m_dir / "new/folder/made.txt");
    Remote<CMsgSaveCallflowToTxt>("");
    ASSERT_TRUE(replies.WaitFor(3));
    ASSERT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
    const auto answers = texttest::Replies(replies);
    // An empty result after the bar means success. Whole strings are compared, so the error answer
    // is not counted here, and counting leaves the order of the three answers open.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "SaveAsTxt|"), 2);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "SaveAsTxt|Create txt file failed: the path is empty"), 1);
    EXPECT_EQ(zirktest::ReadFile(existing), expected);
    EXPECT_EQ(zirktest::ReadFile(m_dir / "new/folder/made.txt"), expected);
    // The finished file is alone in the new folder, so no helper file stays behind.
    EXPECT_EQ(texttest::FolderEntries(m_dir / "new/folder"), std::vector<std::string>{"made.txt"});

    // A path that cannot be written: the error names it.
    std::filesystem::create_directories(m_dir / "dir.txt");
    Remote<CMsgSaveCallflowToTxt>(m_dir / "dir.txt");
    // The probe counts from its creation: three earlier answers and this one.
    ASSERT_TRUE(replies.WaitFor(4));
    EXPECT_EQ(texttest::Replies(replies).back(),
              "SaveAsTxt|Create txt file " + (m_dir / "dir.txt") + " failed, Error:" + std::to_string(EISDIR));
}
