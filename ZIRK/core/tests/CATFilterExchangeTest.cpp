// The AT filter dialogs' exchange: what it sends for each request, on a scripted channel and
// against the simulator's AT port.
#include "AtLinkTestSupport.h"
#include "CATFilterExchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Answer = CATFilterExchange::Answer;
using Bytes = CUeFilterCommands::LevelBytes;

namespace {

// Runs one request and waits for its answer.
template <class Request>
Answer Ask(Request request)
{
    // The request only takes a callback, so the promise turns its answer into something the test
    // can wait for. It takes one value, so each request must answer exactly once.
    std::promise<Answer> promise;
    auto future = promise.get_future();
    request([&promise](const Answer& a) { promise.set_value(a); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

// The device's read of sixteen owners, owner k at level k mod 4 throughout.
int SixteenOwners(const std::string& command, std::vector<std::string>& replies)
{
    // Only the software read gets reply lines. Any other command succeeds with none, so the writes
    // that follow a Sync can run on the same script.
    if (command == CUeFilterCommands::SwReadCommand())
        for (int k = 0; k < 16; ++k)
            replies.push_back("swLogFilterLevel[" + std::to_string(k) + "]: " +
                              CUeFilterCommands::HexText(CUeFilterCommands::Filled(k % 4)));
    return 0;
}

// Each test gets a new scripted link and an exchange on it, so pending edits, known levels and
// recorded commands never carry over between tests. The link is declared first because the
// exchange is built on it.
class ExchangeTest : public ::testing::Test {
protected:
    zirktest::FakeAtLink m_link;
    CATFilterExchange m_exchange{m_link};
};

TEST_F(ExchangeTest, SoftwareWritesOneOwnerEachUntilASyncThenAllOwners)
{
    // After the reset nothing is pending and the device side counts as all zero levels, which is
    // why the empty bytes given to owner 5 below are no change.
    m_exchange.ResetSoftwareOwners();
    Answer a = Ask([&](auto done) { m_exchange.ApplySoftware(done); });
    EXPECT_TRUE(a.ok);
    EXPECT_THAT(a.messages, ElementsAre("Update data to UE completed!"));
    EXPECT_THAT(m_link.Commands(), IsEmpty()) << "no change sends nothing";

    // Level 1 in every two-bit place makes each hex digit 0101, so the command carries 64 times
    // '5'. Level 2 gives 'A' and level 3 gives 'F' in the same way.
    Bytes three = CUeFilterCommands::Filled(1);
    m_exchange.SetPending(3, three);
    m_exchange.SetPending(5, Bytes{}); // the same as the device has: no change
    Ask([&](auto done) { m_exchange.ApplySoftware(done); });
    // In this form the 3 after the 1 marks a single-owner write and the next number is the owner,
    // so owner 7 further down reads "1, 3, 7".
    EXPECT_THAT(m_link.Commands(), ElementsAre("AT+MVULGCFG = swLogFilterLevel, 1, 3, 3, " + std::string(64, '5')));
    EXPECT_EQ(m_exchange.Levels(3), three) << "written levels become the device's";

    // Before a Sync the device's other owners are not known: each changed owner alone.
    m_link.ClearCommands();
    // Owner 3 was just written at level 1, so level 2 is a change against that write and not
    // against the reset. Owner 5 has none and must not appear.
    m_exchange.SetPending(3, CUeFilterCommands::Filled(2));
    m_exchange.SetPending(7, CUeFilterCommands::Filled(3));
    Ask([&](auto done) { m_exchange.ApplySoftware(done); });
    EXPECT_THAT(m_link.Commands(), ElementsAre("AT+MVULGCFG = swLogFilterLevel, 1, 3, 3, " + std::string(64, 'A'),
                                               "AT+MVULGCFG = swLogFilterLevel, 1, 3, 7, " + std::string(64, 'F')));

    // The script puts owners 3 and 7 both at level 3 (3 % 4 and 7 % 4), so setting them to 0 after
    // the Sync is a real change for both.
    m_link.SetScript(SixteenOwners);
    EXPECT_TRUE(Ask([&](auto done) { m_exchange.SyncSoftware(done); }).ok);
    EXPECT_TRUE(m_exchange.SoftwareSynced());
    m_link.ClearCommands();
    m_exchange.SetPending(3, CUeFilterCommands::Filled(0));
    m_exchange.SetPending(7, CUeFilterCommands::Filled(0));
    Ask([&](auto done) { m_exchange.ApplySoftware(done); });
    // Two changed owners now give one command, because the Sync made the levels of all sixteen
    // known and the all-owners form can be filled.
    ASSERT_EQ(m_link.Commands().size(), 1u);
    const std::string all = m_link.Commands()[0];
    const std::string prefix = "AT+MVULGCFG = swLogFilterLevel, 1, 2, ";
    ASSERT_EQ(all.substr(0, prefix.size()), prefix);
    const std::string hex = all.substr(prefix.size());
    // Sixteen owners of 64 digits each make 1024 digits, with no separator between the owners.
    ASSERT_EQ(hex.size(), 16u * 64);
    for (int k = 0; k < 16; ++k) {
        // The owners that were not edited must go out with the levels the Sync read, or the write
        // would overwrite them. Owner k starts at digit 64 * k, so owner 7 is at 448.
        const int level = k == 3 || k == 7 ? 0 : k % 4;
        EXPECT_EQ(hex.substr(64 * k, 64), CUeFilterCommands::HexText(CUeFilterCommands::Filled(level))) << k;
    }
}

TEST_F(ExchangeTest, FailuresKeepWhatIsShownAndSay)
{
    // A script result other than 0 stands for a command the device refused.
    m_link.SetScript([](const std::string&, std::vector<std::string>&) { return 1; });
    m_exchange.SetPending(2, CUeFilterCommands::Filled(3));
    Answer a = Ask([&](auto done) { m_exchange.ApplySoftware(done); });
    EXPECT_FALSE(a.ok);
    EXPECT_THAT(a.messages, ElementsAre("Send AT Command to get swLogFilterLevel failed, please check it!"));
    EXPECT_EQ(m_exchange.Levels(2), CUeFilterCommands::Filled(3)) << "the edit is kept";

    // The online mask is sent first, as 0x1. Its failure ends the request, so the mask 2 never
    // reaches the link and only the online text is reported.
    a = Ask([&](auto done) { m_exchange.ApplyMasks(1, 2, done); });
    EXPECT_THAT(a.messages, ElementsAre("Send AT Command set onlineLogHwFilter failed, please check it!"));
    EXPECT_EQ(m_link.Commands().back(), "AT+MVULGCFG = onlineLogHwFilter, 1, 0x1") << "the offline write is not tried";

    // A reply that does not read: the Part's text, no level changed.
    m_link.SetScript([](const std::string& command, std::vector<std::string>& replies) {
        // One script serves both reads: a level text of three digits where an owner has 64, and a
        // log level that is no number. The result is 0, so the failure can only come from reading
        // the reply.
        replies.push_back(command.find("swLog") != std::string::npos ? "swLogFilterLevel[0]: 123" : "\"logLevel\": none");
        return 0;
    });
    a = Ask([&](auto done) { m_exchange.SyncSoftware(done); });
    EXPECT_THAT(a.messages, ElementsAre("Send AT Command to get swLogFilterLevel failed, please check it!"));
    // The flag must stay false here, since the all-owners write relies on levels that a Sync has
    // really read.
    EXPECT_FALSE(m_exchange.SoftwareSynced());
    a = Ask([&](auto done) { m_exchange.ReadLevels(done); });
    EXPECT_FALSE(a.ok);
    EXPECT_THAT(a.messages, ElementsAre("Send AT Command to get log level failed, please check it!"));

    // The online read failing leaves the offline mask unread.
    m_link.SetScript([](const std::string&, std::vector<std::string>& replies) {
        replies.push_back("no value here");
        return 0;
    });
    // Both mask reads would get this same unreadable reply, so the single message shows that the
    // request stopped after the first one.
    a = Ask([&](auto done) { m_exchange.SyncMasks(done); });
    EXPECT_THAT(a.messages, ElementsAre("Send AT Command to get onlineLogHwFilter failed, please check it!"));
    EXPECT_FALSE(a.online || a.offline);
}

// Each of the six requests must check the channel before anything else. ApplySoftware has no
// pending edit here and would report completion on an open channel, so its unavailable answer
// proves that order.
TEST_F(ExchangeTest, ClosedChannelSendsNothingAndSaysSo)
{
    m_link.SetAlive(false);
    // The lambdas have different types, and std::function lets them share one list and one loop.
    const std::vector<std::function<void(CATFilterExchange::Done)>> requests = {
        [&](auto d) { m_exchange.ReadLevels(d); },       [&](auto d) { m_exchange.ApplyLevel("INFO", "", false, d); },
        [&](auto d) { m_exchange.ApplyMasks(0, 0, d); }, [&](auto d) { m_exchange.SyncMasks(d); },
        [&](auto d) { m_exchange.ApplySoftware(d); },    [&](auto d) { m_exchange.SyncSoftware(d); },
    };
    for (const auto& request : requests) {
        const Answer a = Ask(request);
        EXPECT_TRUE(a.unavailable);
        EXPECT_THAT(a.messages, ElementsAre(CATFilterExchange::kUnavailable));
    }
    EXPECT_THAT(m_link.Commands(), IsEmpty());
}

TEST_F(ExchangeTest, LogLevelApplyChecksTheTextsThenSets)
{
    // Level and owner texts match in any case, as "info" and "hardware" show. A message does not
    // always mean failure: the hardware row sends its command, succeeds and still tells the user
    // about the reset.
    const struct {
        const char* level;
        const char* owner;
        bool useOwner;
        const char* command; // null: nothing sent
        const char* message;
    } cases[] = {
        {"INF", "", false, nullptr, "Invalid LogLevel string 'INF', please select again!"},
        {"info", "nobody", false, "AT+MVPCFG=\"logLevel\",1", nullptr}, // the owner text is not looked at
        {"error", "nobody", true, nullptr, "Invalid LogOwnerId string 'nobody', please select again!"},
        {"DEBUG", "hardware", true, "AT+MVPCFG=\"logOwnerId\",0,\"logOwnerLevel\",0",
         "Hardware setting require a reset device to take effect!"},
        {"WARNING", "PS2", true, "AT+MVPCFG=\"logOwnerId\",6,\"logOwnerLevel\",4", nullptr},
    };
    for (const auto& c : cases) {
        // The link keeps its commands across the rows, so they are cleared to compare each row
        // with its own command alone.
        m_link.ClearCommands();
        const Answer a = Ask([&](auto done) { m_exchange.ApplyLevel(c.level, c.owner, c.useOwner, done); });
        EXPECT_EQ(a.ok, c.command != nullptr) << c.level;
        EXPECT_EQ(m_link.Commands(), c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{})
            << c.level;
        EXPECT_EQ(a.messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.level;
    }
    // The state adds up over the accepted rows: INFO from the second, hardware from the fourth,
    // PS2 from the last. The refused rows leave no trace, and hardware is shown as Enable instead
    // of a level name.
    const std::string state = m_exchange.LevelStateText(true);
    EXPECT_NE(state.find("Loglevel:INFO\r\nHARDWARE:Enable\r\n"), std::string::npos) << state;
    EXPECT_NE(state.find("PS2:WARNING"), std::string::npos) << state;
}

// Against the simulator: what is applied is what a Sync reads back.
TEST(ExchangeAgainstDevsim, ApplyThenSyncRoundTrips)
{
    // The road is declared before the exchange that uses its link, so it is destroyed after it.
    zirktest::DevsimAtRoad road;
    std::string error;
    ASSERT_TRUE(road.Start({}, error)) << error;
    CATFilterExchange exchange(road.Link());

    ASSERT_TRUE(Ask([&](auto d) { exchange.ApplyLevel("VALUE", "", false, d); }).ok);
    ASSERT_TRUE(Ask([&](auto d) { exchange.ApplyLevel("ERROR", "PS1", true, d); }).ok);
    {
        // A second exchange knows nothing of what the first one applied, so its text can only come
        // from the simulator's replies.
        CATFilterExchange fresh(road.Link());
        ASSERT_TRUE(Ask([&](auto d) { fresh.ReadLevels(d); }).ok);
        const std::string state = fresh.LevelStateText(true);
        EXPECT_NE(state.find("Loglevel:VALUE\r\n"), std::string::npos) << state;
        EXPECT_NE(state.find("PS1:ERROR\r\n"), std::string::npos) << state;
    }

    // The two masks differ, bits 0 and 9 against the low 17 bits, so a mix-up of online and
    // offline would show.
    ASSERT_TRUE(Ask([&](auto d) { exchange.ApplyMasks(0x201, 0x1FFFF, d); }).ok);
    const Answer masks = Ask([&](auto d) { exchange.SyncMasks(d); });
    ASSERT_TRUE(masks.ok) << ::testing::PrintToString(masks.messages);
    EXPECT_EQ(masks.online, 0x201u);
    EXPECT_EQ(masks.offline, 0x1FFFFu);

    // Owner 3 alone before a Sync, then two owners in the all-owners form after one.
    exchange.ResetSoftwareOwners();
    Bytes three{};
    // One module at level 3 and the rest at 0 checks that a single place survives the round trip,
    // which a uniform fill could not show.
    CUeFilterCommands::SetModuleLevel(three, 5, 3);
    exchange.SetPending(3, three);
    ASSERT_TRUE(Ask([&](auto d) { exchange.ApplySoftware(d); }).ok);
    ASSERT_TRUE(Ask([&](auto d) { exchange.SyncSoftware(d); }).ok);
    auto device = exchange.DeviceLevels();
    ASSERT_EQ(device.size(), 16u);
    EXPECT_EQ(device[3], three);
    exchange.SetPending(3, CUeFilterCommands::Filled(1));
    exchange.SetPending(12, CUeFilterCommands::Filled(2));
    ASSERT_TRUE(Ask([&](auto d) { exchange.ApplySoftware(d); }).ok);
    ASSERT_TRUE(Ask([&](auto d) { exchange.SyncSoftware(d); }).ok);
    // The earlier copy does not follow the exchange, so the levels are fetched again after the
    // second Sync.
    device = exchange.DeviceLevels();
    EXPECT_EQ(device[3], CUeFilterCommands::Filled(1));
    EXPECT_EQ(device[12], CUeFilterCommands::Filled(2));
    // Owner 0 was never edited but went out in the all-owners write, so it must come back
    // unchanged.
    EXPECT_EQ(device[0], Bytes{});

    road.CloseSlot();
    EXPECT_TRUE(Ask([&](auto d) { exchange.SyncMasks(d); }).unavailable);
}

} // namespace
