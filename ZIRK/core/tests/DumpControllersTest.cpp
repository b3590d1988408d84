/*
 * Tests the memory dump and stack dump tools, from their input checks to the text they print,
 * against small dump files built for the purpose. Where a controller does work in the background,
 * its callbacks put posts in a queue, and the test body takes the post before it asks the
 * controller for the outcome. A gate can hold a run inside its name lookup, so that a second start
 * and a save overlap it without relying on timing. The last two tests call the static Run
 * functions directly and need no posts.
 */
#include "DumpTestSupport.h"
#include "RamDumpTestDevice.h"
#include "dump/CDumpMemController.h"
#include "dump/CStackInfoController.h"
#include "dump/CStackInfoParser.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// What the controllers post, queued for the test, which plays the dialog's thread.
class Posts {
public:
    void Run(uint64_t request) { Push(request); }
    void Saved() { Push(0); }
    // The next post: a run's request, or 0 for a save.
    uint64_t Next()
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting, so a post that arrived earlier is not missed.
        // The time limit turns a lost post into a failed test instead of a hang.
        EXPECT_TRUE(m_cond.wait_for(lock, 20s, [this] { return !m_queue.empty(); }));
        // EXPECT_TRUE does not leave the function, so a timeout gets here with an empty queue,
        // where front() would be undefined.
        if (m_queue.empty())
            return ~0ull;
        const uint64_t value = m_queue.front();
        m_queue.pop_front();
        return value;
    }

private:
    void Push(uint64_t value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(value);
        }
        m_cond.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<uint64_t> m_queue;
};

// Holds the first lookup opened until the test lets it go.
class Gate {
public:
    // Blocks the calling thread until Release. The count goes up before the wait, which lets
    // WaitOpened see a lookup that is still held. The wait has no time limit, so a test that
    // starts a run through here must call Release.
    std::unique_ptr<ICodeAddressNames> Open()
    {
        std::unique_lock lock(m_mutex);
        ++m_opened;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return m_open; });
        return std::make_unique<dumptest::StubNames>();
    }
    void WaitOpened(int count)
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_cond.wait_for(lock, 20s, [&] { return m_opened >= count; }));
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        // Stays true from here on, so later lookups pass straight through.
        m_open = true;
        m_cond.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_opened = 0;
    bool m_open = false;
};

// MakeHeapDumps cuts off the first character and puts the output path in its place, so the text
// must start with the opening brace. The task name goes in unescaped and must not hold quotes or
// backslashes.
std::string HeapDump(const std::string& task)
{
    return "{\"form\":\"plain\",\"size\":4096,\"nodes\":[[2048,256,16385,16,\"" + task +
           "\"]],\"records\":[[0,0,0,1024,1,2048]]}";
}

class DumpControllersTest : public ::testing::Test {
protected:
    zirktest::TempDir m_dir;
    // The callbacks use these members through this. They belong to the fixture and so outlive a
    // controller that is local to a test body.
    Posts m_posts;
    Gate m_gate;
};

