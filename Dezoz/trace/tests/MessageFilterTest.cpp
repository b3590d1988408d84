// The process-wide message filter and the device table.
#include "RenderTestSupport.h"

#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "trace/filter/CAllFilterEx.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/filter/COmnitraceFilterEx.h"
#include "trace/filter/IOmnitraceFilterEvent.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

using rendertest::Def;
using rendertest::Omni;
using rendertest::TestDb;
using rendertest::Words;

namespace {

// Turns each callback into a string, so a test can compare kind, arguments and order of the events
// in one go. The filter is handed a plain pointer to it, so tests detach the listener with
// AddOjbect(nullptr) before it goes out of scope, which happens before TearDown runs.
class RecordingListener : public IOmnitraceFilterEvent {
public:
    void OnFilterChanged(uint32_t msgId, int pass) override
    {
        events.push_back("changed " + std::to_string(msgId) + " " + std::to_string(pass));
    }
    void OnFilterTableReloaded() override { events.push_back("reloaded"); }
    void OnAllFiltersChanged(int pass) override { events.push_back("all " + std::to_string(pass)); }
    std::vector<std::string> events;
};

// Ids 1 to 3. Three definitions share id 1, so id 3 has message index 4 while the
// database holds only three ids.
const std::vector<Def>& Defs()
{
    // The definitions take the indexes 0 to 4 in this order: id 1 has 0 to 2, id 2 has 3 and id 3
    // has 4. Tests that address flags by index rely on this.
    static const std::vector<Def> defs = {
        {1, "M", "a", "MVTEL_TRACE(\"a\");"}, {1, "M", "b", "MVTEL_TRACE(\"b\");"},
        {1, "M", "c", "MVTEL_TRACE(\"c\");"}, {2, "M", "d", "MVTEL_TRACE(\"d\");"},
        {3, "N", "e", "MVTEL_TRACE(\"e\");"},
    };
    return defs;
}

class MessageFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is shared by the whole process, so a set left by another test must go first.
        // No set is built here: each test does that itself, after it has prepared the database
        // and, where needed, the default file.
        CFilterMgr::Instance().DeleteOldFilter(0);
        m_db.Load(CHIP_MV210, Defs());
    }
    void TearDown() override { CFilterMgr::Instance().DeleteOldFilter(0); }

    static std::shared_ptr<CZIRKMessage> Msg(uint32_t id) { return Omni(CHIP_MV210, id, Words({0})); }
    // Returns 1 or 0, so the sum over the three ids counts how many are visible.
    static int Pass(uint32_t id) { return CFilterMgr::Instance().IsFilterPass(0, Msg(id)); }
    // Needs a set that has been built. The reference points into that set, so it must not be used
    // after DeleteOldFilter.
    static COmnitraceFilterEx& Filter()
    {
        auto set = CFilterMgr::Instance().GetAllFilter(0);
        EXPECT_NE(set, nullptr);
        return *set->GetOmnitraceFilter();
    }
    void WriteDefaultFile(const std::string& text)
    {
        zirktest::WriteFile(m_db.Dir() / COmnitraceFilterEx::kDefaultFileName, text);
    }

    TestDb m_db;
};

TEST_F(MessageFilterTest, WithoutASetEverythingPasses)
{
    EXPECT_EQ(CFilterMgr::Instance().GetAllFilter(0), nullptr);
    EXPECT_EQ(Pass(2), 1);
    EXPECT_EQ(CFilterMgr::Instance().IsFilterPass(0, nullptr), 1);
    // Without a set there is no table to change: both calls do nothing and do not create one, so
    // id 2 still passes.
    CFilterMgr::Instance().CloseEntireFilter();
    CFilterMgr::Instance().SetFilterPass(0, 0, 2, 0);
    EXPECT_EQ(Pass(2), 1);
}

TEST_F(MessageFilterTest, WhatPassesAClosedFilter)
{
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    // Clears every flag in the table. What still passes below is what the filter has no flag for:
    // other protocols, messages too short to hold an id, and undefined ids.
    CFilterMgr::Instance().CloseEntireFilter();
    EXPECT_EQ(Pass(2), 0);
    EXPECT_EQ(Pass(3), 0);
    auto& mgr = CFilterMgr::Instance();
    EXPECT_EQ(mgr.IsFilterPass(0, tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, "text")), 1);
    EXPECT_EQ(mgr.IsFilterPass(0, tracetest::Message(CZIRKMessage::PROTOCOL_OMNITRACE, "")), 1);
    // Seven bytes are less than the 8-byte header; the id word alone would read as id 2.
    EXPECT_EQ(mgr.IsFilterPass(0, tracetest::Message(CZIRKMessage::PROTOCOL_OMNITRACE, Words({2}) + "abc")), 1);
    EXPECT_EQ(Pass(99), 1); // an id the database does not define
    mgr.OpenEntireFilter();
    EXPECT_EQ(Pass(2), 1);
}

