/*
 * Checks that a lock built on a file shuts out other threads of the same process, tolerates an
 * unlock without a lock, and is freed when its holder dies. The last case runs a child process
 * that takes the lock and leaves its process id in a flag file. The test then probes the lock,
 * kills the child and takes the lock itself.
 */
#include "core/CRWFile.h"

#include "platform/CNamedLock.h"
#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

TEST(CRWFileTest, ExcludesThreadsOfOneProcess)
{
    zirktest::TempDir dir;
    CRWFile lock(dir / "f.lock");
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard guard(lock);
                // fetch_add returns the count before the addition, so anything but 0 means another
                // thread is already between lock and unlock.
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
}

TEST(CRWFileTest, UnlockWithoutLockIsHarmless)
{
    zirktest::TempDir dir;
    CRWFile lock(dir / "f.lock");
    lock.UnLock();
    lock.Lock();
    lock.UnLock();
}

// A holder killed with SIGKILL never gets to unlock; the kernel drops its lock.
TEST(CRWFileTest, AHolderKilledBySigkillDoesNotBlockOthers)
{
    zirktest::TempDir dir;
    const std::string file = dir / "zirk.xml";
    const std::string flag = dir / "held";
    ProcessResult holder;
    std::thread runner([&] {
        ProcessRequest request;
        request.argv = {ZIRK_CORE_CHILD, "hold", file, flag};
        request.timeout = std::chrono::seconds(60);
        holder = CProcessRunner::Run(request);
    });
    // Joined however the test ends (the child's time-out bounds the wait).
    struct Joiner {
        std::thread& thread;
        ~Joiner() { if (thread.joinable()) thread.join(); }
    } joiner{runner};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(flag) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(flag)) << "the child never took the lock";
    // The pid is the child's own, read from the flag, because the runner thread hands back its
    // result only after the child has ended.
    const pid_t pid = std::stoi(zirktest::ReadFile(flag));

    CNamedLock probe(file + ".lock");
    EXPECT_FALSE(probe.try_lock()) << "the child holds the lock";

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    CRWFile lock(file + ".lock");
    lock.Lock(); // returns only once the lock is free
    lock.UnLock();
    // Joining here, before holder is read, ends the runner's write to it; Joiner then finds
    // nothing left to join.
    runner.join();
    EXPECT_TRUE(holder.signaled);
    EXPECT_EQ(holder.exitCode, SIGKILL);
}

} // namespace