TEST_F(DumpControllersTest, ASecondPathWhileARunIsInFlightShowsOnlyTheSecondResult)
{
    const std::string first = m_dir / "first.bin", second = m_dir / "second.bin";
    dumptest::MakeHeapDump(first, HeapDump("First"));
    dumptest::MakeHeapDump(second, HeapDump("Second"));
    CDumpMemController controller([this](uint64_t r) { m_posts.Run(r); }, [this] { m_posts.Saved(); },
                                  [this](const std::string&) { return m_gate.Open(); });
    EXPECT_EQ(controller.Start(first, "fw.elf"), "");
    // Without this wait the second Start could come before the first run has reached its lookup.
    m_gate.WaitOpened(1);
    EXPECT_EQ(controller.Start(second, "fw.elf"), "");
    EXPECT_TRUE(controller.Busy());

    // A save asked for meanwhile is written while the run still waits.
    const std::string saved = m_dir / "out.txt";
    EXPECT_EQ(controller.StartSave(saved, "earlier output"), "");
    // The gate is still closed, so a 0 here shows that the save did not queue up behind the run.
    EXPECT_EQ(m_posts.Next(), 0u);
    CUtf16TextSaver::Outcome outcome;
    ASSERT_TRUE(controller.TakeSaved(outcome));
    EXPECT_TRUE(outcome.saved) << outcome.error;
    EXPECT_EQ(zirktest::ReadFile(saved), CUtf16TextSaver::FileBytes("earlier output"));

    m_gate.Release();
    // Only one post is taken, so if the replaced run posted first, the checks below would fail.
    const uint64_t request = m_posts.Next();
    std::optional<CDumpMemAnalysis::Result> result = controller.TakeResult(request);
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(result->report.find("task = Second"), std::string::npos) << result->report;
    EXPECT_EQ(result->report.find("First"), std::string::npos);
    EXPECT_FALSE(controller.Busy());
    // A lower request number gives nothing, even after the newer result was taken.
    EXPECT_FALSE(controller.TakeResult(request - 1).has_value());
}

TEST_F(DumpControllersTest, InputsAreCheckedBeforeARun)
{
    CDumpMemController memory([](uint64_t) {}, [] {});
    EXPECT_EQ(memory.Start("", "fw.elf"), "Dump bin file and elf file cannot be empty!");
    EXPECT_EQ(memory.Start("dump.bin", ""), "Dump bin file and elf file cannot be empty!");
    EXPECT_EQ(memory.StartSave(m_dir / "out.txt", ""), "Output is empty!");
    EXPECT_FALSE(memory.Busy());
    CStackInfoController stack([](uint64_t) {}, [] {});
    // With both names empty the dump file is the one reported; the memory controller has one
    // message for either.
    EXPECT_EQ(stack.Start("", ""), "Please input dump bin file!");
    EXPECT_EQ(stack.Start("dump.bin", ""), "Please input elf file!");
    EXPECT_EQ(stack.StartSave(m_dir / "out.txt", ""), "Output is empty!");
    EXPECT_FALSE(stack.Busy());
}

TEST_F(DumpControllersTest, SaveAsWritesUtf16WithByteOrderMark)
{
    CStackInfoController controller([](uint64_t) {}, [this] { m_posts.Saved(); });
    // Holds a two-byte and a three-byte UTF-8 character, which each become one UTF-16 unit. The
    // letter after \xA4 must not be a hex digit, or the compiler would read it as part of the
    // escape.
    const std::string text = "0x00401000\nmain.c:12:5\ntwice\xC3\xA4outer \xE2\x86\x92 done\n";
    const std::string path = m_dir / "stack.txt";
    EXPECT_EQ(controller.StartSave(path, text), "");
    // The file is read only after this post, since StartSave returns before the outcome is known.
    EXPECT_EQ(m_posts.Next(), 0u);
    const std::string bytes = zirktest::ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    ProcessRequest request;
    // Python's utf-16 codec picks the byte order from the mark and drops it, so the output must
    // equal the original text. Writing to stdout.buffer avoids newline and locale conversion.
    request.argv = {ZIRK_PYTHON, "-c",
                    "import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read().decode('utf-16').encode())",
                    path};
    const ProcessResult decoded = CProcessRunner::Run(request);
    ASSERT_TRUE(decoded.Succeeded()) << decoded.err;
    EXPECT_EQ(decoded.out, text);

    // A folder that does not exist: the outcome says why.
    EXPECT_EQ(controller.StartSave(m_dir / "no/such/folder.txt", text), "");
    EXPECT_EQ(m_posts.Next(), 0u);
    CUtf16TextSaver::Outcome outcome;
    // Outcomes wait in order until taken, and the first save's was left untaken above.
    ASSERT_TRUE(controller.TakeSaved(outcome)); // the first one
    EXPECT_TRUE(outcome.saved);
    ASSERT_TRUE(controller.TakeSaved(outcome));
    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(outcome.error.find("No such file or directory"), std::string::npos) << outcome.error;
}