TEST_F(MessageFilterTest, SettersAndTheListener)
{
    auto& mgr = CFilterMgr::Instance();
    // Registering a pane also builds the set, which Filter() needs on the next lines.
    mgr.RegisterFilterPane(0);
    RecordingListener listener;
    Filter().AddOjbect(&listener);

    mgr.SetFilterPass(0, 0, 2, 0);
    EXPECT_EQ(Pass(2), 0);
    EXPECT_EQ(Pass(1), 1);
    mgr.SetFilterPass(0, 0, 99, 0); // unknown: nothing changes, nobody is told
    mgr.SetFilterPass(0, 1, 1, 0);  // another kind: no effect
    EXPECT_EQ(Pass(1), 1);
    // UpdateFilter writes the same flag as SetFilterPass but does not notify, so the list below
    // holds just the change of id 2.
    Filter().UpdateFilter(1, 0); // not told
    EXPECT_EQ(Pass(1), 0);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"changed 2 0"}));

    listener.events.clear();
    mgr.CloseEntireFilter();
    EXPECT_EQ(Pass(1) + Pass(2) + Pass(3), 0);
    mgr.OpenEntireFilter();
    EXPECT_EQ(Pass(1) + Pass(2) + Pass(3), 3);
    // Works as a close of everything followed by opening one id, and the listener is told of both
    // steps: "all 0", then "changed 3 1".
    mgr.HideAllExceptOne(0, 0, 3);
    EXPECT_EQ(Pass(1), 0);
    EXPECT_EQ(Pass(2), 0);
    EXPECT_EQ(Pass(3), 1);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"all 0", "all 1", "all 0", "changed 3 1"}));

    // Detaches the listener; the setter that follows must leave the count at the four events
    // recorded so far.
    Filter().AddOjbect(nullptr);
    mgr.SetFilterPass(0, 0, 2, 1);
    EXPECT_EQ(listener.events.size(), 4u);
}

// Every message the database defines has its own flag, also one whose index is beyond the
// number of ids because several definitions share an id.
TEST_F(MessageFilterTest, TableCoversEveryMessageIndex)
{
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    EXPECT_EQ(CBankWrapper::Instance(0)->GetMaxOmnitraceIDs(), 3);
    EXPECT_EQ(CBankWrapper::Instance(0)->GetMsgIndexFromTree(3), 4u);
    // The highest index is 4, so the table needs at least five flags. Sizing it by the three ids
    // would leave id 3 without one.
    EXPECT_GE(Filter().GetFilterLength(), 5);
    EXPECT_EQ(Pass(3), 1);
    CFilterMgr::Instance().SetFilterPass(0, 0, 3, 0);
    EXPECT_EQ(Pass(3), 0);
    EXPECT_EQ(Pass(2), 1);
    // Index 4 belongs to id 3 and index 3 to id 2, so hiding id 3 must not touch its neighbour.
    EXPECT_EQ(Filter().GetPassAt(4), 0);
    EXPECT_EQ(Filter().GetPassAt(3), 1);
}

// A database loaded after the set was built can give a message an index beyond the table:
// it is hidden and logged until the set is rebuilt, and setters leave the table alone.
TEST_F(MessageFilterTest, IndexBeyondTheTableAfterAReload)
{
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    // Taken before the reload, since this is the length the table keeps until the set is rebuilt.
    const int length = Filter().GetFilterLength();
    std::vector<Def> more = Defs();
    // Module "A" sorts before "M" and "N", so the ten new messages come first although their ids
    // are higher, and id 3 moves from index 4 to 14.
    for (uint32_t i = 0; i < 10; ++i)
        more.emplace_back(100 + i, "A", "x" + std::to_string(i), "MVTEL_TRACE(\"x\");");
    m_db.Load(CHIP_MV210, more);
    // The rest of the test means something only if the new index really lies outside the old
    // table, so a failure here ends it.
    ASSERT_GE(CBankWrapper::Instance(0)->GetMsgIndexFromTree(3), static_cast<uint32_t>(length));

    TraceLogCapture log;
    EXPECT_EQ(Pass(3), 0);
    CFilterMgr::Instance().SetFilterPass(0, 0, 3, 1);
    Filter().UpdateFilter(3, 1);
    EXPECT_EQ(Pass(3), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("get msg index error, index : 14, maxid:" + std::to_string(length) + ", msgid:3"),
              std::string::npos)
        << text;

    // The rebuild sizes the table for the reloaded database, so id 3 has a flag again and passes
    // by default.
    CFilterMgr::Instance().RefreshFilterPane(0, 0);
    EXPECT_EQ(Pass(3), 1);
}

