/*
 * Checks how the worker turns arriving messages into rows: which ones it takes, what colour and
 * texts they get, and what it passes on to the attached sinks. Most tests call HandleMessage
 * directly and find the row on return. The queue tests push messages while nothing empties the
 * queue and count what waits. One test starts the worker's thread and sends its messages through
 * the dispatcher instead.
 */
#include "CallflowTestSupport.h"
#include "TraceTestSupport.h"

#include <gtest/gtest.h>

using namespace cftest;

class LiveSelectionTest : public ::testing::Test {
protected:
    LiveSelectionTest() { m_worker.SetCurrentDevice(0); }

    SelectionDb m_db;
    Services m_services;
    CCallflowCache m_cache;
    CCallflowDeskWorker m_worker{m_services.Get(), m_cache};
};

TEST_F(LiveSelectionTest, SelectsSignallingMessagesAndColoursThem)
{
    NasAsRecorder nasAs;
    // The worker gets a plain pointer; the recorder lives until the end of the test body, and no
    // message is handled after that.
    m_worker.SetNasAsSink(&nasAs);
    // A marker that no expected colour in the table equals.
    const uint32_t none = 1; // no row
    const struct {
        const char* name;
        std::shared_ptr<CZIRKMessage> message;
        // Laid out as 0x00BBGGRR, so 0x000000FF is red and not blue.
        uint32_t color;
        bool nasAs;
    } cases[] = {
        {"device 3", Live(kSig, 1, 3), none, false},
        {"protocol 0", tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, "+CSQ: 21,99"), none, false},
        {"level 1", Live(kInfo), none, false},
        {"level 2", Live(kValue), none, false},
        {"level 3", Live(kSig), 0x00E6E6E6, false},
        {"level 4", Live(kWarning), 0x006EF0F0, false},
        {"level 5", Live(kError), 0x000000FF, false},
        {"empty text", Live(kEmpty), none, false},
        {"EPS plain dump", Live(kEpsPlain), 0x00FFFF66, true},
        {"EPS security dump", Live(kEpsSecurity), 0x00FFFF66, true},
        {"IP packet dump", Live(kIpPkg), 0x00FA8C46, true},
        {"other ASN.1 dump", Live(kRrc), 0x00FFCC66, true},
    };
    for (const auto& c : cases) {
        // Cache and recorder start empty for each case, so the counts below belong to one message.
        m_cache.Clear();
        nasAs.ClearRows();
        m_worker.HandleMessage(c.message);
        if (c.color == none) {
            EXPECT_EQ(m_cache.Size(), 0u) << c.name;
            continue;
        }
        ASSERT_EQ(m_cache.Size(), 1u) << c.name;
        EXPECT_EQ(m_cache.Row(0)->Color(), c.color) << c.name;
        // Only the dumps go to this sink; ordinary signalling rows of levels 3 to 5 do not.
        EXPECT_EQ(nasAs.Rows().size(), c.nasAs ? 1u : 0u) << c.name;
    }
}

TEST_F(LiveSelectionTest, ARowCarriesTheMessagesTexts)
{
    // The number needs more than 32 bits, and the last argument ends up in the text as "attach 5".
    auto message = Live(kSig, 123456789012ull, 0, 5);
    SYSTEMTIME t{};
    // Single digits throughout, so missing zero padding would show: 8 ms must read .008.
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 4;
    t.wHour = 5;
    t.wMinute = 6;
    t.wSecond = 7;
    t.wMilliseconds = 8;
    message->SetPCTime(t);
    m_worker.HandleMessage(message);
    ASSERT_EQ(m_cache.Size(), 1u);
    const auto row = m_cache.Row(0);
    EXPECT_EQ(row->Index(), "123456789012");
    EXPECT_EQ(row->Message(), "attach 5");
    EXPECT_EQ(row->PcTime(), "2026-03-04 05:06:07.008");
    EXPECT_EQ(row->MsgId(), static_cast<int>(kSig));
    EXPECT_FALSE(row->UeTime().empty());
}

TEST(CallflowColoursTest, ChoosesTheColourOfADumpByItsModuleName)
{
    // The names are looked for inside the module text and with their case. An EPS name wins over
    // the IP one when both are present, and whatever matches neither gets the general dump colour.
    const struct {
        const char* module;
        uint32_t color;
    } cases[] = {
        {"EPS_PLAIN_DUMP", 0x00FFFF66},
        {"EPS_SECURITY_DUMP", 0x00FFFF66},
        {"IP_PKG_DUMP", 0x00FA8C46},
        {"IP_PKG_DUMP+EPS_PLAIN_DUMP", 0x00FFFF66},
        {"eps_plain_dump", 0x00FFCC66},
        {"LTE_RRC_UL_DCCH_DUMP", 0x00FFCC66},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCallflowDeskWorker::GetMessageColor(c.module), c.color) << c.module;
    // The position is the level: 0 to 2 are white, 3 to 5 have colours of their own, 6 and 7 are
    // green.
    const uint32_t levels[] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00E6E6E6, 0x006EF0F0, 0x000000FF, 0x0000FF00, 0x0000FF00};
    for (unsigned level = 0; level < std::size(levels); ++level)
        EXPECT_EQ(CCallflowDeskWorker::LevelColor(level), levels[level]) << "level " << level;
}

