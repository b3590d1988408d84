/*
 * Drives a CLatestRequestRunner through blocked, cancelled and throwing tasks and checks which
 * results reach its callback. Tasks and callback write into one Record, and the test thread waits
 * on that Record before it takes the next step. A promise shared as a future holds the first task
 * inside the runner, so the calls that follow are sure to come while it runs. Record and gate are
 * declared before the runner, so they outlive it.
 */
#include "core/CLatestRequestRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the runner delivered, and which tasks ran, in order.
struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> ran;
    std::vector<std::pair<uint64_t, std::string>> results;

    void Ran(const std::string& name)
    {
        std::lock_guard lock(mutex);
        ran.push_back(name);
        changed.notify_all();
    }
    void Result(uint64_t request, const std::string& text)
    {
        std::lock_guard lock(mutex);
        results.emplace_back(request, text);
        changed.notify_all();
    }
    template <class Condition>
    bool WaitFor(Condition condition)
    {
        std::unique_lock lock(mutex);
        // The condition runs with the mutex held, so it may read ran and results directly but must
        // not call Ran or Result. After 20 seconds the wait gives false, which fails the test
        // instead of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
};

} // namespace

// The first task blocks until released; meanwhile two more come. The middle one is dropped
// unrun, the first one's late result is discarded, only the newest is delivered.
TEST(LatestRequestRunnerTest, OnlyTheNewestRequestRunsAndReports)
{
    Record record;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    CLatestRequestRunner runner("LatestTest", [&](uint64_t request, const std::string& text) {
        record.Result(request, text);
    });

    const uint64_t first = runner.Submit([&] {
        record.Ran("first");
        gate.wait();
        return std::string("first");
    });
    // Without this wait the first task could still be pending, and the next Submit might drop it
    // unrun.
    ASSERT_TRUE(record.WaitFor([&] { return record.ran.size() == 1; }));
    const uint64_t second = runner.Submit([&] {
        record.Ran("second");
        return std::string("second");
    });
    const uint64_t third = runner.Submit([&] {
        record.Ran("third");
        return std::string("third");
    });
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_TRUE(runner.IsLatest(third));
    EXPECT_FALSE(runner.IsLatest(first));

    release.set_value();
    ASSERT_TRUE(record.WaitFor([&] { return !record.results.empty(); }));
    // Declared after the runner, so the mutex is free again before the runner is destroyed.
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.ran, (std::vector<std::string>{"first", "third"}));
    ASSERT_EQ(record.results.size(), 1u);
    EXPECT_EQ(record.results[0], std::make_pair(third, std::string("third")));
    EXPECT_EQ(runner.DroppedCount(), 1u);
    EXPECT_EQ(runner.DiscardedCount(), 1u);
}

// Cancel while a task runs: its result goes nowhere; a throwing task reports nothing and the
// worker goes on with the next request.
TEST(LatestRequestRunnerTest, CancelAndFailuresDeliverNothing)
{
    Record record;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    CLatestRequestRunner runner("LatestTest", [&](uint64_t request, const std::string& text) {
        record.Result(request, text);
    });
    runner.Submit([&] {
        record.Ran("cancelled");
        gate.wait();
        return std::string("cancelled");
    });
    ASSERT_TRUE(record.WaitFor([&] { return record.ran.size() == 1; }));
    // The gate is still closed, so the task can only return its text after the cancel.
    runner.Cancel();
    release.set_value();

    runner.Submit([&]() -> std::string {
        record.Ran("throws");
        throw std::runtime_error("decoder gone");
    });
    // Two entries mean the throwing task has started; submitting sooner could replace it before it
    // ran.
    ASSERT_TRUE(record.WaitFor([&] { return record.ran.size() == 2; }));
    const uint64_t last = runner.Submit([] { return std::string("last"); });
    ASSERT_TRUE(record.WaitFor([&] { return !record.results.empty(); }));
    std::lock_guard lock(record.mutex);
    ASSERT_EQ(record.results.size(), 1u);
    EXPECT_EQ(record.results[0].first, last);
}
