/*
 * Checks the life of a thread object: creating, stopping, running again, throwing, and destroying
 * it while its body still works. Small subclasses supply the body, and the tests wait by polling
 * what the run publishes through atomics and IsRunning. Some outcomes are judged by the log file,
 * read back as UTF-16LE text.
 */
#include "core/CThread.h"

#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

class CountingThread : public CThread {
public:
    explicit CountingThread(std::function<void(CountingThread&)> body) : CThread("Counting"), m_body(std::move(body)) {}
    // Stops the run while m_body and runs still exist. Left to the base destructor, this would
    // come after they are destroyed, with Process still able to use them.
    ~CountingThread() override { StopAndWait(); }
    using CThread::WaitForStop;
    std::atomic<int> runs{0};

protected:
    void Process() override
    {
        // Counted before the body is called, so runs == 1 means the run has begun, not that it is
        // over; tests that need the end also wait for !IsRunning().
        ++runs;
        m_body(*this);
    }

private:
    std::function<void(CountingThread&)> m_body;
};

// Records the scheduling class its run had.
class PolicyThread : public CThread {
public:
    PolicyThread(CThreadPriority::Role role, std::atomic<int>& policy) : CThread("Policy", role), m_policy(policy) {}
    ~PolicyThread() override { StopAndWait(); }

protected:
    void Process() override { m_policy = sched_getscheduler(0); }

private:
    std::atomic<int>& m_policy;
};

void WaitUntil(const std::function<bool()>& cond)
{
    // Gives up after 2000 sleeps of at least 1 ms, about two seconds, without reporting anything;
    // the checks after the call have to catch a condition that never came true.
    for (int i = 0; i < 2000 && !cond(); ++i)
        std::this_thread::sleep_for(1ms);
}

TEST(CThreadTest, StopBeforeStartOnlySetsTheFlag)
{
    CountingThread t([](CountingThread&) {});
    t.StopThread(true);
    EXPECT_TRUE(t.IsStopping());
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.runs, 0);
}

TEST(CThreadTest, BodyWaitsForStopAndRunsAgain)
{
    // The body would wait 10 s by itself, so a StopThread that returns within 1 s proves that the
    // stop request woke it.
    CountingThread t([](CountingThread& self) { self.WaitForStop(10s); });
    t.Create();
    WaitUntil([&] { return t.runs == 1; });
    EXPECT_TRUE(t.IsRunning());
    auto start = std::chrono::steady_clock::now();
    t.StopThread(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(t.IsRunning());
    t.Create();
    WaitUntil([&] { return t.runs == 2; });
    EXPECT_FALSE(t.IsStopping()) << "Create clears the stop flag";
    t.StopThread(false); // returns at once; the destructor joins
}

TEST(CThreadTest, StopFromInsideTheBodyDoesNotDeadlock)
{
    // The stop comes from the very thread it would wait for; waiting for itself would never end.
    CountingThread t([](CountingThread& self) { self.StopThread(true); });
    t.Create();
    WaitUntil([&] { return !t.IsRunning() && t.runs == 1; });
    EXPECT_FALSE(t.IsRunning());
}

TEST(CThreadTest, FinishedRunCanBeCreatedAgainAndLogsEachRun)
{
    zirktest::TempDir dir;
    ASSERT_TRUE(CLog::GetInstance().Init(dir / "t.log"));
    {
        CountingThread t([](CountingThread&) {});
        t.Create();
        WaitUntil([&] { return t.runs == 1 && !t.IsRunning(); });
        t.Create();
        WaitUntil([&] { return t.runs == 2 && !t.IsRunning(); });
    }
    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(dir / "t.log"));
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; ++p) ++n;
        return n;
    };
    // Two runs with a start line and a terminating line each give four lines with the name.
    EXPECT_EQ(count("Thread Counting (0x"), 4u);
    EXPECT_EQ(count(") start"), 2u);
    EXPECT_EQ(count(") terminating"), 2u);
}

TEST(CThreadTest, ThrowingBodyIsLoggedAndCompletes)
{
    zirktest::TempDir dir;
    ASSERT_TRUE(CLog::GetInstance().Init(dir / "t.log"));
    CountingThread t([](CountingThread&) { throw std::runtime_error("boom"); });
    t.Create();
    WaitUntil([&] { return t.runs == 1 && !t.IsRunning(); });
    EXPECT_FALSE(t.IsRunning());
    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(dir / "t.log"));
    EXPECT_NE(text.find("WARNING: CThread::Run("), std::string::npos);
    EXPECT_NE(text.find("Thread Terminating with Exception: boom"), std::string::npos);
}

TEST(CThreadTest, SlowBodyIsLetGoAndTheObjectOutlivesIt)
{
    std::atomic<bool> finished{false};
    auto start = std::chrono::steady_clock::now();
    {
        // The body takes 1500 ms and the stop has to return within 1400 ms of the start, so the
        // run is still going when finished is checked. The lambda refers to finished, which is
        // declared outside the block and so outlives the thread.
        CountingThread t([&](CountingThread&) {
            std::this_thread::sleep_for(1500ms); // ignores the stop request
            finished = true;
        });
        t.Create();
        WaitUntil([&] { return t.runs == 1; });
        t.StopThread(true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms) << "the stop wait is bounded";
        EXPECT_FALSE(finished);
    } // the destructor waits for the run that was let go
    EXPECT_TRUE(finished);
}

TEST(CThreadDeathTest, CreateWhileRunningEndsTheProcessAfterLogging)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see the same temp folder
    zirktest::TempDir dir;
    const std::string path = dir / "fatal.log";
    EXPECT_EXIT(
        {
            CLog::GetInstance().Close();
            CLog::GetInstance().Init(path);
            CountingThread t([](CountingThread& self) { self.WaitForStop(10s); });
            t.Create();
            while (t.runs == 0) std::this_thread::sleep_for(1ms);
            t.Create();
        },
        ::testing::ExitedWithCode(1), "");
    // The statement ran in a forked child, whose memory is gone; the log file is what it leaves
    // for the parent to check.
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(path));
    EXPECT_NE(text.find("ERROR: CThread::Create("), std::string::npos);
    EXPECT_NE(text.find("fatal error creating thread Counting - old thread id not null"), std::string::npos);
}

TEST(CThreadTest, BeginThreadRunsANamedProcedure)
{
    // Static, because a lambda that becomes a plain function pointer cannot capture a local.
    static std::atomic<int> calls{0};
    int param = 5;
    std::thread th = BeginThread(
        [](void* p) -> unsigned {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            if (std::string(name) == "Begun" && *static_cast<int*>(p) == 5) ++calls;
            return 0;
        },
        &param, "Begun");
    ASSERT_TRUE(th.joinable());
    th.join();
    EXPECT_EQ(calls, 1);
}

TEST(CThreadTest, BulkRoleRunsInTheBatchClassAndTheNormalOneAsItsStarter)
{
    const struct {
        CThreadPriority::Role role;
        int policy;
    } cases[] = {{CThreadPriority::Role::bulk, SCHED_BATCH}, {CThreadPriority::Role::normal, SCHED_OTHER}};
    for (const auto& c : cases) {
        // Starts at -1, which is neither of the expected classes, so a run that never recorded
        // anything fails the check.
        std::atomic<int> policy{-1};
        PolicyThread(c.role, policy).Create(); // the destructor waits for the run
        EXPECT_EQ(policy, c.policy);
    }
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

} // namespace
