/*
 * Runs the controller together with a worker and a row cache, while the tests play the frame, the
 * main window and the log loader. Bus messages and requests become events in a sink that is
 * drained by hand; draining passes them to the frame, which calls back into the controller, and
 * the tests then look at the worker, the cache and the device table. The config tests need none of
 * this: they check percent, font and device arithmetic and a round trip through an XML store.
 */
#include "CallflowTestSupport.h"
#include "FakeLogLoaderImc.h"
#include "FakeMainWindowImc.h"
#include "core/CCallflowDeskConfig.h"
#include "core/CCallflowDeskController.h"
#include "core/CallflowDeskMessages.h"
#include "core/IMessageProc.h"
#include "core/ImcMessages.h"

#include <gtest/gtest.h>

using namespace cftest;
using Event = zirktest::ManualEventSink::Event;

namespace controllertest {

// The frame's side: applies the play state as the frame does and keeps every event.
class PlayFrame : public IMessageProc {
public:
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM, bool&) override
    {
        // The controller is attached after construction, so a play state that came earlier would
        // be passed over instead of going through a null pointer.
        if (message == WM_CF_PLAY_STATE && m_controller)
            m_changes.push_back(m_controller->ApplyPlayState(static_cast<int>(wParam)));
        return 0;
    }
    CCallflowDeskController* m_controller = nullptr;
    // One entry per play-state event in order of arrival; the tests compare the whole list, so a
    // surplus event fails them too.
    std::vector<CCallflowDeskController::PlayChange> m_changes;
};

} // namespace controllertest

class ControllerTest : public ::testing::Test {
protected:
    // Only the worker and the sink are listed here; the controller is built last, by its own
    // initializer, from both of them.
    ControllerTest() : m_worker(m_services.Get(), m_cache), m_sink(&m_frame)
    {
        // Set before Start, so that the first event the controller causes already finds it.
        m_frame.m_controller = &m_controller;
        m_controller.Start();
    }
    // The body runs before any member is destroyed, so the controller is stopped while the worker,
    // the sink and the frame still exist.
    ~ControllerTest() override { m_controller.Stop(); }

    // Goes straight to the worker without the live queue, so the row is in the cache on return;
    // the number becomes its index text.
    void AddRow(uint64_t number)
    {
        m_worker.AddPacket(kSig, std::to_string(number), "ue", "text", 0, "pc", "type");
    }

    // Construction follows this order and destruction reverses it: services and cache stand above
    // the worker, the frame above the sink, and the controller comes last because it refers to the
    // worker and the sink.
    SelectionDb m_db;
    Services m_services;
    CCallflowCache m_cache;
    CCallflowDeskWorker m_worker;
    controllertest::PlayFrame m_frame;
    zirktest::ManualEventSink m_sink;
    CCallflowDeskController m_controller{m_services.Get(), m_worker, m_sink};
};

TEST_F(ControllerTest, ShowMessageIgnoresOnlyItsOwnSender)
{
    // 8589934597; cut to 32 bits it would arrive as 5.
    const uint64_t number = (uint64_t{1} << 33) + 5;
    // Three senders but two events: the name is compared with its case, so "callflowdesk" counts
    // as somebody else.
    for (const char* sender : {"CallflowDesk", "callflowdesk", "TraceDeck"}) {
        auto* show = new CMsgShowMessage;
        show->m_messageNumber = number;
        show->m_sender = sender;
        show->Send();
        // Gives back the creator's own reference; the object is counted, so it is not deleted
        // here.
        show->DecRef();
    }
    // The whole 64-bit number arrives, once for each other sender.
    EXPECT_EQ(m_sink.Posted(), (std::vector<Event>{{WM_CF_SHOW_MESSAGE, number, 0}, {WM_CF_SHOW_MESSAGE, number, 0}}));
}

