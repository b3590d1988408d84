// The window's core: its command table, the Type column rule and the live display held while
// a text file is chosen, without a window.
#include "CallflowTestSupport.h"
#include "core/CCallflowDeskSession.h"
#include "core/CDeferredRelease.h"
#include "core/CFavoriteReader.h"
#include "core/ImcMessages.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace cftest;
using Session = CCallflowDeskSession;

TEST(CallflowSessionCommandsTest, EnabledByModeAndRecordState)
{
    using Commands = CCallflowDeskController::Commands;
    const Session::CommandState offline{true, Commands{}};
    const Session::CommandState running{false, Commands{false, true, true}};
    const Session::CommandState paused{false, Commands{true, false, true}};
    const Session::CommandState stopped{false, Commands{true, false, false}};
    // Offline the record state is whatever the controller last had: it never enables recording.
    const Session::CommandState offlineStopped{true, Commands{true, false, false}};
    const std::vector<unsigned> always{Session::SaveAsText, Session::ShowNasAs,   Session::ShowFavorite,
                                       Session::ClearViewer, Session::ShowAsn1Pane, Session::CopyRows,
                                       Session::AddToFavorite};

    const struct {
        const char* name;
        const Session::CommandState& state;
        std::vector<unsigned> enabled;
        std::vector<unsigned> disabled;
    } cases[] = {
        {"offline", offline, {Session::Find, Session::ExportPcap},
         {Session::StartRecord, Session::PauseRecord, Session::StopRecord}},
        {"offline, stopped before", offlineStopped, {Session::Find, Session::ExportPcap},
         {Session::StartRecord, Session::PauseRecord, Session::StopRecord}},
        {"running", running, {Session::PauseRecord, Session::StopRecord},
         {Session::StartRecord, Session::Find, Session::ExportPcap}},
        {"paused", paused, {Session::StartRecord, Session::StopRecord, Session::ExportPcap},
         {Session::PauseRecord, Session::Find}},
        {"stopped", stopped, {Session::StartRecord, Session::ExportPcap},
         {Session::PauseRecord, Session::StopRecord, Session::Find}},
    };
    for (const auto& c : cases) {
        for (unsigned command : c.enabled)
            EXPECT_TRUE(Session::CommandEnabled(command, c.state)) << c.name << ": " << command;
        for (unsigned command : always)
            EXPECT_TRUE(Session::CommandEnabled(command, c.state)) << c.name << ": " << command;
        for (unsigned command : c.disabled)
            EXPECT_FALSE(Session::CommandEnabled(command, c.state)) << c.name << ": " << command;
        EXPECT_FALSE(Session::CommandEnabled(0, c.state)) << c.name << ": an unknown command";
    }
}

TEST(CallflowSessionCommandsTest, TypeColumnComesWithItsChipAndGoesWithout)
{
    using Type = Session::TypeColumn;
    const struct {
        bool wanted;
        int columns;
        Type change;
    } cases[] = {
        {true, CCallflowCache::kFourColumns, Type::insert},
        {true, CCallflowCache::kFiveColumns, Type::keep},
        {false, CCallflowCache::kFiveColumns, Type::remove},
        {false, CCallflowCache::kFourColumns, Type::keep},
        {true, 0, Type::insert}, // a list without columns yet
        {false, 0, Type::keep},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Session::TypeColumnChange(c.wanted, c.columns), c.change) << c.wanted << " " << c.columns;
}

class CallflowSessionTest : public ::testing::Test {
protected:
    // The file's export, waited for; what the window is told to do about it.
    Session::Finished Finish(uint64_t request)
    {
        EXPECT_TRUE(m_session.Exporter().WaitIdle(std::chrono::seconds(10)));
        return m_session.TakeExport(request);
    }
    std::string Path(const char* name) const { return m_services.Dir() / name; }

    SelectionDb m_db;
    Services m_services;
    FrameMessages m_frame;
    zirktest::ManualEventSink m_sink{&m_frame};
    CDeferredRelease m_release;
    Session m_session{m_services.Get(), m_sink, m_release};
};

