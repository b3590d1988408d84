// The IMC messages the capture listens to, the play state it mirrors and the live queue.
#include "AudioCaptureTestSupport.h"

#include "core/AudioBenchMessages.h"
#include "core/ImcMessages.h"
#include "storage/COmnitraceFile.h"

#include <FakeLogLoaderImc.h>
#include <FakeMainWindowImc.h>

using namespace audiotest;
using Event = zirktest::ManualEventSink::Event;
using Change = CAudioCaptureController::PlayChange;
using Commands = CAudioCaptureController::Commands;

namespace {

class PlayStateTest : public ControllerFixture {
protected:
    PlayStateTest() { m_controller.LoadAudioMsgIds(); }

    // Goes past the live queue, so the rows exist when this returns, without a running thread.
    void AddRows(std::initializer_list<uint64_t> numbers)
    {
        for (uint64_t number : numbers)
            m_controller.Worker().HandleMessage(Live(kBf, number));
    }
    // What sending the message posted.
    std::vector<Event> SendAndTake(CMessage* message)
    {
        // The sink keeps all it was ever given, so only what lies beyond the old length belongs to
        // this message. The events are read right after Send and are not drained, so their actions
        // have not run yet.
        const size_t before = m_sink.Posted().size();
        message->Send();
        // Gives up the reference that came with new; the caller must not use the message
        // afterwards.
        message->DecRef();
        auto posted = m_sink.Posted();
        return {posted.begin() + static_cast<std::ptrdiff_t>(before), posted.end()};
    }
};

TEST_F(PlayStateTest, AtMost3001MessagesWait)
{
    auto& worker = m_controller.Worker();
    // Pushes numbers 0 to 2999. The bound is tested before a message is added, and exactly 3000
    // waiting still passes, hence the one more.
    for (uint64_t n = 0; n < CAudioCaptureWorker::kMaxWaiting; ++n)
        worker.PushLiveMessage(Live(kBf, n));
    ASSERT_EQ(worker.GetQueuedCount(), 3000u);
    worker.PushLiveMessage(Live(kBf, 3000));
    EXPECT_EQ(worker.GetQueuedCount(), 3001u) << "with 3,000 waiting a message is still queued";
    worker.PushLiveMessage(Live(kBf, 3001));
    EXPECT_EQ(worker.GetQueuedCount(), 3001u) << "with 3,001 waiting it is dropped";
}

// The commands ask the main window; its re-posted copies drive the capture.
TEST_F(PlayStateTest, PauseKeepsTheRowsAndStartAfterStopClearsThem)
{
    zirktest::FakeMainWindowImc mainWindow;
    // The main window's copies arrive later, so each request is followed by waiting until at least
    // one event was handled. Without that the next request would meet the old state.
    auto drained = [&] { return zirktest::Eventually([&] { return m_sink.Drain() > 0; }); };
    // Two finished rows and one waiting message tell apart what Pause keeps and what it throws
    // away.
    AddRows({1, 2});
    m_controller.Worker().PushLiveMessage(Live(kBf, 3));

    m_controller.RequestPause();
    EXPECT_EQ(m_controller.GetCommands(), (Commands{true, false, true})) << "set at once";
    ASSERT_TRUE(drained());
    EXPECT_TRUE(m_controller.Worker().IsPaused());
    EXPECT_EQ(m_controller.Worker().GetQueuedCount(), 0u) << "Pause empties the queue";
    m_controller.Worker().PushLiveMessage(Live(kBf, 4));
    EXPECT_EQ(m_controller.Worker().GetQueuedCount(), 0u) << "dropped on arrival while paused";

    // A Stop on top of a Pause does not undo it: the Start that follows counts as resumed, and the
    // rows stay.
    m_controller.RequestStop();
    ASSERT_TRUE(drained());
    EXPECT_EQ(m_controller.GetCommands(), (Commands{true, false, false}));
    m_controller.RequestStart();
    ASSERT_TRUE(drained());
    EXPECT_EQ(m_messages.m_changes, (std::vector<Change>{Change::paused, Change::stopped, Change::resumed}));
    EXPECT_EQ(Indexes(), (std::vector<std::string>{"1", "2"})) << "Start after Pause keeps the rows";

    // This time the capture was running when stopped, so the next Start is a restart and clears
    // the rows.
    m_controller.RequestStop();
    ASSERT_TRUE(drained());
    m_controller.RequestStart();
    ASSERT_TRUE(drained());
    EXPECT_EQ(m_messages.m_changes.back(), Change::restarted);
    EXPECT_EQ(m_controller.Rows().Count(), 0u) << "Start after Stop clears the rows";
    EXPECT_EQ(m_controller.GetCommands(), (Commands{false, true, true}));
    // IMC_CLEAR stands only before the last IMC_START, the one that restarts; the resuming Start
    // has none.
    EXPECT_EQ(m_frame.m_states, (std::vector<uint32_t>{IMC_PAUSE, IMC_STOP, IMC_START, IMC_STOP, IMC_CLEAR, IMC_START}));
}

TEST_F(PlayStateTest, EachMessageRaisesItsAction)
{
    // 2^32 + 5 would arrive as 5 if the number were cut to 32 bits on its way into the event.
    const uint64_t high = (uint64_t{1} << 32) + 5;
    auto start = [](bool flag) {
        auto* m = new CMsgStart;
        m->m_fromMainWindow = flag;
        return m;
    };
    // The sender decides: a message from "Audio" itself raises nothing, one from another viewer
    // moves to the given number.
    auto show = [](const char* sender, uint64_t number) {
        auto* m = new CMsgShowMessage;
        m->m_sender = sender;
        m->m_messageNumber = number;
        return m;
    };
    // Equal versions raise nothing. Going from 7 to 8 first changes the database of that device
    // and then clears the rows.
    auto database = [](int device, uint32_t before, uint32_t after) {
        auto* m = new CMsgDatabaseChanged;
        m->m_device = device;
        m->m_versionBefore = before;
        m->m_versionAfter = after;
        return m;
    };
    auto device = [](int number, int status, int protocol) {
        auto* m = new CMsgDeviceChanged;
        m->m_device = number;
        m->m_status = status;
        m->m_protocolType = protocol;
        return m;
    };
    auto clear = [] {
        auto* m = new CMsgClear;
        m->m_fromMainWindow = true;
        return m;
    };
    auto loaded = [] {
        auto* m = new CMsgNewLogLoaded;
        m->m_logFile = "/tmp/x.otr";
        return m;
    };
    // All cases run in order on one controller that stays online. Where two events are expected
    // their order counts as well. Each message is used up by its one sending.
    struct Case {
        const char* what;
        CMessage* message;
        std::vector<Event> posted;
    } cases[] = {
        {"Start without the main window's flag", start(false), {}},
        {"Start re-posted", start(true), {{WM_AB_PLAY_STATE, 0, 0}}},
        {"Clear re-posted", clear(), {{WM_AB_CLEAR, 0, 0}}},
        {"6032 from Audio", show("Audio", 9), {}},
        {"6032 from another viewer, above 2^32", show("TraceDeck", high), {{WM_AB_LOCATE_MESSAGE, high, 0}}},
        {"6027 with equal versions", database(1, 7, 7), {}},
        {"6027 with a new version", database(1, 7, 8), {{WM_AB_CHANGE_DATABASE, 1, 0}, {WM_AB_CLEAR, 0, 0}}},
        {"6024 device 2 connected", device(2, 1, 1), {{WM_AB_CHANGE_DATABASE, 2, 0}, {WM_AB_DEVICE_STATE, 0, 1}}},
        {"6024 device 0 gone", device(0, 0, 1), {}},
        {"6056", new CMsgRefrshViewerByFilter, {{WM_AB_RELOAD_LOG, 0, 0}}},
        {"6072", new CMsgLoadDbDoneVerUnchanged, {{WM_AB_RELOAD_TYPE_NAMES, 0, 0}}},
        {"6026 online", loaded(), {}},
    };
    for (Case& c : cases)
        EXPECT_EQ(SendAndTake(c.message), c.posted) << c.what;
    EXPECT_EQ(m_controller.Worker().GetLogPath(), "") << "online a log announcement is ignored";
}

TEST_F(PlayStateTest, OfflineTheAnnouncedLogNamesTheTitle)
{
    // Has to come before the announcement, which an online capture ignores.
    m_controller.SetOffline(true);
    zirktest::FakeLogLoaderImc loader;
    loader.AnnounceLog(m_services.Dir() / "name.otr", {0}, {1}, true);
    // The title is set only while events are drained, and the announcement may take a while to
    // arrive, so draining is repeated until the title is there.
    ASSERT_TRUE(zirktest::Eventually([&] { return m_sink.Drain() > 0 && !m_messages.m_title.empty(); }));
    EXPECT_EQ(m_messages.m_title, "Audio - name.otr");

    // At creation the loaded-log query finds the same.
    m_messages.m_title.clear();
    // The title was emptied just before, so the name can only come from the answer to this query,
    // which the loader still gives.
    m_controller.SyncLoadedLog();
    m_sink.Drain();
    EXPECT_EQ(m_messages.m_title, "Audio - name.otr");
    m_controller.Worker().StopWorker();
}

TEST_F(PlayStateTest, ANewLogStopsTheWorkerAndEmptiesTheRows)
{
    AddRows({1, 2, 3});
    m_controller.RestartWorker();
    ASSERT_TRUE(m_controller.Worker().IsRunning());
    m_controller.Worker().PushLiveMessage(Live(kOther, 4));

    std::vector<Event> posted = SendAndTake(new CMsgLoadingNewLog);
    EXPECT_EQ(posted, (std::vector<Event>{{WM_AB_CLEAR, 0, 0}}));
    // The rows are gone although the posted WM_AB_CLEAR has not been drained: the message handler
    // empties them itself, and the event only follows.
    EXPECT_EQ(m_controller.Rows().Count(), 0u);
    EXPECT_EQ(m_controller.Worker().GetQueuedCount(), 0u);
    EXPECT_FALSE(m_controller.Worker().IsRunning()) << "it stays stopped until the next restart";
}

// At creation a paused or stopped main window is followed at once; an unanswered query
// leaves the capture as created.
TEST_F(PlayStateTest, TheStartUpStateComesFromTheMainWindow)
{
    // No main window exists yet to answer, so the commands keep their defaults. The fake must
    // therefore be created after this call.
    m_controller.SyncInitialState();
    EXPECT_EQ(m_controller.GetCommands(), Commands{});
    zirktest::FakeMainWindowImc mainWindow;
    mainWindow.SetPlayState(CAPTURE_PAUSE);
    m_controller.SyncInitialState();
    EXPECT_EQ(m_controller.GetCommands(), (Commands{true, false, true}));
    // Nothing was drained, so the queried state is taken over within the call and not through an
    // event.
    EXPECT_TRUE(m_controller.Worker().IsPaused());
}

} // namespace

