/*
 * Requests a scheduler slice and reads back what the kernel then reports for the thread.
 */
#include "platform/CLatencySlice.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

using std::chrono::microseconds;

// Each case on a thread of its own, so the test's thread keeps its scheduling.
template <typename F>
void OnThread(F body)
{
    std::thread(body).join();
}

TEST(CLatencySliceTest, ShortensTheSliceAndKeepsTheNiceValue)
{
    OnThread([] {
        if (CLatencySlice::Current() == microseconds{0})
            GTEST_SKIP() << "the kernel states no slice for the normal policy";
        // On Linux a thread id here changes that one thread. The value is 5 and not the usual 0,
        // so a request that reset it would show.
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5), 0);
        ASSERT_TRUE(CLatencySlice::Request(microseconds{200}));
        EXPECT_EQ(CLatencySlice::Current(), microseconds{200});
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), 5);
        EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    });
}

TEST(CLatencySliceTest, LeavesAnotherPolicyAlone)
{
    OnThread([] {
        sched_param param{};
        // SCHED_IDLE needs no privilege to enter, and the refused request must not pull the thread
        // back out of it.
        ASSERT_EQ(sched_setscheduler(0, SCHED_IDLE, &param), 0);
        EXPECT_FALSE(CLatencySlice::Request());
        EXPECT_EQ(sched_getscheduler(0), SCHED_IDLE);
    });
}

} // namespace
