#include "FakeLogLoaderImc.h"
#include "ImcTestSupport.h"
#include "PagingTestSupport.h"
#include "TraceDeckTestSupport.h"
#include "core/COmnitraceFileParser.h"
#include "core/CProcessOfflineJob.h"
#include "core/ImcMessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {
using Calls = std::vector<std::string>;
} // namespace

class CProcessOfflineJobTest : public ::testing::Test {
protected:
    void SetUp() override { tdtest::LoadSampleDatabase(); }

    // Writes count messages numbered from first on, so Log(name, 301, 100) ends at 400. The index
    // ends up beside the log as a .lif file of the same base name.
    std::string Log(const std::string& name, uint64_t count, uint64_t first)
    {
        const std::string path = m_dir / name;
        genlog::WriteLog(path, genlog::Count(count, first));
        return path;
    }
    // A job whose Init found the announced log.
    std::unique_ptr<CProcessOfflineJob> Loaded(const std::string& log)
    {
        // The announcement comes before Init, which asks for the loaded log and fails when nobody
        // answers.
        m_loader.AnnounceLog(log, {0}, {1}, true);
        auto job = std::make_unique<CProcessOfflineJob>(m_services.Get());
        job->AddListener(&m_calls);
        EXPECT_TRUE(job->Init());
        return job;
    }
    // Runs a command and plays the user-interface thread until the page reader is idle; the
    // listener's calls meanwhile.
    Calls Step(CProcessOfflineJob& job, const std::function<void()>& command)
    {
        // Throws away what was recorded earlier, such as calls made during Init, so only this
        // command's calls are returned.
        m_calls.Take();
        command();
        EXPECT_TRUE(m_services.Sinks().DrainUntil([&] { return !job.GetPageReader()->IsBusy(); }));
        return m_calls.Take();
    }

    // Members are destroyed in reverse order, so the directory with the logs outlasts everything
    // that may still read from it.
    zirktest::TempDir m_dir;
    zirktest::FakeLogLoaderImc m_loader; // before the viewer's endpoint
    tdtest::Services m_services;
    // Jobs keep a pointer to this recorder. They are locals of the tests and so are gone before
    // the fixture's members.
    tdtest::JobCalls m_calls;
};