// The commands ask the main window; its re-posted copies drive the display.
TEST_F(ControllerTest, PauseStopStartResumesWithoutClearing)
{
    // Has to live as long as the test, since each wait below depends on its answer to a request.
    zirktest::FakeMainWindowImc mainWindow;
    using Change = CCallflowDeskController::PlayChange;
    using Commands = CCallflowDeskController::Commands;
    AddRow(1);
    AddRow(2);

    m_controller.RequestPause();
    // Read before the first drain: the frame has applied nothing yet, but the commands have
    // already moved.
    EXPECT_EQ(m_controller.GetCommands(), (Commands{true, false, true})) << "set at once";
    // The answer may come later than the request, so draining is repeated until it delivers
    // something.
    ASSERT_TRUE(zirktest::Eventually([&] { return m_sink.Drain() > 0; }));
    EXPECT_TRUE(m_worker.IsPaused());
    EXPECT_TRUE(m_controller.IsDisplayFrozen());
    m_worker.PushLiveMessage(Live(kSig, 3));
    EXPECT_EQ(m_worker.GetQueuedCount(), 0u) << "dropped on arrival while paused";

    m_controller.RequestStop();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_sink.Drain() > 0; }));
    EXPECT_EQ(m_controller.GetCommands(), (Commands{true, false, false}));
    m_controller.RequestStart();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_sink.Drain() > 0; }));
    // The stop came during a pause, so the start reports resumed and not restarted.
    EXPECT_EQ(m_frame.m_changes, (std::vector<Change>{Change::paused, Change::stopped, Change::resumed}));
    EXPECT_FALSE(m_worker.IsPaused());
    EXPECT_FALSE(m_controller.IsDisplayFrozen());
    // Both old rows are still there, and message 3, pushed during the pause, does not turn up
    // afterwards.
    EXPECT_EQ(Indexes(m_cache), (std::vector<std::string>{"1", "2"}));

    // From a stop without a pause, a start clears the list and starts the receiver again.
    m_controller.RequestStop();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_sink.Drain() > 0; }));
    m_controller.RequestStart();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_sink.Drain() > 0; }));
    // The fifth change: paused, stopped and resumed from the first round, then stopped and
    // restarted.
    EXPECT_EQ(m_frame.m_changes.back(), Change::restarted);
    EXPECT_EQ(m_cache.Size(), 0u);
    // Each request gave exactly one state change: the requests themselves (no flag) none.
    EXPECT_EQ(m_frame.m_changes.size(), 5u);
}

// Devices outside 0 to 2 and lists of unequal length leave the table sound.
TEST_F(ControllerTest, LogDeviceListsAreCheckedAndWalkedToTheShorter)
{
    using Entry = CCallflowDeskController::DeviceEntry;
    zirktest::FakeLogLoaderImc loader;
    m_worker.SetOffline(true);
    m_worker.SetCurrentDevice(0);

    // The lists are walked in pairs, which leaves 7 with 1 only: 7 is outside the table and device
    // 1 has no partner, so no entry is filled.
    loader.AnnounceLog(m_services.Dir() / "a.otr", {7, 1}, {1}, true);
    // The table is expected to stay empty and gives nothing to wait for, so the file name serves
    // as the sign that the announcement came through.
    ASSERT_TRUE(zirktest::Eventually([&] { return m_worker.GetLogFileName() == m_services.Dir() / "a.otr"; }));
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(m_controller.Device(d), Entry{}) << d;
    EXPECT_EQ(m_controller.Device(7), Entry{});
    EXPECT_EQ(m_worker.GetCurrentDevice(), 0) << "nothing usable: the device stays";

    // Gives the pairs 1/1 and 2/0; the third type has no device and is left over.
    loader.AnnounceLog(m_services.Dir() / "b.otr", {1, 2}, {1, 0, 1}, true);
    ASSERT_TRUE(zirktest::Eventually([&] { return m_controller.Device(2).status == 1; }));
    EXPECT_EQ(m_controller.Device(0), Entry{});
    EXPECT_EQ(m_controller.Device(1), (Entry{1, 1, 1}));
    // The last field is the partner from the second list, 0 here, and a type of 0 still leaves the
    // device with status 1.
    EXPECT_EQ(m_controller.Device(2), (Entry{2, 1, 0}));
    EXPECT_EQ(m_worker.GetCurrentDevice(), 1) << "the first usable device";

    // Below the table: it must neither be used as an index nor become the first usable device.
    auto* changed = new CMsgDeviceChanged;
    changed->m_device = -1;
    changed->m_status = 1;
    changed->m_protocolType = 1;
    changed->Send();
    changed->DecRef();
    EXPECT_EQ(m_controller.FindUsableDevice(), 1);
    m_worker.StopWorker();
}

TEST_F(ControllerTest, TheTypeColumnFollowsTheChipType)
{
    m_worker.SetCurrentDevice(0);
    // The expected answers alternate, so one left over from the previous database would fail.
    const std::pair<int, bool> cases[] = {{200, true}, {0, false}, {100, true}, {20, false}};
    zirktest::TempDir dir;
    int version = 100;
    for (const auto& [chip, typeColumn] : cases) {
        // Counted up before use, so the four databases carry versions 101 to 104 and no two loads
        // share one.
        rendertest::LoadDatabase(dir, ++version, chip, SelectionDefs());
        EXPECT_EQ(m_controller.OnChangeDatabase(true), typeColumn) << chip;
    }
    m_worker.SetCurrentDevice(255);
    EXPECT_FALSE(m_controller.OnChangeDatabase(true)) << "no current device, no database";
}

