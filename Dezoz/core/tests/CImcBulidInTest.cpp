/*
 * Tests CImcBulidIn, the call interface that turns plain function calls into IMC messages. Queries
 * are run first with no listener, then with a probe that writes answers into the message, to show
 * when the caller's variables change. A table then checks for each listed operation which message
 * it builds and on which thread it arrives: the caller's when sent, another one when posted. The
 * last tests put a fake main window behind the calls and follow a capture request through to the
 * copy that is posted back. Probes and the fake window must exist before the call they are to
 * observe.
 */
#include "core/CImcBulidIn.h"

#include <FakeMainWindowImc.h>
#include <ImcTestSupport.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using zirktest::FakeMainWindowImc;
using zirktest::ImcProbe;

// Throws on a mismatch, so a message whose id and class do not belong together fails the test
// instead of giving a null pointer.
template <class T>
T& As(CMessage* message)
{
    auto* typed = dynamic_cast<T*>(message);
    if (!typed)
        throw std::runtime_error("message of the wrong class");
    return *typed;
}

// With no listener registered, queries return their empty result. The output variables hold odd
// values beforehand, so that any write to them would show.
TEST(CImcBulidInTest, UnansweredQueriesGiveTheirNothingKnownResults)
{
    CImcBulidIn imc;
    int status = 11, protocol = 12, comm = 13;
    EXPECT_EQ(imc.GetDeviceInfo(0, status, protocol, comm), 0);
    EXPECT_EQ(status, 11);
    EXPECT_EQ(protocol, 12);
    EXPECT_EQ(comm, 13);

    std::vector<std::string> names{"kept"};
    int value = 5;
    EXPECT_EQ(imc.GetLogFilesName(0, names, value), 0);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_EQ(value, 5);
    std::string name = "kept";
    EXPECT_EQ(imc.GetLogFileName(name, value), 0);
    EXPECT_EQ(name, "kept");

    // Messages are reference counted and start with one reference, held here by the test.
    auto* loaded = new CMsgGetLoadedLogInf;
    // Zero would pass for an answer, so a value left from earlier use must not survive the call.
    loaded->m_result = 0; // the call resets it
    EXPECT_EQ(imc.GetLoadedInfo(*loaded, "Export"), 0);
    // AddRef returning 2 proves the count was back at one after the call. The two DecRef calls
    // below release this extra reference and then the original one.
    EXPECT_EQ(loaded->AddRef(), 2) << "the caller's message keeps the caller's reference";
    loaded->DecRef();
    loaded->DecRef();

    EXPECT_EQ(imc.GetFmtLogPath(), "");
    EXPECT_EQ(imc.CloseOnlineLogFile(), 0);
    EXPECT_FALSE(imc.IsDatabaseLoaded(0));
    EXPECT_EQ(imc.GetPlayState(), CAPTURE_UNKNOWN);
    EXPECT_EQ(imc.GetUeVersion(1), 0u);
    EXPECT_EQ(imc.GetLogFullPathName(), "");
}

