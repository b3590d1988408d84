/*
 * Runs CLogController against a scripted device. A run sends the log control command to device 0
 * and waits for the confirmation, a trace message whose id comes from the database; after a
 * time-out or a failed send it tries again, until it is confirmed or stopped. Only a confirmed run
 * posts IMC_LOG_CONTROL with the value. The test clock replaces real time, so time-outs pass by
 * Advance and retry pauses can be held or summed up.
 */
#include "CommandTestSupport.h"

#include "DbTestSupport.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "trace/command/CLogController.h"

#include <ImcTestSupport.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace cmdtest;
using ::testing::Each;
using ::testing::ElementsAre;

namespace {

// The value as the device's confirmation carries it.
std::string Value(int value)
{
    // Lowest byte first: 2 becomes 02 00 00 00. The unsigned cast keeps the shifts independent of
    // the sign.
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

class LogControllerTest : public ::testing::Test {
protected:
    void Start(int chip = 100)
    {
        m_chip = chip;
        m_db.LoadSample(chip);
        m_confirmationId = ProcessDatabase::Id("PLA_INTERNAL_CMD", "set_log_ctrl_ok");
        m_controller = std::make_unique<CLogController>(*m_road.channels, ProcessDatabase::Bank(), m_road.clock);
    }
    void TearDown() override { m_controller.reset(); }
    void RunToTheConfirmation(int chip);

    std::string Confirmation(int value) const { return Omnitrace(m_chip, m_confirmationId, Value(value)); }
    bool Confirm(int device, int value, int protocol = 1)
    {
        return m_road.link.Emit(device, protocol, Confirmation(value));
    }
    // Once the run has sent `sends` commands and waits for the confirmation.
    bool Waiting(int sends)
    {
        // Only a wait that begins after this call counts, so one left from an earlier attempt is
        // not mistaken for the current one. `sends` is the total on the link since the test began.
        const size_t waits = m_road.clock.Waits();
        return liveroad::Eventually([&] {
            return m_road.link.CommandCount() == sends && m_road.clock.Waits() > waits;
        });
    }
    bool Ended()
    {
        return liveroad::Eventually([&] { return !m_controller->IsRunning(); });
    }
    std::vector<int> Posted()
    {
        // A confirmation is posted through the hub, so what is still under way must arrive before
        // the list is read.
        EXPECT_TRUE(zirktest::DrainImcHub());
        std::vector<int> values;
        for (const auto& seen : m_posted.All())
            values.push_back(static_cast<CMsgLogControl*>(seen.message)->m_state);
        return values;
    }

    ProcessDatabase m_db;
    Road m_road;
    // Built from the link and dispatcher of m_road, so it must stay declared after it.
    ScriptedDevice m_device{m_road.link, m_road.dispatcher};
    zirktest::ImcProbe m_posted{{IMC_LOG_CONTROL}};
    int m_chip = 100;
    uint32_t m_confirmationId = 0;
    std::unique_ptr<CLogController> m_controller; // last: gone before the road
};

void LogControllerTest::RunToTheConfirmation(int chip)
{
    Start(chip);
    // Follows Start, which sets the chip and the id that Confirmation uses. The script matches the
    // start of the command, whatever the value, and answers with device 0, protocol 1 and the
    // payload.
    m_device.On("AT+MVPCFG=logCtrl,", {{0, 1, Confirmation(2)}});
    LogWatch log;
    m_controller->StartLogControl(3000, 2);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_controller->GetConfirmationId(), m_confirmationId);
    const auto sent = m_road.Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, 0);
    // The command goes out as text, although its confirmation comes back as a trace message.
    EXPECT_EQ(sent[0].protocol, CZIRKMessage::PROTOCOL_TEXT);
    EXPECT_EQ(sent[0].bytes, "AT+MVPCFG=logCtrl,2\r\n");
    EXPECT_TRUE(log.WaitFor("SendAndWaitLogControl Command OK."));
    EXPECT_EQ(m_controller->GetQueuedCount(), 0u) << "a run empties its queue when it ends";
    EXPECT_THAT(Posted(), ElementsAre(2));
}

TEST_F(LogControllerTest, ARunEndsWithTheConfirmation)
{
    RunToTheConfirmation(100);
}

