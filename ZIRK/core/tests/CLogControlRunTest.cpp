/*
 * Checks that a log control run starts and stops its controller at the right moments and tells its
 * window what happened. A run sits between the two recorders: it calls the switch to start or
 * stop, and posts ticks, the time-out and confirmations to the view. Time comes from a manual
 * clock, so a tick happens when a test advances it, while confirmations travel through the message
 * hub. Posts may arrive from another thread, so tests wait for the recorded calls before comparing
 * them.
 */
#include "CLogControlRun.h"
#include "ILogControlSwitch.h"
#include "ILogControlView.h"

#include "core/CMessageRef.h"
#include "core/ImcMessages.h"

#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Calls as text, in order, from any thread.
class CallLog {
public:
    void Add(std::string call)
    {
        std::lock_guard lock(m_mutex);
        // The string came in by value, so it is moved into the list rather than copied again.
        m_calls.push_back(std::move(call));
    }
    // Returns a copy taken under the lock, so a test can compare it while other threads still add
    // calls.
    std::vector<std::string> All()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_calls.size();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class SwitchRecorder : public ILogControlSwitch, public CallLog {
public:
    void StartLogControl(int intervalMs, int value) override
    {
        Add("start " + std::to_string(intervalMs) + " " + std::to_string(value));
    }
    void StopLogControl() override { Add("stop"); }
};

class ViewRecorder final : public ILogControlView, public CallLog {
public:
    void PostElapsed(int seconds) override { Add("elapsed " + std::to_string(seconds)); }
    void PostTimedOut() override { Add("timed out"); }
    void PostConfirmed(int value) override { Add("confirmed " + std::to_string(value)); }
};

void PostConfirmation(int value)
{
    auto message = CMessageRef<CMsgLogControl>::Adopt(new CMsgLogControl);
    message->m_state = value;
    message->Post();
}

// The run is declared last and so destroyed first, while the controller, view and clock it works
// with still exist.
struct LogControlRunTest : ::testing::Test {
    SwitchRecorder controller;
    ViewRecorder view;
    zirktest::ManualClock clock;
    CLogControlRun run{controller, clock};

    // Moves the clock one second and waits for the window's post of it.
    void Tick()
    {
        // Counted before the clock moves, since the post may arrive while Advance is still
        // running. Any post ends the wait, so the tick that brings the time-out works here too.
        const size_t before = view.Count();
        clock.Advance(CLogControlRun::kTickMs);
        ASSERT_TRUE(zirktest::Eventually([&] { return view.Count() > before; }));
    }
};

TEST_F(LogControlRunTest, ATimeOutOfThreeSecondsStopsTheControllerOnTheThirdTick)
{
    run.Open(view);
    ASSERT_TRUE(run.Start(50, 3, CLogControlRun::kOnValue));
    EXPECT_TRUE(run.IsRunning());
    Tick();
    Tick();
    EXPECT_EQ(controller.All(), (std::vector<std::string>{"start 50 2"}));
    Tick();
    // With a time-out of 3, ticks one and two post their seconds, and the third posts the time-out
    // in place of "elapsed 3".
    EXPECT_EQ(view.All(), (std::vector<std::string>{"elapsed 1", "elapsed 2", "timed out"}));
    EXPECT_EQ(controller.All(), (std::vector<std::string>{"start 50 2", "stop"}));
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(run.Elapsed(), 0) << "the field is reset";
    clock.Advance(5 * CLogControlRun::kTickMs);
    run.Close();
    EXPECT_EQ(view.Count(), 3u) << "no tick after the time-out";
}

TEST_F(LogControlRunTest, AnIntervalOrTimeOutNotAboveZeroStartsNothing)
{
    run.Open(view);
    // The first number is the interval and the second the time-out; zero and a negative value are
    // tried for each while the other stays valid.
    for (auto [interval, timeout] : {std::pair{0, 5}, {50, 0}, {-1, 5}, {50, -3}}) {
        EXPECT_FALSE(run.Start(interval, timeout, CLogControlRun::kOffValue)) << interval << " " << timeout;
        EXPECT_FALSE(run.IsRunning());
    }
    clock.Advance(3 * CLogControlRun::kTickMs);
    EXPECT_TRUE(controller.All().empty());
    EXPECT_EQ(view.Count(), 0u);
}

TEST_F(LogControlRunTest, StopAndClosingWhileRunningStopTheController)
{
    run.Open(view);
    ASSERT_TRUE(run.Start(100, 10, CLogControlRun::kOffValue));
    Tick();
    run.Stop();
    EXPECT_EQ(run.Elapsed(), 0);
    EXPECT_EQ(controller.All(), (std::vector<std::string>{"start 100 0", "stop"}));

    ASSERT_TRUE(run.Start(100, 10, CLogControlRun::kOnValue));
    Tick();
    // Close has to stop the controller itself here, as Stop was not called for this second run.
    run.Close();
    EXPECT_EQ(controller.All(), (std::vector<std::string>{"start 100 0", "stop", "start 100 2", "stop"}));
    EXPECT_FALSE(run.IsRunning());
}

TEST_F(LogControlRunTest, TheConfirmationReachesTheWindowOnlyWhileItIsOpen)
{
    zirktest::ImcProbe after({IMC_LOG_CONTROL});
    run.Open(view);
    // The clock is not advanced in this test, so the confirmation is the one post the view can
    // get.
    ASSERT_TRUE(run.Start(50, 100, CLogControlRun::kOnValue));
    PostConfirmation(2);
    ASSERT_TRUE(zirktest::Eventually([&] { return view.Count() == 1; }));
    EXPECT_EQ(view.All(), (std::vector<std::string>{"confirmed 2"}));
    run.Confirmed();
    EXPECT_EQ(controller.All(), (std::vector<std::string>{"start 50 2", "stop"}));

    run.Close();
    // A late confirmation: the hub delivers it (the probe sees it) but not to the closed run.
    PostConfirmation(2);
    // The probe counts both confirmations, the one before Close and the late one, hence 2.
    ASSERT_TRUE(after.WaitFor(2, std::chrono::seconds(20)));
    EXPECT_EQ(view.Count(), 1u);
}

TEST(LogControlRunLifetime, AConfirmationAfterTheRunIsGoneReachesNobody)
{
    // The run and its window go as the dialog does; a 6063 then must touch neither (ASan tree).
    zirktest::ImcProbe after({IMC_LOG_CONTROL});
    zirktest::ManualClock clock;
    SwitchRecorder controller;
    {
        auto view = std::make_unique<ViewRecorder>();
        auto run = std::make_unique<CLogControlRun>(controller, clock);
        run->Open(*view);
        ASSERT_TRUE(run->Start(50, 100, CLogControlRun::kOnValue));
        // The run goes before the view it posts to. Neither Stop nor Close was called, so the
        // "stop" expected below comes from its destruction.
        run.reset();
        view.reset();
    }
    PostConfirmation(2);
    EXPECT_TRUE(after.WaitFor(1, std::chrono::seconds(20)));
    EXPECT_EQ(controller.All(), (std::vector<std::string>{"start 50 2", "stop"}));
}

} // namespace