TEST(CImcBulidInTest, AnsweredQueriesCarryTheAnswersBack)
{
    // The probe answers by writing into the sent message itself; the call reads the fields once
    // the listener has returned.
    ImcProbe answers({IMC_GET_COMMINF, IMC_GET_LOGFILENAMES, IMC_GET_LOADEDLOGINF, IMC_CLOSE_ONLINELOG,
                      IMC_GET_UEDBVERSION, IMC_GET_LOG_FULLPATH_NAME},
                     [](CMessage* m) {
                         switch (m->GetMsgId()) {
                         case IMC_GET_COMMINF: {
                             auto& q = As<CMsgGetCommInf>(m);
                             // For device 0 nothing is written, so m_result keeps its -1 and the
                             // call reports failure.
                             if (q.m_device == 1) { // device 0's settings cannot be read
                                 q.m_result = 0;
                                 q.m_status = 1;
                                 q.m_protocolType = 1;
                                 q.m_commType = 2;
                             }
                             break;
                         }
                         case IMC_GET_LOGFILENAMES: {
                             auto& q = As<CMsgGetLogFilesName>(m);
                             q.m_result = 0; // answered, but names only for request value 1
                             if (q.m_requestValue == 1)
                                 q.m_names = {"/logs/a.otr", "/logs/b.otr"};
                             // Adds 100 even when no names are given. The caller's value must then
                             // stay as it was, which shows that it is copied back only with a real
                             // answer.
                             q.m_value += 100;
                             break;
                         }
                         case IMC_GET_LOADEDLOGINF: {
                             auto& q = As<CMsgGetLoadedLogInf>(m);
                             q.m_result = 0;
                             // The first request has an empty m_logFile and gets the flag. The
                             // line below fills that field, so the same message sent a second time
                             // is refused although m_result is 0 again.
                             q.m_answered = q.m_logFile.empty(); // answered flag only for an empty request
                             q.m_logFile = "/logs/loaded.otr";
                             break;
                         }
                         case IMC_CLOSE_ONLINELOG:
                             As<CMsgCloseOnlineLog>(m).m_result = 0;
                             break;
                         case IMC_GET_UEDBVERSION:
                             // Adding the device makes the answer depend on it: device 1 gives
                             // 0x1235.
                             As<CMsgGetUEDBVersion>(m).m_version = 0x1234u + As<CMsgGetUEDBVersion>(m).m_device;
                             break;
                         case IMC_GET_LOG_FULLPATH_NAME:
                             As<CMsgGetLogFullPathName>(m).m_path = "/logs/live.otr";
                             break;
                         }
                     });
    CImcBulidIn imc;
    int status = -9, protocol = -9, comm = -9;
    // Device 0 gets no answer, so the outputs keep their -9.
    EXPECT_EQ(imc.GetDeviceInfo(0, status, protocol, comm), 0);
    EXPECT_EQ(status, -9);
    EXPECT_EQ(imc.GetDeviceInfo(1, status, protocol, comm), 1);
    EXPECT_EQ(std::vector<int>({status, protocol, comm}), std::vector<int>({1, 1, 2}));

    std::vector<std::string> names{"kept"};
    int value = 1;
    EXPECT_EQ(imc.GetLogFilesName(0, names, value), 0) << "result 0 without names is no answer";
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_EQ(value, 1);
    EXPECT_EQ(imc.GetLogFilesName(1, names, value), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"/logs/a.otr", "/logs/b.otr"}));
    // One counted call: 1 + 100. The earlier call without names added nothing here.
    EXPECT_EQ(value, 101);
    std::string name;
    // Gets the first name of the list. The handler supplies names just for request value 1, so
    // this call has to ask with 1; the value goes on from 101 to 201.
    EXPECT_EQ(imc.GetLogFileName(name, value), 1);
    EXPECT_EQ(name, "/logs/a.otr");
    EXPECT_EQ(value, 201);

    auto* loaded = new CMsgGetLoadedLogInf;
    EXPECT_EQ(imc.GetLoadedInfo(*loaded, "TraceDeck"), 1);
    EXPECT_EQ(loaded->m_logFile, "/logs/loaded.otr");
    // The message is reused on purpose, with m_logFile still filled from the first call.
    EXPECT_EQ(imc.GetLoadedInfo(*loaded, "TraceDeck"), 0) << "result 0 without the answered flag";
    loaded->DecRef();

    EXPECT_EQ(imc.CloseOnlineLogFile(), 1);
    EXPECT_EQ(imc.GetUeVersion(1), 0x1235u);
    EXPECT_EQ(imc.GetLogFullPathName(), "/logs/live.otr");
}

