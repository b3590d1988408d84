// The main program's IMC endpoint: one table of requests and what each leaves behind (the
// window's posts, the messages others receive, the device table), and the test double of
// the endpoint held to the same answers.
#include "CFramePostsLink.h"
#include "CImcBridge.h"

#include "core/CMessageTransfer.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"

#include <FakeMainWindowImc.h>
#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The window's side, recorded as "<message> <values>".
class PostRecorder : public IMainFramePosts {
public:
    // Off by default, so a pcap request is refused until a test turns this on.
    bool callflowLoaded = false;

    // Hands over the posts and leaves the list empty, so each row is compared only with its own.
    // The lock is shared with Add, because posted messages are handled on the hub's thread while
    // the test thread reads.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_posts, {});
    }

    void PostSaveWait(int notice) override { Add("200 " + std::to_string(notice)); }
    void PostDeviceIndicator(int device, int status, int protocol) override
    {
        Add("203 " + std::to_string(device) + " " + std::to_string(status) + " " + std::to_string(protocol));
    }
    void PostLoadingDatabase(int change) override { Add("204 " + std::to_string(change)); }
    void PostDatabaseState(int state) override { Add("205 " + std::to_string(state)); }
    // Methods that receive a message copy its text at once and keep no pointer to it, so the
    // record stays valid after the message is gone.
    void PostRamDumpFileReady(CMsgRamDumpFileReady* m) override { Add("206 " + m->m_path); }
    void PostAutoSaveLog(CMsgAutoSaveLog* m) override { Add("209 " + m->m_folder); }
    void PostSaveLog(CMsgSaveLog* m) override { Add("212 " + m->m_path); }
    void PostDatabaseChanged(int device) override { Add("213 " + std::to_string(device)); }
    void PostNewLogLoaded(CMsgNewLogLoaded* m) override { Add("214 " + m->m_logFile); }
    void PostDatabaseFormat(int device, int chip) override
    {
        Add("215 " + std::to_string(device) + " " + std::to_string(chip));
    }
    void PostOpenLogAndSaveCsv(CMsgOpenLogAndSaveCSV* m) override { Add("216 " + m->m_logFile); }
    void PostSavingSizeAndFolder(CMsgSetSavingSizeAndFolder* m) override { Add("217 " + m->m_folder); }
    void PostDisplayFont(CMsgSetDispFontSize* m) override { Add("219 " + std::to_string(m->m_size)); }
    void PostThroughput(unsigned bytes) override { Add("220 " + std::to_string(bytes)); }
    void PostDevice2Connected() override { Add("222"); }
    void PostMainTitle(CMsgSyncMainTitle* m) override { Add("title " + m->m_text); }
    void PostSaveInfo(CMsgSyncSaveInfo* m) override { Add("save info " + m->m_target); }
    bool IsModuleLoaded(const std::string& name) const override { return name == "CallflowDesk" && callflowLoaded; }

private:
    void Add(std::string post)
    {
        std::lock_guard lock(m_mutex);
        m_posts.push_back(std::move(post));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_posts;
};

// What the viewers and the remote service receive, as text; a request that is not a
// re-broadcast gives "" (the viewers act only on the re-broadcasts).
std::string Describe(const CMessage* message)
{
    const std::string id = std::to_string(message->GetMsgId());
    // Messages without the flag, such as CMsgIpcActionDone, keep this default and are always
    // described.
    bool flagged = true;
    if (auto* m = dynamic_cast<const CMsgStart*>(message))
        flagged = m->m_fromMainWindow;
    else if (auto* m = dynamic_cast<const CMsgPause*>(message))
        flagged = m->m_fromMainWindow;
    else if (auto* m = dynamic_cast<const CMsgStop*>(message))
        flagged = m->m_fromMainWindow;
    else if (auto* m = dynamic_cast<const CMsgClear*>(message))
        flagged = m->m_fromMainWindow;
    // The probe listens for the same ids as the requests, so it receives both the request and its
    // re-broadcast. Without this return, each request would show up as an additional text.
    if (!flagged)
        return {};
    // A re-broadcast Start from TraceDeck with previous state 0 becomes "6037 TraceDeck was 0".
    if (auto* m = dynamic_cast<const CMsgStart*>(message))
        return id + " " + m->m_sender + " was " + std::to_string(m->m_playState);
    if (auto* m = dynamic_cast<const CMsgPause*>(message))
        return id + " " + m->m_sender + " was " + std::to_string(m->m_playState);
    if (auto* m = dynamic_cast<const CMsgStop*>(message))
        return id + " " + m->m_sender + " was " + std::to_string(m->m_playState);
    if (auto* m = dynamic_cast<const CMsgClear*>(message))
        return id + " " + m->m_sender;
    if (auto* m = dynamic_cast<const CMsgIpcActionDone*>(message))
        return id + " " + m->m_action + ": " + m->m_result;
    return id;
}

