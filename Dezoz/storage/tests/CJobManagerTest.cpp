/*
 * Drives a job pool through priorities, ids, listeners, stopping and idle workers, and judges it
 * by the events its jobs leave behind. Test jobs and listeners write notes to one shared, locked
 * journal from the pool's threads, and gates in that journal hold jobs inside DoWork until a test
 * opens them. Tests wait for a note before they look at counts, and pause briefly where something
 * must not start. Gates must be open before the pool is destroyed, and the journal must outlive
 * the jobs.
 */
#include "storage/CJobManager.h"

#include <TraceLogCapture.h>
#include "storage/CJob.h"
#include "storage/IJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

extern "C" void* JobPoolProbeInstance();

namespace {

using namespace std::chrono_literals;

// What the test jobs and listeners did, with gates that hold jobs inside DoWork.
class Journal {
public:
    // The notice goes out while the lock is held, so a waiting test cannot wake, return and
    // destroy the condition variable while notify_all still uses it.
    void Note(const std::string& event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        m_cond.notify_all();
    }
    bool Has(const std::string& event) const
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
    }
    // Events that start with the prefix, in order, with the prefix cut off.
    std::vector<std::string> With(const std::string& prefix) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& e : m_events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e.substr(prefix.size()));
        return out;
    }
    // Searches the whole history, so an event noted before the call counts too. After 10 seconds
    // it gives up and returns false, which turns a hang into a failed check.
    bool WaitFor(const std::string& event)
    {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(lock, 10s, [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        });
    }
    void Open(const std::string& tag)
    {
        std::lock_guard lock(m_mutex);
        m_open.insert(tag);
        m_cond.notify_all();
    }
    void OpenAll()
    {
        std::lock_guard lock(m_mutex);
        m_allOpen = true;
        m_cond.notify_all();
    }
    // Has no time limit: a gated job occupies its worker until Open names its tag or OpenAll runs,
    // and a pool that waits for its jobs would hang on a closed gate.
    void WaitOpen(const std::string& tag)
    {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [&] { return m_allOpen || m_open.count(tag); });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_events;
    std::set<std::string> m_open;
    bool m_allOpen = false;
};

// Notes "start:<tag>", waits for its gate when gated, runs the optional work, notes
// "deleted:<tag>" when the pool deletes it.
class TestJob : public CJob {
public:
    TestJob(Journal& journal, std::string tag, bool gated = true, std::function<bool(TestJob&)> work = {})
        : m_journal(journal), m_tag(std::move(tag)), m_gated(gated), m_work(std::move(work))
    {
    }
    // Runs on whichever thread drops the job, so the note marks the end of the job's life and
    // needs a live journal.
    ~TestJob() override { m_journal.Note("deleted:" + m_tag); }
    bool DoWork() override
    {
        m_journal.Note("start:" + m_tag);
        if (m_gated)
            m_journal.WaitOpen(m_tag);
        return m_work ? m_work(*this) : true;
    }
    const char* GetName() const override { return "TestJob"; }
    const std::string& Tag() const { return m_tag; }

private:
    Journal& m_journal;
    std::string m_tag;
    bool m_gated;
    std::function<bool(TestJob&)> m_work;
};

// Turns each callback into one note, such as "complete:one:1:true" for tag, id and result. Tests
// can then check calls made on other threads, and their order against the job's deletion.
class Listener : public IJob {
public:
    explicit Listener(Journal& journal) : m_journal(journal) {}
    void OnJobComplete(int id, bool result, CJob* job) override
    {
        // Nothing of this object is touched after the note: a test may end as soon as it sees it.
        const bool fail = throwOnComplete;
        m_journal.Note(fmt("complete:", job) + ":" + std::to_string(id) + ":" + (result ? "true" : "false"));
        if (fail)
            throw std::runtime_error("listener fails");
    }
    void OnJobCancelled(int id, CJob* job) override { m_journal.Note(fmt("cancel:", job) + ":" + std::to_string(id)); }
    void OnJobProgress(int id, int a, int b, CJob* job) override
    {
        m_journal.Note(fmt("progress:", job) + ":" + std::to_string(id) + ":" + std::to_string(a) + ":" +
                       std::to_string(b));
    }
    // Set it before the job is added, because a worker reads it without a lock.
    bool throwOnComplete = false;

private:
    // The cast holds only for TestJob objects, and the job must still be alive, since its tag is
    // read during the callback.
    static std::string fmt(const char* what, CJob* job) { return what + static_cast<TestJob*>(job)->Tag(); }
    Journal& m_journal;
};