TEST_F(LiveSelectionTest, AMessageThatFailsBecomesARedRow)
{
    NasAsRecorder nasAs;
    nasAs.m_throw = true;
    m_worker.SetNasAsSink(&nasAs);
    m_worker.HandleMessage(Live(kEpsPlain, 42));
    ASSERT_EQ(m_cache.Size(), 2u) << "the row went in before the dialog failed";
    const auto failure = m_cache.Row(1);
    EXPECT_EQ(failure->Message(), "Failed to handle message. Index:42");
    EXPECT_EQ(failure->Index(), "42");
    EXPECT_EQ(failure->Color(), 0x000000FFu);
    // The failure row stands for no database message, hence -1 and no PC time; its index still
    // leads back to message 42.
    EXPECT_EQ(failure->MsgId(), -1);
    EXPECT_EQ(failure->PcTime(), "");
}

TEST_F(LiveSelectionTest, FeedsTheFavouritesDialogOnlyOnlineWithFavourites)
{
    m_services.Favorites().AddNewSignal(kSig);
    ASSERT_TRUE(m_services.Favorites().Find(kSig));
    auto favorites = std::make_shared<FavoriteRecorder>();
    m_worker.SetFavoriteSink(favorites);
    m_worker.HandleMessage(Live(kSig, 5));
    m_worker.HandleMessage(Live(kWarning, 6));
    m_worker.SetOffline(true);
    m_worker.HandleMessage(Live(kSig, 7));
    // Message 6 is no favourite and 7 came after the switch to offline, so only 5 was passed on.
    EXPECT_EQ(favorites->Rows(), std::vector<std::string>{std::to_string(kSig) + " 5"});
    m_worker.ClearMessages();
    EXPECT_TRUE(favorites->Rows().empty()) << "clearing the viewer clears the dialogs";
    EXPECT_EQ(m_cache.Size(), 0u);
}

TEST_F(LiveSelectionTest, TheLiveQueueHoldsAtMost3001)
{
    // Fills the queue with numbers 0 to 2999. A push is refused only when more than kMaxWaiting
    // are already there, which is why one more still fits.
    for (size_t i = 0; i < CCallflowDeskWorker::kMaxWaiting; ++i)
        m_worker.PushLiveMessage(Live(kSig, i));
    m_worker.PushLiveMessage(Live(kSig, 3000));
    EXPECT_EQ(m_worker.GetQueuedCount(), 3001u) << "3000 waiting take one more";
    m_worker.PushLiveMessage(Live(kSig, 3001));
    EXPECT_EQ(m_worker.GetQueuedCount(), 3001u) << "3001 waiting take none";
    EXPECT_EQ(m_worker.GetDroppedCount(), 1u);
}

TEST_F(LiveSelectionTest, APausedDisplayDropsArrivalsAndKeepsItsRows)
{
    m_worker.HandleMessage(Live(kSig, 1));
    // Still waiting when the pause comes, so it is lost and never becomes a row.
    m_worker.PushLiveMessage(Live(kSig, 2));
    m_worker.Pause();
    EXPECT_EQ(m_worker.GetQueuedCount(), 0u) << "a pause empties the queue";
    m_worker.PushLiveMessage(Live(kSig, 3));
    EXPECT_EQ(m_worker.GetQueuedCount(), 0u);
    EXPECT_EQ(m_worker.GetDroppedCount(), 0u) << "only a full queue counts";
    EXPECT_EQ(Indexes(m_cache), std::vector<std::string>{"1"});
    m_worker.Resume();
    m_worker.PushLiveMessage(Live(kSig, 4));
    EXPECT_EQ(m_worker.GetQueuedCount(), 1u);
}

TEST_F(LiveSelectionTest, TheFrameThreadTurnsDispatchedMessagesIntoRows)
{
    m_worker.RestartWorker();
    // Numbered 0 to 3 on the way; kInfo is number 1 and gives no row, which leaves 0, 2 and 3.
    for (uint32_t id : {kSig, kInfo, kWarning, kIpPkg})
        m_services.Dispatcher().HandleMessage(Live(id));
    // Rows are made on the worker's thread, so the test has to wait for them.
    ASSERT_TRUE(zirktest::Eventually([&] { return m_cache.Size() == 3; }));
    // The dispatcher numbers the messages in their order.
    EXPECT_EQ(Indexes(m_cache), (std::vector<std::string>{"0", "2", "3"}));
    m_worker.StopWorker();
    EXPECT_FALSE(m_worker.IsRunning());
}

TEST_F(LiveSelectionTest, TheMessageFilterHoldsBackWhatItRefuses)
{
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    CFilterMgr::Instance().OpenEntireFilter();
    CFilterMgr::Instance().SetFilterPass(0, 0, kWarning, 0);
    m_worker.HandleMessage(Live(kSig, 1));
    m_worker.HandleMessage(Live(kWarning, 2));
    // The filter manager is shared by the whole process; left as it was, it would hold back
    // kWarning in later tests.
    CFilterMgr::Instance().OpenEntireFilter();
    EXPECT_EQ(Indexes(m_cache), std::vector<std::string>{"1"});
}