// Each operation builds its message with the given values and sends it (listeners done,
// on the caller's thread, before it returns) or posts it (delivered on the hub thread).
TEST(CImcBulidInTest, OperationsBuildTheirMessageAndSendOrPostIt)
{
    // One row of the table: the call to make, the id to listen for, whether it is sent or posted,
    // and a check of the message's fields.
    struct Case {
        const char* operation;
        std::function<void(CImcBulidIn&)> call;
        uint32_t id;
        bool sent;
        std::function<void(CMessage*)> check;
    };
    // The sent flag follows what the call does and not its name: PostMsgRefreshDBVersion and
    // PostMsgLogSaveReady are sent. A new operation needs its real way of delivery here, since the
    // loop below picks its thread check by it.
    const std::vector<Case> cases = {
        {"SyncMessage", [](CImcBulidIn& i) { i.SyncMessage(0x100000001ull, "PlotDesk", 3); }, IMC_SHOW_MESSAGE, false,
         [](CMessage* m) {
             auto& q = As<CMsgShowMessage>(m);
             // The number is 2^32 + 1; cut to 32 bits it would arrive as 1.
             EXPECT_EQ(q.m_messageNumber, 0x100000001ull);
             EXPECT_EQ(q.m_sender, "PlotDesk");
             EXPECT_EQ(q.m_viewIndex, 3);
         }},
        {"PostMsgDatabaseChanged",
         [](CImcBulidIn& i) { i.PostMsgDatabaseChanged(1, 7, 8, static_cast<EChipType>(100)); }, IMC_DATABASE_CHANGED,
         false,
         [](CMessage* m) {
             auto& q = As<CMsgDatabaseChanged>(m);
             EXPECT_EQ(q.m_device, 1);
             // Different versions before and after, 7 and 8, reveal swapped arguments.
             EXPECT_EQ(q.m_versionBefore, 7u);
             EXPECT_EQ(q.m_versionAfter, 8u);
             EXPECT_EQ(static_cast<int>(q.m_chipType), 100);
         }},
        {"PostMsgDeviceChanged", [](CImcBulidIn& i) { i.PostMsgDeviceChanged(2, -1, 1, 0); }, IMC_DEVICE_CHANGED, false,
         [](CMessage* m) {
             auto& q = As<CMsgDeviceChanged>(m);
             EXPECT_EQ(std::vector<int>({q.m_device, q.m_status, q.m_protocolType, q.m_linkValue}),
                       std::vector<int>({2, -1, 1, 0}));
         }},
        {"Start", [](CImcBulidIn& i) { i.Start("TraceDeck", false); }, IMC_START, true,
         [](CMessage* m) {
             EXPECT_EQ(As<CMsgStart>(m).m_sender, "TraceDeck");
             EXPECT_FALSE(As<CMsgStart>(m).m_fromMainWindow);
         }},
        {"Pause", [](CImcBulidIn& i) { i.Pause("RelayHost", true); }, IMC_PAUSE, true,
         [](CMessage* m) {
             EXPECT_EQ(As<CMsgPause>(m).m_sender, "RelayHost");
             EXPECT_TRUE(As<CMsgPause>(m).m_fromMainWindow);
         }},
        {"Stop", [](CImcBulidIn& i) { i.Stop("PlotDesk"); }, IMC_STOP, true,
         [](CMessage* m) { EXPECT_EQ(As<CMsgStop>(m).m_sender, "PlotDesk"); }},
        {"Clear", [](CImcBulidIn& i) { i.Clear("CallflowDesk"); }, IMC_CLEAR, true,
         [](CMessage* m) { EXPECT_EQ(As<CMsgClear>(m).m_sender, "CallflowDesk"); }},
        {"SyncDatabaseState", [](CImcBulidIn& i) { i.SyncDatabaseState(1, CMsgDatabaseStateSync::DB_UNMATCHED); },
         IMC_DATABASE_STATE_SYNC, false,
         [](CMessage* m) {
             EXPECT_EQ(As<CMsgDatabaseStateSync>(m).m_device, 1);
             EXPECT_EQ(As<CMsgDatabaseStateSync>(m).m_state, CMsgDatabaseStateSync::DB_UNMATCHED);
         }},
        {"TriggerAssert", [](CImcBulidIn& i) { i.TriggerAssert(1, 4); }, IMC_TRIGGER_ASSERT_OR_HARDFAULT, true,
         [](CMessage* m) {
             EXPECT_EQ(As<CMsgTriggerAssert>(m).m_device, 1);
             EXPECT_EQ(As<CMsgTriggerAssert>(m).m_value, 4);
         }},
        {"RamDumpFileReady", [](CImcBulidIn& i) { i.RamDumpFileReady("/d/RamDump/x.bin"); }, IMC_RAM_DUMP_FILE_READY,
         true, [](CMessage* m) { EXPECT_EQ(As<CMsgRamDumpFileReady>(m).m_path, "/d/RamDump/x.bin"); }},
        {"EnableAutoSaveLog", [](CImcBulidIn& i) { i.EnableAutoSaveLog(1, 500, "/d/saved"); }, IMC_ENABLE_AUTOSAVE_LOG,
         false,
         [](CMessage* m) {
             auto& q = As<CMsgAutoSaveLog>(m);
             EXPECT_EQ(q.m_enable, 1);
             EXPECT_EQ(q.m_size, 500);
             EXPECT_EQ(q.m_folder, "/d/saved");
         }},
        {"SendClosingGraph", [](CImcBulidIn& i) { i.SendClosingGraph("RSRP"); }, IMC_CLOSING_GRAPH, true,
         [](CMessage* m) { EXPECT_EQ(As<CMsgClosingGraph>(m).m_graphName, "RSRP"); }},
        {"PostMsgRefreshDBVersion", [](CImcBulidIn& i) { i.PostMsgRefreshDBVersion(0, 1); }, IMC_REFRESH_DBVERSION,
         true,
         [](CMessage* m) {
             EXPECT_EQ(As<CMsgRefreshDBVersion>(m).m_device, 0);
             EXPECT_EQ(As<CMsgRefreshDBVersion>(m).m_flag, 1);
         }},
        {"PostMsgSaveLog", [](CImcBulidIn& i) { i.PostMsgSaveLog("/d/out.otr"); }, IMC_IPC_SAVE_LOG, false,
         [](CMessage* m) { EXPECT_EQ(As<CMsgSaveLog>(m).m_path, "/d/out.otr"); }},
        {"PostMsgUpdateDatabaseFile", [](CImcBulidIn& i) { i.PostMsgUpdateDatabaseFile("/d/reports.txt"); },
         IMC_IPC_UPDATE_DATABASE, false,
         [](CMessage* m) { EXPECT_EQ(As<CMsgUpdateDatabaseFile>(m).m_path, "/d/reports.txt"); }},
        {"PostMsgLogSaveReady", [](CImcBulidIn& i) { i.PostMsgLogSaveReady(); }, IMC_IPC_LOG_SAVE_READY, true,
         [](CMessage* m) { EXPECT_NE(dynamic_cast<CMsgLogSaveReady*>(m), nullptr); }},
        {"SetTcpServ", [](CImcBulidIn& i) { i.SetTcpServ(true, 10565); }, IMC_TCP_SERVER_PORT, true,
         [](CMessage* m) {
             EXPECT_TRUE(As<CMsgTcpServerPort>(m).m_enable);
             EXPECT_EQ(As<CMsgTcpServerPort>(m).m_port, 10565);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // A new probe per row listens for that row's id alone and is registered before the call,
        // so counts start from zero.
        ImcProbe probe({c.id});
        CImcBulidIn imc;
        c.call(imc);
        if (c.sent) {
            // There is no waiting here on purpose: a message that was posted by mistake would
            // normally not have arrived yet.
            ASSERT_EQ(probe.Count(), 1u) << "a sent request has reached its listeners when the call returns";
            EXPECT_EQ(probe.All()[0].thread, std::this_thread::get_id());
        } else {
            // A posted message arrives later on the hub's thread, so the test has to wait before
            // it looks at the record.
            ASSERT_TRUE(probe.WaitFor(1));
            EXPECT_NE(probe.All()[0].thread, std::this_thread::get_id());
        }
        EXPECT_EQ(probe.Count(), 1u);
        // The fields are checked on the test's thread after delivery, while the probe that
        // recorded the message still exists.
        c.check(probe.All()[0].message);
    }
}

// The queries run on a worker thread, so that the thread seen by the observer can be told from
// both the test's thread and the hub's.
TEST(CImcBulidInTest, TheMainWindowAnswersQueriesOnTheCallersThread)
{
    FakeMainWindowImc mainWindow;
    mainWindow.SetLoggingPath("/opt/zirk/Logs/20240501_101500");
    mainWindow.SetDatabaseVersion(0, 4711);
    // Version 0 counts as no database loaded. Device 2 below has no version set at all and gives
    // the same result.
    mainWindow.SetDatabaseVersion(1, 0);
    ImcProbe observer({IMC_GET_LOGGINGPATH});

    std::thread worker([] {
        CImcBulidIn imc;
        EXPECT_EQ(imc.GetFmtLogPath(), "/opt/zirk/Logs/20240501_101500");
        EXPECT_TRUE(imc.IsDatabaseLoaded(0));
        EXPECT_FALSE(imc.IsDatabaseLoaded(1));
        EXPECT_FALSE(imc.IsDatabaseLoaded(2));
        EXPECT_EQ(imc.GetPlayState(), CAPTURE_START);
    });
    // Must be read before the join; afterwards get_id returns the id of no thread.
    const std::thread::id workerId = worker.get_id();
    worker.join();
    ASSERT_EQ(observer.Count(), 1u);
    // The observer ran on the worker, so the query was sent directly and did not pass through the
    // hub's thread.
    EXPECT_EQ(observer.All()[0].thread, workerId);
}

// A viewer's capture request: the viewer sees its own request (flag false), then the main
// window's posted copy (flag true) carrying the play state from before the action.
TEST(CImcBulidInTest, CaptureRequestsAreRepostedWithThePreviousPlayState)
{
    FakeMainWindowImc mainWindow;
    ImcProbe viewer({IMC_START, IMC_PAUSE, IMC_STOP, IMC_CLEAR});
    CImcBulidIn imc;

    struct Step {
        std::function<void()> request;
        uint32_t id;
        // The play state expected in the copy. It is -1 for clear, whose message has no such
        // field.
        int previousState;
        ECaptureAction stateAfter;
    };
    // The steps form a chain: the state after one step is the previous state of the next, starting
    // from CAPTURE_START. Clear leaves CAPTURE_STOP in place, so start then reports CAPTURE_STOP.
    // Moving a step means changing its neighbours too.
    const std::vector<Step> steps = {
        {[&] { imc.Pause("TraceDeck"); }, IMC_PAUSE, CAPTURE_START, CAPTURE_PAUSE},
        {[&] { imc.Stop("TraceDeck"); }, IMC_STOP, CAPTURE_PAUSE, CAPTURE_STOP},
        {[&] { imc.Clear("TraceDeck"); }, IMC_CLEAR, -1, CAPTURE_STOP},
        {[&] { imc.Start("TraceDeck"); }, IMC_START, CAPTURE_STOP, CAPTURE_START},
    };
    size_t seen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(ImcMessageName(step.id));
        step.request();
        // The request is sent, so the main window has already acted on it when the call returns.
        EXPECT_EQ(mainWindow.PlayState(), step.stateAfter) << "changed before the call returned";
        // Two records per step, the request and the copy, so seen goes 2, 4, 6, 8.
        ASSERT_TRUE(viewer.WaitFor(seen + 2));
        // Brings the four classes, which share no base with these fields, to one comparable tuple.
        // Clear gets -1 as its state, and a message of any other class makes As throw.
        auto fields = [](CMessage* m) -> std::tuple<bool, int, std::string> {
            if (auto* s = dynamic_cast<CMsgStart*>(m))
                return {s->m_fromMainWindow, s->m_playState, s->m_sender};
            if (auto* p = dynamic_cast<CMsgPause*>(m))
                return {p->m_fromMainWindow, p->m_playState, p->m_sender};
            if (auto* c = dynamic_cast<CMsgClear*>(m))
                return {c->m_fromMainWindow, -1, c->m_sender};
            auto& s = As<CMsgStop>(m);
            return {s.m_fromMainWindow, s.m_playState, s.m_sender};
        };
        // The posted copy may reach the viewer before the sent request has: the viewer
        // was registered after the main window.
        const auto all = viewer.All();
        CMessage* request = all[seen].message;
        CMessage* copy = all[seen + 1].message;
        seen += 2;
        // The order is settled by the flag: if the first record is the main window's copy, the two
        // are swapped.
        if (std::get<0>(fields(request)))
            std::swap(request, copy);
        ASSERT_EQ(request->GetMsgId(), step.id);
        ASSERT_EQ(copy->GetMsgId(), step.id);
        EXPECT_FALSE(std::get<0>(fields(request)));
        // The copy keeps the original sender, so a viewer can still tell who asked.
        EXPECT_EQ(fields(copy), std::make_tuple(true, step.previousState, std::string("TraceDeck")));
    }

    // A request already flagged is for the viewers: the main window leaves it alone.
    imc.Stop("RelayHost", true);
    // Lets the hub finish first; otherwise a copy posted by mistake could arrive after the count
    // below and go unnoticed.
    ASSERT_TRUE(zirktest::DrainImcHub());
    // CAPTURE_START is left from the last step, so the flagged stop changed nothing.
    EXPECT_EQ(mainWindow.PlayState(), CAPTURE_START);
    // The viewer got the request itself and no copy: 8 + 1 records.
    EXPECT_EQ(viewer.Count(), seen + 1);
}

} // namespace