// For states that leave no note, such as the worker count. Looks every 2 ms for about 10 seconds,
// then once more for the final answer.
bool JobsWaitUntil(const std::function<bool()>& cond)
{
    for (int i = 0; i < 5000; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return cond();
}

class CJobManagerTest : public ::testing::Test {
protected:
    ~CJobManagerTest() override { journal.OpenAll(); } // before the pool waits for its jobs

    int Add(const std::string& tag, int priority, IJob* listener = nullptr, bool gated = true)
    {
        return pool.AddJob(std::make_unique<TestJob>(journal, tag, gated), listener, priority);
    }
    // Adds a gated job and waits until it runs.
    void Run(const std::string& tag, int priority, IJob* listener = nullptr)
    {
        Add(tag, priority, listener);
        ASSERT_TRUE(journal.WaitFor("start:" + tag)) << tag;
    }
    // Nothing can be waited for when a job must not start; give it time to go wrong.
    static void Settle() { std::this_thread::sleep_for(150ms); }

    // Declared before the pool and so destroyed after it: jobs deleted while the pool shuts down
    // still write here.
    Journal journal;
    CJobManager pool;
};

TEST(CJobManagerLimits, LimitAndIdTables)
{
    // A job starts only while fewer jobs than its priority's limit are running, whatever the
    // priority of those jobs. With two running, priority 0 waits and priority 1 may start.
    const int limits[CJobManager::kPriorityCount] = {2, 3, 4, 5, 10};
    for (int p = 0; p < CJobManager::kPriorityCount; ++p)
        EXPECT_EQ(CJobManager::Limit(p), limits[p]) << p;

    // Zero is skipped because AddJob returns it for a refused job, so -1 is followed by 1. After
    // INT_MAX the ids go on from INT_MIN.
    struct Case { int last, next; } ids[] = {{0, 1}, {1, 2}, {INT_MAX, INT_MIN}, {-2, -1}, {-1, 1}};
    for (const auto& c : ids)
        EXPECT_EQ(CJobManager::NextId(c.last), c.next) << c.last;
}

TEST_F(CJobManagerTest, PriorityLimitsAgainstRunningJobs)
{
    Run("a", 4);
    Run("b", 4);
    Run("c", 4);
    // Ending one of three jobs leaves an idle worker, so what holds back p0 below is its limit and
    // not a lack of workers.
    journal.Open("c");
    ASSERT_TRUE(journal.WaitFor("deleted:c"));
    ASSERT_EQ(pool.GetRunningCount(), 2u);

    Add("p0", 0); // two run: a priority 0 job waits even with a worker free
    Run("p1", 1); // a priority 1 job starts: three run
    Add("p1b", 1);
    Settle();
    EXPECT_FALSE(journal.Has("start:p0"));
    EXPECT_FALSE(journal.Has("start:p1b"));
    EXPECT_EQ(pool.GetQueueLength(0), 1u);
    EXPECT_EQ(pool.GetQueueLength(1), 1u);
    EXPECT_EQ(pool.GetRunningCount(), 3u);

    for (int i = 0; i < 6; ++i)
        Run("fill" + std::to_string(i), 4);
    ASSERT_EQ(pool.GetRunningCount(), 9u);
    Run("ninth", 4); // 9 run: a priority 4 job starts
    Add("tenth", 4); // 10 run: it waits
    Settle();
    EXPECT_FALSE(journal.Has("start:tenth"));
    EXPECT_EQ(pool.GetRunningCount(), 10u);

    // As jobs end one by one, each waiting job starts as soon as its limit allows.
    struct Step { const char* finish; size_t running; const char* starts; } steps[] = {
        {"ninth", 10, "tenth"},
        {"fill0", 9, nullptr}, {"fill1", 8, nullptr}, {"fill2", 7, nullptr}, {"fill3", 6, nullptr},
        {"fill4", 5, nullptr}, {"fill5", 4, nullptr}, {"tenth", 3, nullptr},
        {"a", 3, "p1b"}, // two run: the priority 1 job starts, the priority 0 one still waits
        {"b", 2, nullptr},
        {"p1", 2, "p0"},
    };
    // Priority 1 needs fewer than three running. When "tenth" ends three still run, so p1b waits;
    // when "a" ends two are left, p1b starts and the count is back at 3. p0 needs fewer than two,
    // which first happens when "p1" ends.
    for (const auto& step : steps) {
        journal.Open(step.finish);
        ASSERT_TRUE(journal.WaitFor(std::string("deleted:") + step.finish)) << step.finish;
        if (step.starts)
            ASSERT_TRUE(journal.WaitFor(std::string("start:") + step.starts)) << step.finish;
        else
            Settle();
        EXPECT_EQ(pool.GetRunningCount(), step.running) << step.finish;
    }
    EXPECT_EQ(journal.With("start:").size(), 14u) << "nothing else started";
}

TEST_F(CJobManagerTest, HigherPriorityPassesALowerOneOverItsLimit)
{
    // Five running jobs meet the limit of 5 for priority 3, so p3 queues, while p4 with its limit
    // of 10 still starts.
    for (int i = 0; i < 5; ++i)
        Run("r" + std::to_string(i), 4);
    Add("p3", 3);
    Run("p4", 4);
    Settle();
    EXPECT_FALSE(journal.Has("start:p3"));

    journal.Open("r0"); // six run -> five: still at the limit of 3
    ASSERT_TRUE(journal.WaitFor("deleted:r0"));
    Settle();
    EXPECT_FALSE(journal.Has("start:p3"));

    journal.Open("r1"); // four run
    EXPECT_TRUE(journal.WaitFor("start:p3"));
}

TEST_F(CJobManagerTest, IdsAndListenerCalls)
{
    Listener listener(journal);
    EXPECT_EQ(Add("one", 2, &listener, false), 1);
    EXPECT_EQ(Add("two", 2, &listener, false), 2);
    EXPECT_TRUE(journal.WaitFor("complete:one:1:true"));
    EXPECT_TRUE(journal.WaitFor("complete:two:2:true"));
    EXPECT_TRUE(journal.WaitFor("deleted:one"));
    EXPECT_TRUE(journal.WaitFor("deleted:two"));
    // The listener runs before the job is deleted.
    const auto events = journal.With("");
    EXPECT_LT(std::find(events.begin(), events.end(), "complete:one:1:true"),
              std::find(events.begin(), events.end(), "deleted:one"));
}

TEST_F(CJobManagerTest, ReportProgress)
{
    Listener listener(journal);
    TestJob unstarted(journal, "unstarted", false);
    EXPECT_FALSE(unstarted.ReportProgress(1, 2)) << "no manager yet";

    // -1 means the job has not reported yet; the bool result is stored as 0 or 1 from a worker
    // thread. True stands for a running job that nobody listens to, while false covers both a
    // delivered report and a job that was not given to a pool.
    std::atomic<int> silent{-1}, heard{-1};
    pool.AddJob(std::make_unique<TestJob>(journal, "silent", false,
                                          [&](TestJob& job) { silent = job.ReportProgress(3, 4); return true; }),
                nullptr, 2);
    const int id = pool.AddJob(std::make_unique<TestJob>(journal, "heard", false,
                                                         [&](TestJob& job) { heard = job.ReportProgress(5, 6); return true; }),
                               &listener, 2);
    ASSERT_TRUE(JobsWaitUntil([&] { return silent != -1 && heard != -1; }));
    EXPECT_EQ(silent, 1) << "running without a listener";
    EXPECT_EQ(heard, 0) << "told the listener";
    EXPECT_TRUE(journal.Has("progress:heard:" + std::to_string(id) + ":5:6"));
    // The listener lives on this stack: its last call must be over before the test returns.
    EXPECT_TRUE(journal.WaitFor("complete:heard:" + std::to_string(id) + ":true"));
}

TEST_F(CJobManagerTest, StopCancelsWaitingJobsAndDetachesRunningOnes)
{
    Listener listener(journal);
    // Three running jobs are enough to keep priorities 0 and 1 queued, as their limits are 2 and
    // 3. Of the three, run0 alone has a listener.
    const int running = pool.AddJob(std::make_unique<TestJob>(journal, "run0"), &listener, 4);
    ASSERT_TRUE(journal.WaitFor("start:run0"));
    Run("run1", 4);
    Run("run2", 4);
    const int w1 = Add("wait1", 1, &listener);
    const int w0a = Add("wait0a", 0, &listener);
    const int w0b = Add("wait0b", 0, &listener);
    Add("quiet", 0);
    Settle();

    // Returns while the gates are still closed, so it cannot wait for running jobs to end.
    pool.Stop();
    // Waiting jobs: cancelled lowest priority first, in queue order, and deleted by now.
    EXPECT_EQ(journal.With("cancel:"),
              (std::vector<std::string>{"wait0a:" + std::to_string(w0a), "wait0b:" + std::to_string(w0b),
                                        "wait1:" + std::to_string(w1), "run0:" + std::to_string(running)}));
    for (const char* tag : {"wait1", "wait0a", "wait0b", "quiet"}) {
        EXPECT_TRUE(journal.Has(std::string("deleted:") + tag)) << tag;
        EXPECT_FALSE(journal.Has(std::string("start:") + tag)) << tag;
    }

    // A job queued after the stop is deleted at once.
    EXPECT_EQ(Add("late", 4, &listener), 0);
    EXPECT_TRUE(journal.Has("deleted:late"));

    // Running jobs finish and are deleted, and nobody is told.
    journal.OpenAll();
    for (const char* tag : {"run0", "run1", "run2"})
        EXPECT_TRUE(journal.WaitFor(std::string("deleted:") + tag)) << tag;
    EXPECT_TRUE(journal.With("complete:").empty());
    EXPECT_TRUE(JobsWaitUntil([&] { return pool.GetWorkerCount() == 0; }));
}

TEST_F(CJobManagerTest, StopReturnsPromptlyWithIdleWorkers)
{
    Add("quick", 3, nullptr, false);
    ASSERT_TRUE(journal.WaitFor("deleted:quick"));
    ASSERT_EQ(pool.GetWorkerCount(), 1u); // waiting for more work
    // The count is read as soon as Stop returns, so Stop itself must see the idle worker out, not
    // just signal it.
    pool.Stop();
    EXPECT_EQ(pool.GetWorkerCount(), 0u) << "the idle worker is woken and leaves";
}

TEST_F(CJobManagerTest, RejectedJobsAreDeleted)
{
    EXPECT_EQ(pool.AddJob(nullptr, nullptr, 1), 0);
    // Priorities run from 0 to 4, so -1 and 5 lie just outside. The deletion is checked without
    // waiting: a refused job must be gone before AddJob returns.
    EXPECT_EQ(Add("low", -1), 0);
    EXPECT_EQ(Add("high", 5), 0);
    EXPECT_TRUE(journal.Has("deleted:low"));
    EXPECT_TRUE(journal.Has("deleted:high"));
    EXPECT_EQ(Add("fine", 0, nullptr, false), 1) << "rejections use no id";
}

TEST_F(CJobManagerTest, FailingJobsAndListenersAreLoggedAndCleanedUp)
{
    TraceLogCapture log;
    Listener listener(journal);
    listener.throwOnComplete = true;
    // Fails twice over: the job throws, which reaches the listener as result false, and then the
    // listener throws as well.
    const int id = pool.AddJob(std::make_unique<TestJob>(journal, "throws", false,
                                                         [](TestJob&) -> bool { throw std::runtime_error("boom"); }),
                               &listener, 2);
    EXPECT_TRUE(journal.WaitFor("complete:throws:" + std::to_string(id) + ":false"));
    EXPECT_TRUE(journal.WaitFor("deleted:throws"));
    Add("after", 2, nullptr, false);
    EXPECT_TRUE(journal.WaitFor("deleted:after")) << "the pool carries on";
    const std::string text = log.Text();
    EXPECT_NE(text.find("CJobWorker::Process"), std::string::npos) << text;
    EXPECT_NE(text.find("error processing job TestJob"), std::string::npos) << text;
    EXPECT_NE(text.find("CJobManager::OnJobComplete"), std::string::npos) << text;
}

TEST_F(CJobManagerTest, TakeQueuedJobsHandsOverWaitingPriorityOne)
{
    Listener listener(journal);
    Run("r0", 4);
    Run("r1", 4);
    Run("r2", 4);
    const int a = Add("a", 1, &listener);
    const int b = Add("b", 1, &listener);
    Add("other", 0);

    std::deque<JobInfo> taken;
    // Empties the priority 1 queue alone. Each entry brings its job, listener and priority, which
    // is all AddJob needs to queue it again.
    pool.TakeQueuedJobs(taken);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].id, a);
    EXPECT_EQ(taken[1].id, b);
    EXPECT_EQ(taken[0].listener, &listener);
    EXPECT_EQ(pool.GetQueueLength(1), 0u);
    EXPECT_EQ(pool.GetQueueLength(0), 1u);

    // Queued again they run under new ids.
    for (auto& info : taken)
        EXPECT_GT(pool.AddJob(std::move(info.job), info.listener, info.priority), b);
    journal.OpenAll();
    EXPECT_TRUE(journal.WaitFor("deleted:a"));
    EXPECT_TRUE(journal.WaitFor("deleted:b"));
}