TEST_F(MessageFilterTest, DefaultFilterFile)
{
    // Each line holds core, module, name and flag. A flag of "01" shows its message and "10" hides
    // it, so it is not read as a number where nonzero means visible. Message e has no flag field
    // and stays visible, and the unknown name changes none of the three ids.
    WriteDefaultFile("[Omnitrace_Filters]\r\n"
                     ",M,b,0\r\n"
                     ",M,a,01\r\n" // same message as b: the later line wins
                     ",M,d,10\r\n"
                     ",N,e\r\n"    // two commas: names no message
                     "\r\n"
                     "PS,X,unknown,0\r\n"
                     "[END]\r\n");
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    EXPECT_EQ(Pass(1), 1);
    EXPECT_EQ(Pass(2), 0);
    EXPECT_EQ(Pass(3), 1);

    // A rebuild brings back the file's selection and forgets later changes.
    CFilterMgr::Instance().SetFilterPass(0, 0, 1, 0);
    CFilterMgr::Instance().SetFilterPass(0, 0, 2, 1);
    // The refresh names pane 1 while Pass asks pane 0; the result shows there too because the
    // panes share one set.
    CFilterMgr::Instance().RefreshFilterPane(1, 0);
    EXPECT_EQ(Pass(1), 1);
    EXPECT_EQ(Pass(2), 0);

    // The file is read at every build.
    WriteDefaultFile("");
    // An empty file selects nothing, so every message falls back to visible, including id 2, which
    // the earlier file had hidden.
    CFilterMgr::Instance().RefreshFilterPane(0, 0);
    EXPECT_EQ(Pass(2), 1);
}

TEST_F(MessageFilterTest, MissingOrUnreadableDefaultFile)
{
    // The first round has no file at all, the second a folder of that name, so the path exists but
    // cannot be read as text. Both must leave all three messages visible.
    for (const bool folder : {false, true}) {
        if (folder)
            std::filesystem::create_directories(m_db.Dir() / COmnitraceFilterEx::kDefaultFileName);
        CFilterMgr::Instance().RefreshFilterPane(0, 0);
        EXPECT_EQ(Pass(1) + Pass(2) + Pass(3), 3) << (folder ? "folder" : "missing");
    }
}

TEST_F(MessageFilterTest, OneSetForEveryPane)
{
    auto& mgr = CFilterMgr::Instance();
    for (int pane : {0, 1, 2})
        EXPECT_EQ(mgr.RegisterFilterPane(pane), 1);
    const auto set = mgr.GetAllFilter(0);
    EXPECT_EQ(mgr.GetAllFilter(1), set);
    EXPECT_EQ(mgr.GetAllFilter(2), set);
    // Asking for a default set when one exists reports success and keeps it, so the flags already
    // chosen are not lost.
    EXPECT_EQ(mgr.AddNewDefaultFilter(2), 1);
    EXPECT_EQ(mgr.GetAllFilter(0), set);
}

TEST_F(MessageFilterTest, UpdateFilterBufferHidesEverythingQuietly)
{
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    RecordingListener listener;
    Filter().AddOjbect(&listener);
    // Sets every flag to 0 like CloseEntireFilter, but the listener hears nothing.
    Filter().UpdateFilterBuffer();
    EXPECT_EQ(Pass(1) + Pass(2) + Pass(3), 0);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_TRUE(Filter().SetPassAt(3, 1)); // the dialog writes by index
    EXPECT_EQ(Pass(2), 1);
    // Valid indexes end at length - 1. A write at the length is refused with false, and a read at
    // -1 gives -1, which differs from both flag values.
    EXPECT_FALSE(Filter().SetPassAt(Filter().GetFilterLength(), 1));
    EXPECT_EQ(Filter().GetPassAt(-1), -1);
    Filter().AddOjbect(nullptr);
}

