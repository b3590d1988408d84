// The load monitor: its pause rule as a table, and its thread on a clock that never moves.
#include "CProcessModulator.h"
#include "IProcessSampler.h"

#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"

#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Step = CProcessModulator::Step;

// Runs the rule over cycles of one load, from a pause; the pauses sent (a cycle that sends
// nothing adds -1).
std::vector<int> Cycles(uint32_t pause, uint32_t cpu, uint32_t mem, int count)
{
    std::vector<int> sent;
    for (int i = 0; i < count; ++i) {
        // The rule keeps no state of its own, so the pause it returns is fed into the next cycle,
        // as the monitor would do.
        const Step step = CProcessModulator::NextPause(pause, cpu, mem);
        // -1 marks a silent cycle because 0 is a real pause that can be sent.
        sent.push_back(step.send ? static_cast<int>(step.pause) : -1);
        pause = step.pause;
    }
    return sent;
}

// A process whose load the test sets; the first sample gives none, as the real one does.
class FakeSampler : public IProcessSampler {
public:
    // Atomic, because the monitor samples on its own thread. 90 % with 100 MiB is a load that
    // doubles the pause in each cycle until the cap.
    std::atomic<uint32_t> cpu{90};
    std::atomic<uint32_t> mem{100};
    std::atomic<int> samples{0};

    bool CpuUsage(uint32_t& percent) override
    {
        // The counter is read before it is raised, so the first call alone fails, and it leaves
        // the percentage unset.
        if (samples++ == 0)
            return false;
        percent = cpu;
        return true;
    }
    bool WorkingSetMiB(uint32_t& mebibytes) override
    {
        mebibytes = mem;
        return true;
    }
};

} // namespace

TEST(CProcessModulatorTest, PauseRule)
{
    // Doubling from 0 starts at 1000 and ends at 8000; from 5000 it would give 10000 and is cut to
    // 8000. Halving is integer division, so 125 becomes 62 and 1 becomes 0, and in the 40 % case
    // the cycle after 0 sends 1000 again. A pause that stays the same is not sent.
    const struct {
        const char* name;
        uint32_t pause, cpu, mem;
        int cycles;
        std::vector<int> sent;
    } cases[] = {
        {"steady 90 % doubles up to the cap, then nothing", 0, 90, 100, 6, {1000, 2000, 4000, 8000, -1, -1}},
        {"40 % halves down to 0, then starts at 1000",
         1000, 40, 100, 11, {500, 250, 125, 62, 31, 15, 7, 3, 1, 0, 1000}},
        {"10 % with 300 MiB halves (the memory band wins)", 800, 10, 300, 2, {400, 200}},
        {"10 % with 100 MiB drops to 0 once", 1000, 10, 100, 3, {0, -1, -1}},
        {"60 % with 600 MiB keeps the pause", 250, 60, 600, 2, {-1, -1}},
        {"900 MiB doubles whatever the processor does", 500, 5, 900, 2, {1000, 2000}},
        {"a pause off the doubling steps still stops at the cap", 5000, 95, 100, 2, {8000, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cycles(c.pause, c.cpu, c.mem, c.cycles), c.sent) << c.name;
}

TEST(CProcessModulatorTest, SendsOnItsOwnThreadAndAStopEndsThePauseAtOnce)
{
    zirktest::ImcProbe probe({IMC_OMNITRACE_SIG_INTERVEL_TIME});
    zirktest::ManualClock clock;
    FakeSampler sampler;
    TraceLogCapture capture;
    {
        // The inner block ends the monitor before the messages and the log are examined, while the
        // sampler and the clock it refers to are still alive.
        CProcessModulator monitor(sampler, clock);
        monitor.Create();
        ASSERT_TRUE(probe.WaitFor(3)) << "1000, 2000, 4000 on consecutive cycles";
        clock.HoldSleeps(true);
        // Only with the thread held inside a sleep is the count below final; taken earlier,
        // another message could slip in between it and the stop.
        ASSERT_TRUE(zirktest::Eventually([&] { return clock.Sleeping() == 1; }));
        const size_t before = probe.Count();

        // Measured on the real clock, since the manual one does not move. The held sleep would not
        // end by itself, so a quick return shows that Stop() interrupts it.
        const auto start = std::chrono::steady_clock::now();
        monitor.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(monitor.IsRunning());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(probe.Count(), before) << "nothing after the stop";
        // The total slept is a whole number of periods.
        EXPECT_EQ(clock.Slept() % CProcessModulator::kPeriodMs, 0u);
    }
    const auto seen = probe.All();
    // There may be more than three: the cycles ran on until the sleeps were held, so 8000 can have
    // been sent too.
    ASSERT_GE(seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<const CMsgOmnitraceSigIntervelTime*>(seen[i].message)->m_intervalMs, 1000 << i);
        // Linux keeps 15 characters of a thread name, which cuts the last letter off the 16 of
        // ProcessModulator.
        EXPECT_EQ(seen[i].threadName, "ProcessModulato") << "sent, so the listener runs on the monitor's thread";
    }
    const std::string log = capture.Text();
    EXPECT_NE(log.find("CProcessModulator::Process"), std::string::npos);
    EXPECT_NE(log.find("cpu usage:90, mem usage:100"), std::string::npos) << log;
}