TEST_F(CProcessOfflineJobTest, PagesThroughALogAndGoesToANumber)
{
    auto job = Loaded(Log("log.otr", 2501, 0));
    CProcessOfflineJob& j = *job;
    // The steps build on each other, each starting from the page the one before it left. Go To
    // starts the page 500 below the target: 1000 gives 500 to 1499, and 300 would start below the
    // log, so it starts at 0. Reading back reports the lowest number as finished: Previous after
    // 1501..2500 starts at 1500 and ends at 501.
    const struct {
        const char* name;
        std::function<void()> command;
        Calls calls;
    } steps[] = {
        {"File Start", [&] { j.FileStart(); }, {"loading 0", "page 1000 0..999 fore", "finished 999 ok"}},
        {"Next", [&] { j.NextPage(); }, {"loading 1000", "page 1000 1000..1999 fore", "finished 1999 ok"}},
        {"Next to the end", [&] { j.NextPage(); }, {"loading 2000", "page 501 2000..2500 fore", "finished 2500 ok"}},
        {"Next at the end", [&] { j.NextPage(); }, {"end"}},
        {"File End", [&] { j.FileEnd(); }, {"loading 2500", "page 1000 1501..2500 back", "finished 1501 ok"}},
        {"Previous", [&] { j.PrevPage(); }, {"loading 1500", "page 1000 501..1500 back", "finished 501 ok"}},
        {"Previous to the start", [&] { j.PrevPage(); }, {"loading 500", "page 501 0..500 back", "finished 0 ok"}},
        {"Previous at the start", [&] { j.PrevPage(); }, {"begin"}},
        {"Go To 300", [&] { j.JumpToSpecNumber(300); },
         {"loading 0", "page 1000 0..999 fore", "finished 999 ok", "target 300"}},
        {"Go To 1,000", [&] { j.JumpToSpecNumber(1000); },
         {"loading 500", "page 1000 500..1499 fore", "finished 1499 ok", "target 1000"}},
        {"Go To beyond the last", [&] { j.JumpToSpecNumber(2501); }, {"out of range"}},
        {"Go To 2,000: the page ends one before the last", [&] { j.JumpToSpecNumber(2000); },
         {"loading 1500", "page 1000 1500..2499 fore", "finished 2499 ok", "target 2000"}},
        {"Next reads the last one", [&] { j.NextPage(); }, {"loading 2500", "page 1 2500..2500 fore", "finished 2500 ok"}},
        {"Go To 501: the page starts one after the first", [&] { j.JumpToSpecNumber(501); },
         {"loading 1", "page 1000 1..1000 fore", "finished 1000 ok", "target 501"}},
        {"Previous reads the first one", [&] { j.PrevPage(); }, {"loading 0", "page 1 0..0 back", "finished 0 ok"}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(Step(j, step.command), step.calls) << step.name;

    uint64_t first = 0, last = 0;
    EXPECT_TRUE(j.GetLogRange(m_dir / "log.otr", first, last));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 2500u);
}

TEST_F(CProcessOfflineJobTest, GoToStaysInsideALogThatStartsAbove0)
{
    auto job = Loaded(Log("log.otr", 301, 100));
    Step(*job, [&] { job->FileStart(); });
    // 500 below 120 lies under the log's first number, so the page starts at 100, and it ends at
    // 400 because the log has only 301 messages.
    EXPECT_EQ(Step(*job, [&] { job->JumpToSpecNumber(120); }),
              (Calls{"loading 100", "page 301 100..400 fore", "finished 400 ok", "target 120"}));
    // 99 is the nearest number below the range; no page is read for it.
    EXPECT_EQ(Step(*job, [&] { job->JumpToSpecNumber(99); }), (Calls{"out of range"}));
}

TEST_F(CProcessOfflineJobTest, WithoutALoadedLogPagingDoesNothing)
{
    // The commands are given both before Init and after it has failed. Step asks the page reader
    // whether it is busy, so the job must have a reader even without a log.
    CProcessOfflineJob before(m_services.Get());
    before.AddListener(&m_calls);
    before.FileStart();
    before.NextPage();
    before.JumpToSpecNumber(0);
    EXPECT_FALSE(before.Init()) << "nobody answers which log is loaded";
    const std::vector<std::function<void()>> commands = {[&] { before.FileStart(); }, [&] { before.FileEnd(); },
                                                         [&] { before.PrevPage(); }, [&] { before.NextPage(); },
                                                         [&] { before.JumpToSpecNumber(5); }};
    for (const auto& command : commands)
        EXPECT_TRUE(Step(before, command).empty());
}

TEST_F(CProcessOfflineJobTest, ANewLogIsAnnouncedAndReadAndOneWithoutIndexBringsTheBox)
{
    const std::string first = Log("first.otr", 500, 0);
    auto job = Loaded(first);
    Step(*job, [&] { job->FileStart(); });

    const std::string second = Log("second.otr", 1500, 9000);
    // The reader's reload comes after the job's own hand-off, so the announcement is first.
    const Calls loaded = Step(*job, [&] { m_loader.AnnounceLog(second, {0}, {1}, true); });
    EXPECT_EQ(loaded, (Calls{"loading new log", "new log " + second + " 9000-10499", "loading 9000",
                             "page 1000 9000..9999 fore", "finished 9999 ok"}));

    // A log whose index is missing: the box, and the range stays.
    const std::string third = Log("third.otr", 10, 0);
    // Only the index goes; the log itself stays, so it is the range lookup that fails.
    std::remove((m_dir / "third.lif").c_str());
    m_loader.AnnounceLog(third, {0}, {1}, true);
    // Waits for the box instead of an idle page reader, which may be idle from the start.
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return !m_services.Notifier().Shown().empty(); }));
    ASSERT_EQ(m_services.Notifier().Shown().size(), 1u);
    // Finding the text at position 0 means the box begins with it; what follows is left open.
    EXPECT_EQ(m_services.Notifier().Shown()[0].rfind("Get log message number range failed! ", 0), 0u)
        << m_services.Notifier().Shown()[0];
    uint64_t a = 0, b = 0;
    // Still answers for the second log with its old numbers, so the failed announcement has not
    // replaced the range.
    EXPECT_TRUE(job->GetLogRange(second, a, b));
    EXPECT_EQ(a, 9000u);
    EXPECT_EQ(b, 10499u);
}

TEST_F(CProcessOfflineJobTest, RelaysTheOtherNotifications)
{
    auto job = Loaded(Log("log.otr", 10, 0));
    // Gives up the test's own reference after sending. The fields must be set before this call and
    // the pointer not used after it.
    auto send = [](CMessage* m) {
        m->Send();
        m->DecRef();
    };
    auto* show = new CMsgShowMessage;
    // 2^33 + 1 does not fit into 32 bits; cut down to them it would arrive as 1 and not as
    // 8589934593.
    show->m_messageNumber = (uint64_t{1} << 33) + 1;
    show->m_sender = "CallflowDesk";
    send(show);
    auto* db = new CMsgDatabaseChanged;
    db->m_device = 2;
    db->m_versionAfter = 1;
    send(db);
    auto* clear = new CMsgClear;
    clear->m_sender = "PlotDesk";
    clear->m_fromMainWindow = true;
    send(clear);
    send(new CMsgRefrshViewerByFilter);
    auto* csv = new CMsgSaveCSVOnly;
    csv->m_csvFile = "out.csv";
    send(csv);
    auto* font = new CMsgSetDispFontSize;
    font->m_size = 11;
    send(font);
    send(new CMsgStart); // not the offline job's
    // Taken without draining the sinks, so each call must have reached the listener by the time
    // Send returned. The start message leaves no entry.
    EXPECT_EQ(m_calls.Take(), (Calls{"show 8589934593", "database 2", "clear", "refresh", "csv out.csv", "font 11"}));
}