// Builds a capture message of type T, which needs a sender and the main window flag. False makes a
// request, true a re-broadcast. The caller owns the returned message and gives it up through
// DecRef, as Deliver does.
template <class T>
CMessage* Capture(const std::string& sender, bool flagged)
{
    auto* m = new T;
    m->m_sender = sender;
    m->m_fromMainWindow = flagged;
    return m;
}

// In these tests status 1 means connected and 0 removed.
CMessage* DeviceChanged(int device, int status, int protocol)
{
    auto* m = new CMsgDeviceChanged;
    m->m_device = device;
    m->m_status = status;
    m->m_protocolType = protocol;
    return m;
}

// The fixed chip type comes back as the last number of the "215 0 100" post.
CMessage* DatabaseChanged(int device, uint32_t version)
{
    auto* m = new CMsgDatabaseChanged;
    m->m_device = device;
    m->m_versionAfter = version;
    m->m_chipType = static_cast<EChipType>(100);
    return m;
}

// Sends (the sender's thread) or posts (the hub's thread) and waits for what follows.
void Deliver(CMessage* message, bool send)
{
    if (send)
        message->Send();
    else
        message->Post();
    // Gives up the creator's reference, so callers must not use the message after Deliver.
    message->DecRef();
    // Waits for the hub to finish, so that re-broadcasts and answers have arrived before the
    // caller compares. A failed assertion here leaves only this function, and the calling test
    // goes on.
    ASSERT_TRUE(zirktest::DrainImcHub());
}

// Describes the messages that arrived after the first "from" ones. Callers pass the probe's count
// taken before their requests, which leaves out what earlier rows caused.
std::vector<std::string> Seen(zirktest::ImcProbe& probe, size_t from)
{
    std::vector<std::string> texts;
    const auto all = probe.All();
    for (size_t i = from; i < all.size(); ++i) {
        if (std::string text = Describe(all[i].message); !text.empty())
            texts.push_back(text);
    }
    return texts;
}

struct Row {
    const char* name;
    // Functions rather than ready messages, so that each message is made only when its row runs.
    // The flag true means Send, false means Post.
    std::vector<std::pair<std::function<CMessage*()>, bool>> messages; // message, sent
    std::vector<std::string> posts;
    std::vector<std::string> others; // what the listeners besides the endpoint receive
};

// The device table is one instance for the whole process, so it is emptied before and after each
// test. The window is attached before the bridge registers, and the teardown runs in reverse, so a
// registered bridge always has a window behind its link.
class ImcBridgeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDeviceIDFilter::Instance().RemoveAllDeviceID();
        m_link.Attach(&m_window);
        m_bridge.Register();
    }
    void TearDown() override
    {
        m_bridge.Unregister();
        m_link.Detach();
        CDeviceIDFilter::Instance().RemoveAllDeviceID();
    }

    PostRecorder m_window;
    CFramePostsLink m_link;
    // The last argument stands in for the database update; the text it returns appears as the
    // result in the 6066 answer.
    CImcBridge m_bridge{m_link, CDeviceIDFilter::Instance(), CFilterMgr::Instance(), nullptr,
                        [](const std::string& path) { return "updated from " + path; }};
};

// The probe hears only these ids, so other messages that a row sends do not appear in its list of
// what others receive.
const std::vector<uint32_t> kOtherIds = {IMC_START, IMC_PAUSE, IMC_STOP, IMC_CLEAR, IMC_IPC_ACTION_DONE};


