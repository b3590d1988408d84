#include "ui/CUiStallProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs the user-interface thread's loop for a while.
void RunEvents(std::chrono::milliseconds span)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The machine is shared with other builds: a stall of ours may come out later, never shorter.
constexpr double kBlockMs = 200;
constexpr double kSlackMs = 250;

} // namespace

TEST(CUiStallProbeTest, AHandlerThatBlocksTheThreadIsReadBackAsTheWorstLateness)
{
    CUiStallProbe probe;
    probe.Start();
    RunEvents(30ms);
    QTimer::singleShot(0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(int(kBlockMs))); });
    RunEvents(50ms);
    probe.Stop();
    EXPECT_GE(probe.WorstLatenessMs(), kBlockMs - 10);
    EXPECT_LT(probe.WorstLatenessMs(), kBlockMs + kSlackMs);

    // Stopped, a stall is not the probe's; Reset forgets the run.
    const double worst = probe.WorstLatenessMs();
    std::this_thread::sleep_for(100ms);
    RunEvents(10ms);
    EXPECT_EQ(probe.WorstLatenessMs(), worst);
    probe.Reset();
    EXPECT_EQ(probe.WorstLatenessMs(), 0.0);
}

TEST(CUiStallProbeTest, AStallStillGoingOnCountsWhenReadAndWhenStopped)
{
    CUiStallProbe probe;
    probe.Start();
    RunEvents(20ms);
    probe.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(kBlockMs)));
    EXPECT_GE(probe.WorstLatenessMs(), kBlockMs - 10) << "read before the late tick came";
    EXPECT_LT(probe.WorstLatenessMs(), kBlockMs + kSlackMs);

    probe.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(kBlockMs)));
    probe.Stop();
    EXPECT_FALSE(probe.IsRunning());
    EXPECT_GE(probe.WorstLatenessMs(), kBlockMs - 10);
    EXPECT_LT(probe.WorstLatenessMs(), kBlockMs + kSlackMs);
}
