/*
 * Sends messages through the hub and checks which of them a CIMCMessageWrapper passes on to its
 * observers. Both tests add observers, call Init, send, and finish with Clear. The table test
 * compares what two recording observers collected with the exact list expected. The threaded test
 * holds one handler open to show that removing an observer blocks until its delivery is over.
 */
#include "ImcTestSupport.h"
#include "core/CIMCMessageWrapper.h"
#include "core/COptMessageObject.h"
#include "core/ImcMessages.h"
#include "platform/CEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zirktest::SendNew;

// Records which operations ran.
class Recorder : public COptMessageObject {
public:
    std::vector<std::string> seen;
    void OnMessageLoadingNewLog(CMsgLoadingNewLog*) override { seen.push_back("6025"); }
    void OnMessageNewLogLoaded(CMsgNewLogLoaded*) override { seen.push_back("6026"); }
    void OnMessageDatabaseChanged(CMsgDatabaseChanged*) override { seen.push_back("6027"); }
    void OnMessageShowMessage(CMsgShowMessage*) override { seen.push_back("6032"); }
    void OnMessageStart(CMsgStart*) override { seen.push_back("6037"); }
    void OnMessagePause(CMsgPause*) override { seen.push_back("6038"); }
    void OnMessageStop(CMsgStop*) override { seen.push_back("6039"); }
    void OnMessageClear(CMsgClear*) override { seen.push_back("6040"); }
    void OnMessageRefreshViewerByFilter(CMsgRefrshViewerByFilter*) override { seen.push_back("6056"); }
    void OnMessageSaveCSVOnly(CMsgSaveCSVOnly*) override { seen.push_back("6060"); }
    void OnMessageOmnitraceSigIntervelTime(CMsgOmnitraceSigIntervelTime*) override { seen.push_back("6062"); }
    void OnMessageSetDispFontSize(CMsgSetDispFontSize*) override { seen.push_back("6069"); }
    void OnMessageSyncSaveInfo(CMsgSyncSaveInfo*) override { seen.push_back("6070"); }
    void OnMessageSavingTxtWithZip(CMsgSavingTxtWithZip*) override { seen.push_back("6071"); }
};

} // namespace