// The live display holds still while the user chooses a file and runs again once the file is
// written, or at once when the choice is cancelled; a display that was not running stays as it was.
TEST_F(CallflowSessionTest, LiveDisplayHeldWhileChoosingAndRunAgainAfterTheSave)
{
    // Running online: held, and run again on cancel.
    EXPECT_EQ(m_session.BeginChoosing(), CAPTURE_PAUSE);
    m_session.Controller().ApplyPlayState(CAPTURE_PAUSE);
    EXPECT_EQ(m_session.ChoiceCancelled(), CAPTURE_START);
    m_session.Controller().ApplyPlayState(CAPTURE_START);
    EXPECT_EQ(m_session.ChoiceCancelled(), -1) << "once";

    // Held, a file chosen: the wait cursor comes, the display runs again when the file is there.
    EXPECT_EQ(m_session.BeginChoosing(), CAPTURE_PAUSE);
    m_session.Controller().ApplyPlayState(CAPTURE_PAUSE);
    const Session::Started started = m_session.SaveChosenText(Path("held.txt"), CCallflowCache::kFourColumns);
    ASSERT_NE(started.request, 0u);
    EXPECT_TRUE(started.firstWait);
    EXPECT_EQ(started.playState, -1) << "not before the file is written";
    EXPECT_TRUE(m_session.IsWaiting());
    Session::Finished finished = Finish(started.request);
    EXPECT_TRUE(finished.taken);
    EXPECT_TRUE(finished.result.ok) << finished.result.text;
    EXPECT_TRUE(finished.waitsEnded);
    EXPECT_EQ(finished.playState, CAPTURE_START);
    EXPECT_FALSE(m_session.TakeExport(started.request).taken) << "taken once";
    m_session.Controller().ApplyPlayState(CAPTURE_START);

    // Paused by the user: nothing held, nothing run again after the save.
    m_session.Controller().ApplyPlayState(CAPTURE_PAUSE);
    EXPECT_EQ(m_session.BeginChoosing(), -1);
    const Session::Started paused = m_session.SaveChosenText(Path("paused.txt"), CCallflowCache::kFourColumns);
    finished = Finish(paused.request);
    EXPECT_TRUE(finished.taken);
    EXPECT_EQ(finished.playState, -1);

    // Offline: there is no live display to hold.
    m_session.Worker().SetOffline(true);
    m_session.Controller().ApplyPlayState(CAPTURE_START);
    EXPECT_EQ(m_session.BeginChoosing(), -1);
    EXPECT_EQ(m_session.ChoiceCancelled(), -1);
}

// While two exports run the wait lasts until both are done.
TEST_F(CallflowSessionTest, WaitLastsUntilTheLastExport)
{
    EXPECT_EQ(m_session.BeginChoosing(), CAPTURE_PAUSE);
    const Session::Started text = m_session.SaveChosenText(Path("list.txt"), CCallflowCache::kFourColumns);
    const uint64_t pcap = m_session.Exporter().ExportPcap(Path("list.pcap"));
    ASSERT_NE(pcap, 0u);
    EXPECT_FALSE(m_session.BeginWait(pcap)) << "the cursor waits already";
    EXPECT_FALSE(m_session.BeginWait(0)) << "a refused export is not waited for";

    Session::Finished first = Finish(text.request);
    EXPECT_FALSE(first.waitsEnded);
    EXPECT_EQ(first.playState, CAPTURE_START);
    Session::Finished last = Finish(pcap);
    EXPECT_TRUE(last.waitsEnded);
    EXPECT_EQ(last.playState, -1);
    EXPECT_FALSE(m_session.IsWaiting());
}

// Stopping twice (the window's close, then the destructor) is harmless, and nothing runs after.
TEST_F(CallflowSessionTest, StopsOnceAndDropsTheFavouritesReader)
{
    const auto reader = m_session.OpenFavorites();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->IsLive()) << "online: fed by the frame thread";
    m_session.Stop();
    m_session.Stop();
    EXPECT_FALSE(m_session.Worker().IsRunning());
    EXPECT_FALSE(m_session.IsCommandEnabled(Session::Find));
    std::string text;
    EXPECT_FALSE(m_session.TakeDecodedText(1, text));
}
