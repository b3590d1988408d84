#include "core/CTaskThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plays the owner's thread: finish steps wait here until the test runs them.
struct OwnerQueue {
    std::mutex mutex;
    std::vector<CTaskThread::Finish> posted;

    CTaskThread::Poster Poster()
    {
        return [this](CTaskThread::Finish finish) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(finish));
        };
    }
    void RunAll()
    {
        std::vector<CTaskThread::Finish> steps;
        {
            std::lock_guard lock(mutex);
            steps.swap(posted);
        }
        for (auto& step : steps)
            step();
    }
};

} // namespace

// Work runs on the named worker in order; the finish steps come back to the owner, not
// run by the worker; a task that throws is logged and the next one still runs.
TEST(CTaskThreadTest, RunsWorkInOrderAndHandsFinishStepsToTheOwner)
{
    OwnerQueue owner;
    std::vector<std::string> shown;
    std::vector<std::thread::id> workers;
    {
        CTaskThread tasks("TaskTest", owner.Poster());
        for (const std::string name : {"one", "two", "three"}) {
            tasks.Run([&, name]() -> CTaskThread::Finish {
                workers.push_back(std::this_thread::get_id());
                if (name == "two")
                    throw std::runtime_error("broken");
                return [&shown, name] { shown.push_back(name); };
            });
        }
        ASSERT_TRUE(tasks.WaitIdle(std::chrono::seconds(20)));
        EXPECT_EQ(tasks.Pending(), 0u);
        EXPECT_TRUE(shown.empty()) << "finish steps run on the owner's thread only";
        owner.RunAll();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "three"}));
    ASSERT_EQ(workers.size(), 3u);
    EXPECT_NE(workers[0], std::this_thread::get_id());
    EXPECT_EQ(workers[0], workers[2]);
}

// The destructor waits for the running task however long it takes.
TEST(CTaskThreadTest, DestructionWaitsForTheRunningTask)
{
    OwnerQueue owner;
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool firstDone = false;
    std::thread releaser;
    {
        CTaskThread tasks("TaskTest", owner.Poster());
        tasks.Run([&]() -> CTaskThread::Finish {
            started.set_value();
            released.wait();
            firstDone = true;
            return {};
        });
        tasks.Run([] { return CTaskThread::Finish{}; });
        started.get_future().wait();
        EXPECT_EQ(tasks.Pending(), 2u);
        EXPECT_FALSE(tasks.WaitIdle(std::chrono::milliseconds(1)));
        releaser = std::thread([&] { release.set_value(); });
    }
    releaser.join();
    EXPECT_TRUE(firstDone);
}