namespace {

// Offline a run lingers after its reading; a stop ends the linger at once, so a reload never
// waits for it or meets an unfinished run.
TEST_F(PlayStateTest, AStopEndsAnOfflineRunsLinger)
{
    const std::string log = m_services.Dir() / "three.otr";
    {
        // The block ends the writing before the worker opens the same file.
        COmnitraceFile file;
        ASSERT_EQ(file.Open(log, 1, 1, 0), 1);
        for (uint64_t number : {1, 2, 3})
            ASSERT_EQ(file.WriteMessage(*Live(kBf, number)), 1);
        file.Close();
    }
    m_controller.SetOffline(true);
    m_controller.Worker().SetLogPath(log);
    // An hour is far beyond the test's waiting time: the run is surely still lingering at the
    // check below, and a stop that waited the linger out would hang the test.
    m_controller.Worker().SetOfflineLinger(std::chrono::hours(1));
    m_controller.RestartWorker();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_controller.Rows().Count() == 3; }));
    EXPECT_TRUE(m_controller.Worker().IsRunning()) << "lingering";
    m_controller.ReloadLog();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_controller.Rows().Count() == 3; }));
    // Reading again without emptying the list first would leave each number in it twice.
    EXPECT_EQ(Indexes(), (std::vector<std::string>{"1", "2", "3"})) << "read once more into an emptied list";
    // The second run lingers as well; the stop has to end it and return only once it is no longer
    // running.
    m_controller.Worker().StopWorker();
    EXPECT_FALSE(m_controller.Worker().IsRunning());
}

} // namespace