TEST_F(ImcBridgeFixture, RequestsAndWhatTheyLeaveBehind)
{
    // The rows share one bridge and depend on their order. Start sets state 0, Pause 1 and Stop 2,
    // and each re-broadcast carries the state before it: after the two Starts, Pause reports 0,
    // Stop reports 1, and the Start after Clear reports 2, so Clear leaves the state alone. The
    // flagged Stop is shown with -1 because the bridge does not fill in a state for it.
    const std::vector<Row> rows = {
        {"Start twice: two re-broadcasts, the second with previous state 0",
         {{[] { return Capture<CMsgStart>("TraceDeck", false); }, true},
          {[] { return Capture<CMsgStart>("TraceDeck", false); }, true}},
         {},
         {"6037 TraceDeck was 0", "6037 TraceDeck was 0"}},
        {"Pause, Stop, Clear carry the state before them",
         {{[] { return Capture<CMsgPause>("PlotDesk", false); }, true},
          {[] { return Capture<CMsgStop>("PlotDesk", false); }, true},
          {[] { return Capture<CMsgClear>("PlotDesk", false); }, true},
          {[] { return Capture<CMsgStart>("PlotDesk", false); }, true}},
         {},
         {"6038 PlotDesk was 0", "6039 PlotDesk was 1", "6040 PlotDesk", "6037 PlotDesk was 2"}},
        {"a re-broadcast coming back changes nothing",
         {{[] { return Capture<CMsgStop>("TraceDeck", true); }, false}},
         {},
         {"6039 TraceDeck was -1"}},
        {"database changed for device 2: ignored", {{[] { return DatabaseChanged(2, 0x1234); }, false}}, {}, {}},
        {"database changed for device 0", {{[] { return DatabaseChanged(0, 0x1234); }, false}}, {"213 0", "215 0 100"}, {}},
        {"device 1 connects with protocol 1", {{[] { return DeviceChanged(1, 1, 1); }, false}}, {"203 1 1 1"}, {}},
        {"device 2 connects", {{[] { return DeviceChanged(2, 1, 0); }, false}}, {"203 2 1 0", "222"}, {}},
        {"device 1 removed", {{[] { return DeviceChanged(1, 0, 1); }, false}}, {"203 1 0 1"}, {}},
        {"database update", {{[] { return new CMsgUpdateDatabaseFile("/tmp/x.txt"); }, false}}, {},
         {"6066 IPC_UPDATE_DATABASE: updated from /tmp/x.txt"}},
        {"pcap without the signalling viewer", {{[] { return new CMsgSavePcap; }, false}}, {},
         {"6066 Save pcap: module callflowdesk dont loaded!"}},
        {"messages passed on whole",
         {{[] { return new CMsgRamDumpFileReady("/d/ram.bin"); }, false},
          {[] { return new CMsgSaveLog("/s/a.zip"); }, false},
          {[] { return new CMsgSyncMainTitle("Bench 3"); }, false},
          {[] { return new CMsgSyncSaveInfo("/s/b.zip"); }, false}},
         {"206 /d/ram.bin", "212 /s/a.zip", "title Bench 3", "save info /s/b.zip"},
         {}},
    };
    zirktest::ImcProbe others(kOtherIds);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = others.Count();
        for (const auto& [make, send] : row.messages)
            Deliver(make(), send);
        EXPECT_EQ(m_window.Take(), row.posts);
        EXPECT_EQ(Seen(others, before), row.others);
    }

    // The last unflagged request was PlotDesk's Start; the flagged Stop after it did not change
    // the state.
    EXPECT_EQ(m_bridge.PlayState(), CAPTURE_START);
    // Both devices were sent version 0x1234, but the message for device 2 was ignored, so its
    // version is still 0.
    EXPECT_EQ(m_bridge.DatabaseVersion(0), 0x1234u);
    EXPECT_EQ(m_bridge.DatabaseVersion(2), 0u);
    CDeviceIDFilter& table = CDeviceIDFilter::Instance();
    EXPECT_FALSE(table.IsDeviceIDExist(1)) << "removed with its status";
    EXPECT_TRUE(table.IsDeviceIDExist(2));
    EXPECT_TRUE(CFilterMgr::Instance().GetAllFilter(1)) << "the filter stays when the device goes";

    // The same pcap request again, now with the viewer present. Comparing the raw count shows that
    // not even an undescribed message was sent under the watched ids.
    m_window.callflowLoaded = true;
    const size_t before = others.Count();
    Deliver(new CMsgSavePcap, false);
    EXPECT_EQ(others.Count(), before) << "the signalling viewer answers itself";
}

