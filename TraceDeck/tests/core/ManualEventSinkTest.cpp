// The queueing sink the core tests drain: what a worker posts runs once when drained, and
// not at all once the sink is gone.
#include "ManualEventSink.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Counter : IMessageProc {
    int runs = 0;
    LRESULT OnMessage(unsigned, WPARAM, LPARAM, bool&) override
    {
        ++runs;
        return 0;
    }
};

} // namespace

TEST(ManualEventSinkTest, APostJustBeforeTheSinkGoesRunsOnceOrNotAtAll)
{
    Counter handler;
    zirktest::ManualEventSinks sinks;
    {
        auto sink = sinks.Factory()(handler);
        std::thread worker([&] { sink->Post(WM_USER + 446, uint64_t{1} << 40, 1); });
        worker.join();
        EXPECT_EQ(sinks.DrainAll(), 1u);
        EXPECT_EQ(sinks.DrainAll(), 0u);
        EXPECT_EQ(handler.runs, 1);
        sink->Post(WM_USER + 446, 0, 0);
    }
    EXPECT_EQ(sinks.SinkCount(), 0u);
    EXPECT_EQ(sinks.DrainAll(), 0u) << "a destroyed sink's queue is dropped";
    EXPECT_EQ(handler.runs, 1);
}