// Viewer threads test messages while the dialog replaces and edits the table.
TEST_F(MessageFilterTest, PassTestsWhileTheTableIsReplaced)
{
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    // Held for the whole test, so the edits below work on one set without asking the manager each
    // time.
    const auto set = CFilterMgr::Instance().GetAllFilter(0);
    std::atomic<bool> stop{false};
    std::atomic<long> tests{0};
    std::vector<std::thread> viewers;
    for (int t = 0; t < 2; ++t)
        viewers.emplace_back([&] {
            // Each thread builds its own message, so the filter is what the threads share. The
            // result of the test is ignored, as it depends on which edit came last.
            const auto m = Msg(2);
            while (!stop) {
                CFilterMgr::Instance().IsFilterPass(0, m);
                ++tests;
            }
        });
    // Runs at least 200 rounds and goes on until 1000 tests have been counted, so threads that
    // start slowly still overlap with the edits. The index i % 5 walks over all five flags.
    for (int i = 0; i < 200 || tests < 1000; ++i) {
        set->GetOmnitraceFilter()->UpdateFilterBuffer();
        set->GetOmnitraceFilter()->SetPassAt(i % 5, 1);
        set->GetOmnitraceFilter()->SetFilterPass(2, i % 2);
    }
    // Must come before the joins, since the viewers loop until they see it.
    stop = true;
    for (auto& v : viewers)
        v.join();
    EXPECT_GE(tests.load(), 1000);
}

TEST(DeviceIDFilterTest, Slots)
{
    auto& devices = CDeviceIDFilter::Instance();
    // The table is shared by the process, so the test empties it at both ends.
    devices.RemoveAllDeviceID();
    EXPECT_EQ(devices.IsDeviceEnabled(1), 1); // absent devices count as enabled
    EXPECT_EQ(devices.IsDeviceIDExist(1), 0);
    devices.AddDeviceID(1, 1);
    devices.AddDeviceID(2, 4);
    EXPECT_EQ(devices.IsDeviceIDExist(1), 1);
    EXPECT_EQ(devices.IsProtocolDevice(1), 1);
    EXPECT_EQ(devices.IsProtocolDevice(2), 0);
    devices.SetDeviceState(1, 0);
    EXPECT_EQ(devices.IsDeviceEnabled(1), 0);
    std::vector<int> enabled{7, 8};
    // The list is appended to, not replaced, and the return value is its whole size: 7 and 8 were
    // there, device 1 is disabled, device 2 is added, which makes 3.
    EXPECT_EQ(devices.GetEnabledDevices(enabled), 3);
    EXPECT_EQ(enabled, (std::vector<int>{7, 8, 2}));

    // Numbers outside the slots are ignored by the setters and count as disabled, unlike an absent
    // device with a valid number, which counts as enabled.
    for (int bad : {3, -1}) {
        devices.AddDeviceID(bad, 1);
        devices.SetDeviceState(bad, 1);
        EXPECT_EQ(devices.IsDeviceIDExist(bad), 0);
        EXPECT_EQ(devices.IsDeviceEnabled(bad), 0);
        EXPECT_EQ(devices.IsProtocolDevice(bad), 0);
    }
    devices.DeleteDeviceID(2);
    EXPECT_EQ(devices.IsDeviceIDExist(2), 0);
    EXPECT_EQ(devices.IsProtocolDevice(2), 0);
    devices.RemoveAllDeviceID();
    enabled.clear();
    EXPECT_EQ(devices.GetEnabledDevices(enabled), 0);
}

// Every line of the shipped default filter names a message of both sample databases.
TEST(ShippedDefaultFilterTest, NamesTheSampleMessages)
{
    const std::string program = ZIRK_PROGRAM_DIR;
    const std::string text = zirktest::ReadFile(program + "/" + COmnitraceFilterEx::kDefaultFileName);
    CDatabaseKey key;
    std::string error;
    ASSERT_TRUE(CDatabaseKey::LoadFile(program + "/config/dbkey", key, error)) << error;
    for (const char* file : {"DB/reports.txt", "DB/reports-n.txt"}) {
        CDataReader reader;
        // The key has to be set before the database is loaded.
        reader.SetKey(key);
        ASSERT_TRUE(reader.LoadDataBase(program + "/" + file));
        // A new stream for each database, because the loop below reads it to the end.
        std::istringstream lines(text);
        std::string line;
        int named = 0;
        while (std::getline(lines, line)) {
            // getline removes the line feed but leaves the carriage return, which would otherwise
            // end up in the flag.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line.front() == '[')
                continue;
            std::istringstream fields(line);
            std::string core, module, name, flag;
            std::getline(fields, core, ',');
            std::getline(fields, module, ',');
            std::getline(fields, name, ',');
            // Reads to the end of the line without a delimiter, so a surplus comma would land in
            // the flag and fail the comparison with "1".
            std::getline(fields, flag);
            int report = 0;
            uint32_t id = 0;
            EXPECT_TRUE(reader.OmnitraceNameToID(core, module, name, report, id)) << file << ": " << line;
            EXPECT_EQ(flag, "1") << line;
            ++named;
        }
        // An empty file would pass the loop without a single check, so at least one line must have
        // named a message.
        EXPECT_GT(named, 0);
    }
}

} // namespace
