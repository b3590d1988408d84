/*
 * Checks that the bulk setting gives the calling thread the batch policy and a higher nice value,
 * and leaves other threads alone. Each change is made on a short-lived thread, and the result is
 * read back from the kernel's record of that thread, found by its thread id.
 */
#include "platform/CThreadName.h"
#include "platform/CThreadPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// What the system says of one thread: /proc/self/task/<tid>/stat fields 19 (nice) and 41 (policy).
struct Scheduling {
    // Neither default is a real value, since nice runs from -20 to 19 and policies start at 0, so
    // a failed read cannot pass for a result.
    int nice = -100;
    int policy = -1;
};

Scheduling Of(unsigned tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    // Field 2 is the thread name in parentheses and may itself contain spaces or ')'. Cutting
    // after the last ')' and the space behind it keeps the later fields countable.
    std::istringstream fields(line.substr(line.rfind(')') + 2)); // from field 3
    Scheduling result;
    std::string field;
    for (int n = 3; fields >> field && n <= 41; ++n) {
        if (n == 19)
            result.nice = std::stoi(field);
        if (n == 41)
            result.policy = std::stoi(field);
    }
    return result;
}

// Runs body on a thread of its own (so the test's thread keeps its priority) and joins it.
void OnThread(const std::function<void()>& body)
{
    std::thread(body).join();
}

TEST(CThreadPriorityTest, BulkThreadRunsAsBatchFiveNiceStepsLowerUpToTheLowest)
{
    // The step is 5 and the end of the range is 19, so 17 gives 19 and not 22.
    const struct {
        int startNice;
        int expectedNice;
    } cases[] = {{0, 5}, {10, 15}, {17, 19}, {19, 19}};
    // A new thread inherits this nice value, so rows that start below it cannot be set up without
    // privileges.
    const int ownNice = Of(CThreadName::CurrentId()).nice;
    for (const auto& c : cases) {
        if (c.startNice < ownNice)
            continue; // a thread may not raise itself back
        Scheduling seen;
        bool ok = false;
        OnThread([&] {
            // On Linux a thread id here changes that one thread only. A failed ASSERT leaves just
            // the lambda, and ok then stays false for the check after it.
            ASSERT_EQ(setpriority(PRIO_PROCESS, CThreadName::CurrentId(), c.startNice), 0);
            ok = CThreadPriority::SetCurrentBulk();
            seen = Of(CThreadName::CurrentId());
            EXPECT_EQ(sched_getscheduler(0), SCHED_BATCH);
        });
        EXPECT_TRUE(ok) << c.startNice;
        EXPECT_EQ(seen.policy, SCHED_BATCH) << c.startNice;
        EXPECT_EQ(seen.nice, c.expectedNice) << c.startNice;
    }
}

TEST(CThreadPriorityTest, BulkTwiceLowersOnceAndLeavesTheOtherThreadsAlone)
{
    const Scheduling before = Of(CThreadName::CurrentId());
    Scheduling seen;
    OnThread([&] {
        CThreadPriority::SetCurrentBulk();
        CThreadPriority::SetCurrentBulk();
        seen = Of(CThreadName::CurrentId());
    });
    // The second call must add nothing: from nice 0 the result is 5, not 10.
    EXPECT_EQ(seen.nice, std::min(before.nice + CThreadPriority::kBulkNiceStep, 19));
    const Scheduling after = Of(CThreadName::CurrentId());
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.nice, before.nice);
}

} // namespace