TEST(CallflowDeskConfigTest, Arithmetic)
{
    // Both ends are pinned from either side: 6 to 1999 is accepted.
    for (const auto& [value, accepted] : std::vector<std::pair<int, bool>>{
             {5, false}, {6, true}, {1999, true}, {2000, false}, {0, false}, {-10, false}})
        EXPECT_EQ(CCallflowDeskConfig::IsAcceptedPercent(value), accepted) << value;

    struct Saved {
        int width, list, written;
    };
    // The share is rounded to the nearest percent, and a result outside 1 to 100 is written as 15.
    // So 1004 of 1000 gives 100 and stays, while 1005 gives 101 and becomes 15; 4 of 1000 gives 0
    // and becomes 15 as well.
    for (const Saved& c : std::vector<Saved>{{4, 1000, 15},     // 0.4 %
                                             {5, 1000, 1},      // 0.5 % rounds to 1
                                             {510, 1000, 51},   //
                                             {1004, 1000, 100}, // 100.4 %
                                             {1005, 1000, 15},  // 100.5 %
                                             {100, 0, 15}})     // a list of no width
        EXPECT_EQ(CCallflowDeskConfig::SavedPercent(c.width, c.list), c.written) << c.width << "/" << c.list;

    // Sizes from 10 to 30 are kept; the neighbours 9 and 31 fall back to 16.
    for (const auto& [size, used] : std::vector<std::pair<int, int>>{{9, 16}, {10, 10}, {30, 30}, {31, 16}})
        EXPECT_EQ(CCallflowDeskConfig::FontSize(size), used) << size;
    // 255 is kept beside the table's own devices, while 3 and 254 become 0.
    for (const auto& [stored, used] :
         std::vector<std::pair<int, int>>{{-1, 0}, {0, 0}, {2, 2}, {3, 0}, {254, 0}, {255, 255}})
        EXPECT_EQ(CCallflowDeskConfig::StoredDevice(stored), used) << stored;
    // 10 * 90 / 100 is 9; 1 * 90 / 100 is 0.9 and is cut to 0.
    EXPECT_EQ(CCallflowDeskConfig::ColumnWidth(10, 90), 9);
    EXPECT_EQ(CCallflowDeskConfig::ColumnWidth(1, 90), 0) << "integer arithmetic";
}

TEST(CallflowDeskConfigTest, LoadAndSaveThroughTheStore)
{
    zirktest::TempDir dir;
    const std::string file = dir / "zirk.xml";
    {
        // Lives in an inner scope, so that the reads at the end are answered by the file and not
        // by this adapter's memory.
        CXMLAdapter config(file);
        config.SetText("CallflowDesk\\columnwidth\\Index", "12");
        config.SetText("CallflowDesk\\columnwidth\\UETime", "6");
        config.SetText("CallflowDesk\\columnwidth\\Message", "60");
        config.SetText("CallflowDesk\\columnwidth\\PCTime", "1999");
        config.SetText("CallflowDesk\\CurrentDeviceID", "9");
        config.SetText("Common\\UIFontName", "A Face Name Much Longer Than Thirty-One Characters");
        config.SetText("Common\\UIFontSize", "31");
        CCallflowDeskConfig::Settings settings;
        CCallflowDeskConfig::Load(config, {"Index", "UETime", "Message", "PCTime"}, settings);
        // Index, UETime and Message take 78 %, so PCTime still starts inside the list even at
        // 1999. The result has one slot more than there are columns, and that one stays 0.
        EXPECT_EQ(settings.percents, (std::vector<int>{12, 6, 60, 1999, 0})) << "the last column may run on";
        EXPECT_EQ(settings.currentDevice, 0);
        EXPECT_EQ(settings.fontSize, 16);
        EXPECT_EQ(settings.fontName, "A Face Name Much Longer Than Thirty-One Characters");

        CCallflowDeskConfig::Snapshot snapshot;
        snapshot.currentDevice = 2;
        // 0 and 120 lie outside 1 to 100 and are both written as 15; the other two go through
        // unchanged.
        snapshot.columns = {{"Index", 0}, {"UETime", 15}, {"Type", 10}, {"Message", 120}};
        snapshot.paneWidth = 80;
        snapshot.paneVisible = true;
        ASSERT_TRUE(CCallflowDeskConfig::Save(config, snapshot));
    }
    CXMLAdapter reread(file);
    EXPECT_EQ(reread.GetInt("CallflowDesk\\CurrentDeviceID", -1), 2);
    EXPECT_EQ(reread.GetInt("CallflowDesk\\columnwidth\\Index", -1), 15);
    EXPECT_EQ(reread.GetInt("CallflowDesk\\columnwidth\\UETime", -1), 15);
    EXPECT_EQ(reread.GetInt("CallflowDesk\\columnwidth\\Type", -1), 10);
    EXPECT_EQ(reread.GetInt("CallflowDesk\\columnwidth\\Message", -1), 15) << "120 % of the list";
    // No pane width was set in this test, yet 200 comes back and not the fallback of -1, so the
    // value is in the store already.
    EXPECT_EQ(reread.GetInt("CallflowDesk\\Pane\\W", -1), 200) << "a pane of 100 or less keeps the stored width";
    EXPECT_TRUE(reread.GetBool("CallflowDesk\\Pane\\Visible", false));
}