// The cases run on one list, each starting from what the one before left. Closing "&A" removes
// only the first of the two equal entries. Closing "B&C" then takes out "X&Y", the first entry
// with an inner "&", and "B&C" itself stays. An empty or unknown name removes nothing.
TEST_F(ImcBridgeFixture, ClosingGraphs)
{
    const struct {
        const char* closing;
        std::vector<std::string> left;
    } cases[] = {
        {"", {"&A", "X&Y", "B&C", "Plain", "&A"}},
        {"&A", {"X&Y", "B&C", "Plain", "&A"}},        // no "&" after the first character: the equal entry
        {"B&C", {"B&C", "Plain", "&A"}},              // an inner "&": the first entry that has one
        {"Plain", {"B&C", "&A"}},
        {"Missing", {"B&C", "&A"}},
    };
    // "&A" is added twice to show that one closing message removes one entry.
    for (const char* name : {"&A", "X&Y", "B&C", "Plain", "&A"})
        m_bridge.AddOpenGraph(name);
    for (const auto& c : cases) {
        Deliver(new CMsgClosingGraph(c.closing), true);
        EXPECT_EQ(m_bridge.OpenGraphs(), c.left) << c.closing;
    }
}

// The answers in place, from the real endpoint and from the test double other tests use.
TEST(ImcBridgeAnswers, TheDoubleAgreesWithTheEndpoint)
{
    // Each request straight to the endpoint: its result and what it filled in.
    auto answers = [](ImcListener& endpoint) {
        std::vector<std::string> out;
        // Asks the endpoint directly, without the hub. The answer function reads from the message,
        // so it has to run before DecRef.
        auto ask = [&](CMessage* m, const std::function<std::string()>& answer) {
            const long result = endpoint.OnMsgReceived(m); // before the answer is read
            out.push_back(std::to_string(result) + " " + answer());
            m->DecRef();
        };
        // Device 0 has been given a version and reads as loaded; device 2 has none.
        for (int device : {0, 2}) {
            auto* loaded = new CMsgIsDatabaseLoaded;
            loaded->m_device = device;
            ask(loaded, [loaded] { return loaded->m_loaded ? "loaded" : "not loaded"; });
        }
        auto* folder = new CMsgGetLoggingPath;
        ask(folder, [folder] { return folder->m_folder; });
        // The unflagged Pause moves the state to 1. The flagged Stop is taken as a re-broadcast
        // and ignored, so the state asked for after it is still 1.
        for (CMessage* request : {Capture<CMsgPause>("T", false), Capture<CMsgStop>("T", true)}) {
            ask(request, [] { return ""; });
            auto* state = new CMsgGetPlayState;
            ask(state, [state] { return "state " + std::to_string(state->m_playState); });
        }
        // Neither endpoint has a handler for this id, so each returns -1 and logs one line.
        ask(new CMessage(IMC_IPC_LOG_SAVE_READY), [] { return ""; });
        return out;
    };
    PostRecorder window;
    CFramePostsLink link;
    link.Attach(&window);
    // This bridge is not registered; it is called directly, as the double is. The update function
    // can stay empty because no update is requested here.
    CImcBridge bridge(link, CDeviceIDFilter::Instance(), CFilterMgr::Instance(), nullptr, {});
    bridge.SetLogFolder("/logs/run");
    CMessage* changed = DatabaseChanged(0, 7);
    bridge.OnMsgReceived(changed);
    changed->DecRef();
    // The double gets the same folder and the same version for device 0 as the bridge, as the two
    // lists of answers are compared whole.
    zirktest::FakeMainWindowImc fake;
    fake.SetLoggingPath("/logs/run");
    fake.SetDatabaseVersion(0, 7);

    TraceLogCapture capture;
    const std::vector<std::string> real = answers(bridge);
    // The number in front is the value OnMsgReceived returned: 0 for the questions that are
    // answered in place, -1 for the capture requests and for the unhandled id.
    EXPECT_EQ(real, (std::vector<std::string>{"0 loaded", "0 not loaded", "0 /logs/run", "-1 ", "0 state 1", "-1 ",
                                              "0 state 1", "-1 "}));
    EXPECT_EQ(answers(fake), real);
    ASSERT_TRUE(zirktest::DrainImcHub()); // the re-broadcasts
    const std::string log = capture.Text();
    size_t unknown = 0;
    for (size_t at = log.find("IMC Handler not found, id:6055"); at != std::string::npos;
         at = log.find("IMC Handler not found, id:6055", at + 1))
        ++unknown;
    // One line from the bridge and one from the double, since the capture covers both runs.
    EXPECT_EQ(unknown, 2u) << log;
    link.Detach();
}