TEST_F(LogControllerTest, ARunEndsWithTheConfirmationWithoutCores)
{
    RunToTheConfirmation(0);
}

TEST_F(LogControllerTest, MessagesThatAreNoConfirmationAndTheTimeOut)
{
    Start();
    const uint32_t ready = ProcessDatabase::Id("PLA_INTERNAL_CMD", "MV_READY");
    // Each of the three answers is wrong in one respect only: device, protocol or id.
    m_device.On("AT+MVPCFG=logCtrl,5", {{1, 1, Confirmation(5)},                     // device 1
                                        {0, 0, Confirmation(5)},                     // text
                                        {0, 1, Omnitrace(m_chip, ready, Value(5))}}); // another message
    m_controller->StartLogControl(3000, 5);
    ASSERT_TRUE(Waiting(1));
    // One millisecond short of the 3000, so the run must still be in its first attempt. The real
    // sleep after it gives the run's thread time to send too early, if it were going to.
    m_road.clock.Advance(2999);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_road.link.CommandCount(), 1);
    EXPECT_TRUE(m_controller->IsRunning());

    // Each attempt lasts the time-out; then the command goes again.
    m_road.clock.Advance(1);
    ASSERT_TRUE(Waiting(2));
    ASSERT_TRUE(Confirm(0, 5));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_road.link.CommandCount(), 2);
    EXPECT_THAT(Posted(), ElementsAre(5));
}

TEST_F(LogControllerTest, AConfirmationThatCameBeforeTheCommandCounts)
{
    Start();
    // The device does not take the first command; during the pause after it the confirmation comes.
    m_road.link.SetConnectionStatus(0, 0);
    // Held before the start, so that the run stops in the pause after its first failed send.
    m_road.clock.HoldSleeps(true);
    m_controller->StartLogControl(3000, 1);
    ASSERT_TRUE(liveroad::Eventually([&] { return m_road.clock.Sleeping() == 1; }));
    ASSERT_TRUE(Confirm(0, 1));
    // The confirmation must be in the queue before the run goes on, or the test would not show
    // that an early one counts.
    ASSERT_TRUE(liveroad::Eventually([&] { return m_controller->GetQueuedCount() == 1; }));

    // The device connects before the pause is released; the other way round the next send could
    // fail as well.
    m_road.link.SetConnectionStatus(0, 1);
    m_road.clock.HoldSleeps(false);
    ASSERT_TRUE(Ended());
    // The link counts the one command that went out, GetSendCount also the failed try. The clock
    // is never advanced, so only the queued confirmation can have ended the wait.
    EXPECT_EQ(m_road.link.CommandCount(), 1);
    EXPECT_EQ(m_controller->GetSendCount(), 2u);
    EXPECT_THAT(Posted(), ElementsAre(1));
}

TEST_F(LogControllerTest, FailedSendsArePausedBetween)
{
    Start();
    m_road.link.SetConnectionStatus(0, 0);
    LogWatch log;
    m_controller->StartLogControl(2000, 1);
    ASSERT_TRUE(liveroad::Eventually([&] { return m_controller->GetSendCount() >= 5; }));
    m_controller->StopLogControl();
    EXPECT_FALSE(m_controller->IsRunning());

    // Read after the stop, when the number can no longer grow.
    const unsigned sends = m_controller->GetSendCount();
    // n sends have at least n - 1 pauses between them, and at most n, depending on whether the
    // stop came before or after the last pause: 5 sends mean 4 or 5 pauses.
    EXPECT_GE(m_road.clock.Slept(), (sends - 1) * uint64_t{CLogController::kRetryPauseMs});
    EXPECT_LE(m_road.clock.Slept(), sends * uint64_t{CLogController::kRetryPauseMs});
    EXPECT_EQ(m_road.link.CommandCount(), 0);
    // Waits until the log has caught up; the exact count after it then shows that there is no line
    // too many.
    EXPECT_TRUE(log.WaitFor("Send LogController Command failed, UE_errCode:9", sends));
    EXPECT_EQ(log.Count("Send LogController Command failed, UE_errCode:9"), sends);
    EXPECT_TRUE(log.WaitFor("SendAndWaitLogControl Command unknown error."));
    EXPECT_THAT(Posted(), ElementsAre());
}