TEST(CIMCMessageWrapperTest, RelaysEachKindUnderItsCondition)
{
    // The relayed list is exact and ordered, so an extra, missing or repeated delivery fails the
    // case. An empty list means the message was held back.
    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<std::string> relayed;
    };
    // Neighbouring rows differ in one condition at a time. A 6032 is dropped when its sender is
    // this module, compared without regard to case. A 6040 needs both another sender and the main
    // window flag. A 6027 needs differing versions, so 7 to 7 is silent and 7 to 8 is relayed.
    const Case cases[] = {
        {"6032 from this module", [] { SendNew<CMsgShowMessage>([](auto& m) { m.m_sender = "TraceDeck"; }); }, {}},
        {"6032 from this module, other case", [] { SendNew<CMsgShowMessage>([](auto& m) { m.m_sender = "tracedeck"; }); }, {}},
        {"6032 from another module", [] { SendNew<CMsgShowMessage>([](auto& m) { m.m_sender = "PlotDesk"; }); }, {"6032"}},
        {"6037 request", [] { SendNew<CMsgStart>([](auto& m) { m.m_fromMainWindow = false; }); }, {}},
        {"6037 re-posted", [] { SendNew<CMsgStart>([](auto& m) { m.m_fromMainWindow = true; }); }, {"6037"}},
        {"6038 re-posted", [] { SendNew<CMsgPause>([](auto& m) { m.m_fromMainWindow = true; }); }, {"6038"}},
        {"6039 request", [] { SendNew<CMsgStop>(); }, {}},
        {"6040 own, flagged", [] { SendNew<CMsgClear>([](auto& m) { m.m_sender = "TraceDeck"; m.m_fromMainWindow = true; }); }, {}},
        {"6040 other, request", [] { SendNew<CMsgClear>([](auto& m) { m.m_sender = "PlotDesk"; }); }, {}},
        {"6040 other, flagged", [] { SendNew<CMsgClear>([](auto& m) { m.m_sender = "PlotDesk"; m.m_fromMainWindow = true; }); }, {"6040"}},
        {"6027 same version", [] { SendNew<CMsgDatabaseChanged>([](auto& m) { m.m_versionBefore = m.m_versionAfter = 7; }); }, {}},
        {"6027 new version", [] { SendNew<CMsgDatabaseChanged>([](auto& m) { m.m_versionBefore = 7; m.m_versionAfter = 8; }); }, {"6027"}},
        {"6024 listened, never relayed", [] { SendNew<CMsgDeviceChanged>(); }, {}},
        {"the always-relayed kinds", [] {
             SendNew<CMsgLoadingNewLog>();
             SendNew<CMsgNewLogLoaded>();
             SendNew<CMsgRefrshViewerByFilter>();
             SendNew<CMsgSaveCSVOnly>();
             SendNew<CMsgOmnitraceSigIntervelTime>();
             SendNew<CMsgSetDispFontSize>();
             SendNew<CMsgSyncSaveInfo>();
             SendNew<CMsgSavingTxtWithZip>();
         }, {"6025", "6026", "6056", "6060", "6062", "6069", "6070", "6071"}},
    };
    CIMCMessageWrapper wrapper;
    Recorder first, second;
    wrapper.AddObserver(&first);
    wrapper.AddObserver(&second);
    wrapper.Init();
    wrapper.Init(); // once is enough: a second registration would relay twice
    for (const Case& c : cases) {
        // The recorders live through the whole table, so what the previous case left must go
        // first.
        first.seen.clear();
        second.seen.clear();
        c.send();
        // No wait comes between sending and comparing, so the table relies on SendNew having
        // delivered before it returns.
        EXPECT_EQ(first.seen, c.relayed) << c.name;
        EXPECT_EQ(second.seen, c.relayed) << c.name;
    }
    wrapper.Clear();
    first.seen.clear();
    // A 6025 was relayed without condition in the table, so its absence here can only come from
    // Clear.
    SendNew<CMsgLoadingNewLog>();
    EXPECT_TRUE(first.seen.empty()) << "Clear leaves the hub";
}

TEST(CIMCMessageWrapperTest, RemovingAnObserverWaitsForItsDeliveryToEnd)
{
    // The observer is held in its handler while another thread removes it: removal returns
    // only once the handler is done, so the owner may then destroy it.
    struct Slow : COptMessageObject {
        // The handler sets entered to show it is running, then blocks on release until the test
        // lets it go.
        CEvent entered, release;
        std::atomic<bool> done{false};
        void OnMessageRefreshViewerByFilter(CMsgRefrshViewerByFilter*) override
        {
            entered.Set();
            release.Wait(std::chrono::seconds(10));
            // Set last, so a true value proves the handler got past its wait. It is atomic because
            // the remover thread reads it.
            done = true;
        }
    } slow;
    CIMCMessageWrapper wrapper;
    wrapper.AddObserver(&slow);
    wrapper.Init();
    auto* message = new CMsgRefrshViewerByFilter;
    message->Post();
    message->DecRef();
    // The removal must not start before the handler is running, or RemoveObserver could return at
    // once and the test would prove nothing.
    ASSERT_TRUE(slow.entered.Wait(std::chrono::seconds(10)));
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        wrapper.RemoveObserver(&slow);
        removed = true;
        EXPECT_TRUE(slow.done.load()) << "removed while its delivery still ran";
    });
    // This gives the remover time to enter RemoveObserver, so an early return would show in the
    // flag. The check of done inside the thread does not depend on this delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    // Must come before the join, which would otherwise block until the handler's ten-second wait
    // ran out.
    slow.release.Set();
    remover.join();
    ASSERT_TRUE(zirktest::DrainImcHub());
    wrapper.Clear();
}