// Stored widths that would put a column beyond the list's right edge give way to the fitted
// ones, as one set.
TEST(CallflowDeskConfigTest, StoredWidthsThatLeaveAColumnOutsideTheListAreNotUsed)
{
    const std::vector<std::string> four = {"Index", "UETime", "Message", "PCTime"};
    const std::vector<int> fitted = {10, 15, 51, 15, 0};
    // What decides is where the last column starts. 30 + 30 + 34 = 94 leaves it 6 %, so those
    // widths stand although all four add up to 134; 10 + 15 + 70 = 95 leaves 5 % and the whole set
    // gives way. A single refused value, such as the 5, also replaces all four.
    const struct {
        const char* title;
        std::vector<const char*> stored; // Index, UETime, Message, PCTime
        std::vector<int> used;
    } cases[] = {
        {"as shipped", {"10", "15", "51", "15"}, fitted},
        {"wide but every column in the list", {"30", "30", "34", "40"}, {30, 30, 34, 40, 0}},
        {"measured from a list never laid out", {"68", "40", "51", "15"}, fitted},
        {"one of them refused", {"5", "15", "51", "15"}, fitted},
        {"the last one left 5 %", {"10", "15", "70", "15"}, fitted},
        {"none stored", {"0", "0", "0", "0"}, fitted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A folder for each case, so no width stored by the case before is read.
        zirktest::TempDir dir;
        CXMLAdapter config(dir / "zirk.xml");
        for (size_t i = 0; i < four.size(); ++i)
            config.SetText("CallflowDesk\\columnwidth\\" + four[i], c.stored[i]);
        CCallflowDeskConfig::Settings settings;
        CCallflowDeskConfig::Load(config, four, settings);
        EXPECT_EQ(settings.percents, c.used);
    }
    // The total stays at 91 as with four columns: the 9 for Type comes out of Message, which drops
    // from 51 to 42.
    EXPECT_EQ(CCallflowDeskConfig::FitPercents({"Index", "UETime", "Type", "Message", "PCTime"}),
              (std::vector<int>{10, 15, 9, 42, 15}));
    EXPECT_TRUE(CCallflowDeskConfig::FitsList({10, 15, 9, 42, 15}, 5));
    // A column added to a full row takes its room from the widest one.
    EXPECT_EQ(CCallflowDeskConfig::InsertPercent({10, 15, 51, 15, 0}, 2, 12), (std::vector<int>{10, 15, 12, 48, 15}));
    // These five add up to 92, so nothing is cut. Above, 51 would have made 103, and 48 brings the
    // row to 100. The spare 0 at the end falls away, so the size stays five.
    EXPECT_EQ(CCallflowDeskConfig::InsertPercent({10, 15, 40, 15, 0}, 2, 12), (std::vector<int>{10, 15, 12, 40, 15}));
}

// A new database version: online the list is cleared; offline the log is read again into an
// emptied list, and no clear follows that would drop the rows read meanwhile.
TEST_F(ControllerTest, ADatabaseChangeClearsOnlyOnline)
{
    for (const bool offline : {false, true}) {
        m_worker.SetOffline(offline);
        // Each round has its own sink and controller. The fixture's controller is running as well,
        // but posts to m_sink, which is not looked at here.
        zirktest::ManualEventSink sink(&m_frame);
        CCallflowDeskController controller(m_services.Get(), m_worker, sink);
        controller.Start();
        // 7 after 7 is no new version and posts nothing; only 8 leads to the events below.
        for (const uint32_t after : {7u, 8u}) {
            auto* changed = new CMsgDatabaseChanged;
            changed->m_device = 1;
            changed->m_versionBefore = 7;
            changed->m_versionAfter = after;
            changed->Send();
            changed->DecRef();
        }
        std::vector<Event> expected{{WM_CF_CHANGE_DATABASE, 1, 0}};
        if (!offline)
            expected.push_back({WM_CF_CLEAR_MESSAGES, 0, 0});
        EXPECT_EQ(sink.Posted(), expected) << (offline ? "offline" : "online");
        controller.Stop();
    }
}