TEST_F(ImcBridgeFixture, DeviceFiltersAtStartUpWaitForTheDatabaseAtMost3Seconds)
{
    // The device link's answers: device 0 a trace device, 1 gone, 2 an AT console.
    zirktest::ImcProbe link({IMC_GET_COMMINF}, [](CMessage* message) {
        auto* m = static_cast<CMsgGetCommInf*>(message);
        // Indexed by device number, so only devices 0 to 2 may be asked for.
        const int status[] = {1, 0, 1};
        const int protocol[] = {1, 1, 0};
        m->m_result = 0;
        m->m_status = status[m->m_device];
        m->m_protocolType = protocol[m->m_device];
    });
    CDeviceIDFilter& table = CDeviceIDFilter::Instance();
    // Device 1 is entered beforehand, so that its absence afterwards shows a removal and not
    // merely that it was never added.
    table.AddDeviceID(1, 1);
    const struct {
        const char* name;
        // The unloaded case must come first: the version set for the second case stays in the
        // bridge. 30 polls adding up to 3000 ms means 100 ms for each.
        bool loaded;
        uint64_t waitedMs;
    } cases[] = {{"database not loaded: 30 polls", false, 3000}, {"loaded: no wait", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.loaded) {
            CMessage* changed = DatabaseChanged(0, 9);
            // Called directly on this thread, so the version is in place before InitDeviceFilters
            // looks for it.
            m_bridge.OnMsgReceived(changed);
            changed->DecRef();
        }
        // A new clock for each case, so Slept() counts only this case's waiting.
        zirktest::ManualClock clock;
        m_bridge.InitDeviceFilters(clock);
        EXPECT_EQ(clock.Slept(), c.waitedMs);
        EXPECT_TRUE(table.IsDeviceIDExist(0));
        // Protocol 1 makes device 0 a protocol device. Device 2 reports protocol 0: it is entered
        // in the table too, but not as a protocol device.
        EXPECT_TRUE(table.IsProtocolDevice(0));
        EXPECT_FALSE(table.IsDeviceIDExist(1));
        EXPECT_TRUE(table.IsDeviceIDExist(2));
        EXPECT_FALSE(table.IsProtocolDevice(2));
        EXPECT_TRUE(CFilterMgr::Instance().GetAllFilter(0));
    }
}

} // namespace

namespace {

// A remote "open log and save CSV" goes to the window only with a path it can write.
TEST_F(ImcBridgeFixture, CsvRequestsThatCannotBeWrittenAreAnsweredAtOnce)
{
    zirktest::TempDir dir;
    // A plain file where a folder would be needed, so "plain/out" cannot be made. The answer names
    // "plain", the existing part that blocks the path, and not the missing "out" below it.
    zirktest::WriteFile(dir / "plain", "not a folder");
    const struct {
        const char* name;
        std::string csv;
        std::vector<std::string> posts;
        std::vector<std::string> others;
    } cases[] = {
        {"no path", "", {}, {"6066 OpenLogAndSaveCSVFile: cannot save csv: no path given"}},
        {"below a plain file", dir / "plain/out/a.csv", {},
         {"6066 OpenLogAndSaveCSVFile: cannot save csv to " + (dir / "plain/out/a.csv") + ": " + (dir / "plain") +
          " is not a folder"}},
        {"missing folders below a writable one", dir / "new/deeper/a.csv", {"216 /logs/a.otr"}, {}},
    };
    zirktest::ImcProbe others(kOtherIds);
    for (const auto& c : cases) {
        const size_t before = others.Count();
        auto* request = new CMsgOpenLogAndSaveCSV;
        request->m_logFile = "/logs/a.otr";
        request->m_csvFile = c.csv;
        Deliver(request, false);
        // A request is either answered at once or passed to the window: the two refused cases
        // leave no post, and the accepted one sends no answer.
        EXPECT_EQ(m_window.Take(), c.posts) << c.name;
        EXPECT_EQ(Seen(others, before), c.others) << c.name;
    }
    // The accepted path lies two missing folders deep, and checking that it can be written must
    // not create either of them.
    EXPECT_FALSE(std::filesystem::exists(dir / "new")) << "the folder is the log viewer's to make";
}

} // namespace