TEST_F(LogControllerTest, StopDuringAWaitAndATimeOutOfZero)
{
    Start();
    LogWatch log;
    m_controller->StartLogControl(3000, 2);
    ASSERT_TRUE(Waiting(1));
    m_controller->StopLogControl();
    EXPECT_FALSE(m_controller->IsRunning());
    // A stop during the wait is logged as a time-out, unlike the stop after failed sends in the
    // test before, which gives an unknown error.
    EXPECT_TRUE(log.WaitFor("SendAndWaitLogControl Command timeout."));

    // Every attempt ends at once: the command goes again and again until stopped.
    m_controller->StartLogControl(0, 3);
    ASSERT_TRUE(liveroad::Eventually([&] { return m_road.link.CommandCount() >= 10; }));
    m_controller->StopLogControl();
    const auto sent = m_road.CommandTexts();
    // The first command belongs to the run before, with value 2, so it is left out.
    EXPECT_THAT(std::vector<std::string>(sent.begin() + 1, sent.end()), Each(std::string("AT+MVPCFG=logCtrl,3\r\n")));
    EXPECT_THAT(Posted(), ElementsAre());
}

TEST_F(LogControllerTest, ASecondStartWhileARunIsGoing)
{
    Start();
    auto notifier = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(notifier);
    LogWatch log;
    m_controller->StartLogControl(3000, 4);
    ASSERT_TRUE(Waiting(1));
    // The refused value 9 must not reach the link or change the run in progress, which still ends
    // with 4.
    m_controller->StartLogControl(3000, 9);
    EXPECT_THAT(notifier->Take(), ElementsAre("Please wait while the thread is running."));
    EXPECT_TRUE(log.WaitFor("StartLogControl is running, thread will not be started again."));

    ASSERT_TRUE(Confirm(0, 4));
    ASSERT_TRUE(Ended());
    EXPECT_THAT(m_road.CommandTexts(), ElementsAre("AT+MVPCFG=logCtrl,4\r\n"));
    EXPECT_THAT(Posted(), ElementsAre(4));
}

TEST_F(LogControllerTest, TheConfirmationIsFoundUnderAnyCore)
{
    m_controller = std::make_unique<CLogController>(*m_road.channels, ProcessDatabase::Bank(), m_road.clock);
    // With device 0 away, the short runs below look the id up without putting a command on the
    // link.
    m_road.link.SetConnectionStatus(0, 0);
    auto lookUp = [&] {
        m_controller->StartLogControl(100, 0);
        m_controller->StopLogControl();
        return m_controller->GetConfirmationId();
    };
    // The order of the cases matters, since one controller goes through them all: the last expects
    // the 7 found by the case before it. The keys put the core first, and "-" stands there for a
    // chip without cores.
    struct Case {
        const char* what;
        int chip;
        std::map<std::string, uint32_t> messages;
        uint32_t id;
    } cases[] = {
        {"not in the database", 100, {{"PLAT,PLA_STRING,other", 3}}, CLogController::kUnknownId},
        {"empty core", 100, {{",PLA_INTERNAL_CMD,set_log_ctrl_ok", 4}}, 4},
        {"a core", 100, {{"PLAT_AP,PLA_INTERNAL_CMD,set_log_ctrl_ok", 5}}, 5},
        {"a core, chip type 200", 200, {{"PLAT_CP,PLA_INTERNAL_CMD,set_log_ctrl_ok", 6}}, 6},
        {"no cores", 0, {{"-,PLA_INTERNAL_CMD,set_log_ctrl_ok", 7}}, 7},
        {"missing again: the last id stays", 0, {{"-,PLA_STRING,other", 8}}, 7},
    };
    for (const Case& c : cases) {
        m_db.Load(c.chip, c.messages);
        EXPECT_EQ(lookUp(), c.id) << c.what;
    }
    // The sample databases replace the id kept from the table, with cores and without.
    for (int chip : {100, 0}) {
        m_db.LoadSample(chip);
        EXPECT_EQ(lookUp(), ProcessDatabase::Id("PLA_INTERNAL_CMD", "set_log_ctrl_ok")) << chip;
    }
}

} // namespace