// Lets the test decide when an idle worker's wait ends.
class ControlledWait {
public:
    // Records the requested time and then blocks until there have been as many releases as waits:
    // the first call needs one, the second two. Releases are counted, so an early one is not lost.
    // With two callers held at once, neither returns before the second release.
    void operator()(std::chrono::milliseconds d)
    {
        std::unique_lock lock(m_mutex);
        m_waits.push_back(d);
        m_cond.notify_all();
        m_cond.wait(lock, [&] { return m_released >= m_waits.size(); });
    }
    bool WaitForCalls(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(lock, 10s, [&] { return m_waits.size() >= n; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        ++m_released;
        m_cond.notify_all();
    }
    // SIZE_MAX satisfies any count, so later waits return at once. A Release after this would wrap
    // the counter to 0 and block again.
    void ReleaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_released = SIZE_MAX;
        m_cond.notify_all();
    }
    std::vector<std::chrono::milliseconds> Waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::chrono::milliseconds> m_waits;
    size_t m_released = 0;
};

TEST(CJobManagerIdle, IdleWorkerWaitsLooksAgainThenRetires)
{
    TraceLogCapture log;
    Journal journal;
    ControlledWait wait;
    {
        // The hook takes the place of the real pause and refers to wait, which is declared outside
        // this block so that it outlives the pool.
        CJobManager pool([&](std::chrono::milliseconds d) { wait(d); });
        pool.AddJob(std::make_unique<TestJob>(journal, "first", false), nullptr, 2);
        ASSERT_TRUE(wait.WaitForCalls(1));
        EXPECT_EQ(wait.Waits()[0], 3000ms);

        // Queued while the worker sleeps: no second worker, the sleeper takes it.
        pool.AddJob(std::make_unique<TestJob>(journal, "during", false), nullptr, 2);
        EXPECT_EQ(pool.GetWorkerCount(), 1u);
        EXPECT_FALSE(journal.Has("start:during"));
        wait.Release();
        EXPECT_TRUE(journal.WaitFor("deleted:during"));

        // Nothing more: after its next wait the worker leaves the worker list.
        ASSERT_TRUE(wait.WaitForCalls(2));
        wait.Release();
        EXPECT_TRUE(JobsWaitUntil([&] { return pool.GetWorkerCount() == 0; }));

        // The next job starts a new worker.
        pool.AddJob(std::make_unique<TestJob>(journal, "next", false), nullptr, 2);
        EXPECT_TRUE(journal.WaitFor("deleted:next"));
        EXPECT_EQ(pool.GetWorkerCount(), 1u);
        // Otherwise the new worker would stay held in its own wait while the pool is being
        // destroyed.
        wait.ReleaseAll();
    }
    EXPECT_NE(log.Text().find("Have sleeping threads, process size:0, workers size:1"), std::string::npos);
}

TEST(CJobManagerInstances, EachDeliverableHasItsOwnPool)
{
    CJobManager* core = CJobManager::Instance();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core, CJobManager::Instance());
    void* module = JobPoolProbeInstance();
    ASSERT_NE(module, nullptr);
    // Each linked module must hold its own instance; a shared one would give the same address
    // here.
    EXPECT_NE(module, static_cast<void*>(core));
}

} // namespace