// Builds one zero-filled record with the exception address and the stack words set. The stack must
// fit in the bytes from offset 182 (18 + 164) to the end.
std::string StackRecord(uint32_t exception, std::vector<uint32_t> stack)
{
    std::vector<uint8_t> record(CStackInfoParser::kRecordBytes, 0);
    // Nine 16-bit values make 18 bytes, hence the 18 in the offsets below.
    const uint16_t header[9] = {0x000F, 0, 164, 0, 320, 0, 0, 0, 0};
    std::memcpy(record.data(), header, sizeof header);
    record[18 + 6] = 1;
    const uint32_t platform = 0xAA012013;
    // Copied bytewise because the offset, 26, is not a multiple of four.
    std::memcpy(&record[18 + 8], &platform, 4);
    std::memcpy(&record[18 + 100], &exception, 4);
    std::memcpy(&record[18 + 164], stack.data(), stack.size() * 4);
    return std::string(record.begin(), record.end());
}

TEST_F(DumpControllersTest, StackRunPrintsEachAddressWithItsPlace)
{
    const std::string dump = m_dir / "exception.bin";
    // The expected text below lists the exception address first, shows 0x4011 as 0x00004010 and
    // has no entry for 0x10.
    zirktest::WriteFile(dump, StackRecord(0x00401000, {0x4011, 0x10}));
    class OutsideFirst final : public ICodeAddressNames {
        std::string Describe(uint64_t pc, bool withLine) override
        {
            EXPECT_TRUE(withLine);
            return pc == 0x00401000 ? "" : "b.c:7:3\nhelper";
        }
    };
    CStackInfoController::Result result =
        CStackInfoController::Run(dump, "fw.elf", [](const std::string&) { return std::make_unique<OutsideFirst>(); });
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.text, "0x00401000\n??\n??:0\n0x00004010\nb.c:7:3\nhelper\n");

    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception must end up in lookupError and not escape from Run.
    result = CStackInfoController::Run(dump, "fw.elf", [](const std::string&) -> std::unique_ptr<ICodeAddressNames> {
        throw std::runtime_error("fw.elf: cannot open: No such file or directory");
    });
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.lookupError, "fw.elf: cannot open: No such file or directory");

    // The count is given because a plain literal would end at its first zero byte. No opener is
    // passed, so this message and the next must come without a lookup.
    zirktest::WriteFile(dump, std::string(64, '\0'));
    result = CStackInfoController::Run(dump, "fw.elf", nullptr);
    EXPECT_EQ(result.message, "Get addr info failed.");
    result = CStackInfoController::Run(m_dir / "missing.bin", "fw.elf", nullptr);
    // 2 is the system's error number for a file that does not exist.
    EXPECT_EQ(result.message, "Can't open file " + (m_dir / "missing.bin") + ", error: 2");
}

// The simulator's dump mode writes the device's memory as it is, without a heap trailer; the
// capture's file is exactly that image (the RAM dump road's own test holds it to it).
TEST_F(DumpControllersTest, ACapturedDumpWithoutTrailerGivesTheFlagMessage)
{
    const std::vector<std::vector<DumpRegion>> layouts = {{{0x80000000u, 0x1300}, {0x80002000u, 0x240}},
                                                          {{0x1000, 0x200}, {0x2000, 0x2900}, {0x8000, 0x80},
                                                           {0x10000, 0x600}}};
    for (const auto& regions : layouts) {
        // Both layouts use the same path, so the second image replaces the first.
        const std::string path = m_dir / "RamDumpData.bin";
        zirktest::WriteFile(path, ramdumptest::ExpectedFile(CDumpResponder(regions, false, 7)));
        const CDumpMemAnalysis::Result result =
            CDumpMemAnalysis::Run(path, [] { return std::make_unique<dumptest::StubNames>(); });
        EXPECT_EQ(result.message, "Cannot find trace memory flag!");
        EXPECT_EQ(result.report, "");
    }
}

} // namespace
