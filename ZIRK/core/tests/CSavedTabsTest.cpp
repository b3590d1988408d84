/*
 * Checks how CSavedTabs writes the open tabs under TabbedView in the configuration file and
 * reopens them from that record. A test first puts a record into a file in a temporary folder and
 * loads it into m_config, which is null until then. It then saves and looks at the file's text, or
 * restores and compares the calls that m_views recorded. Because the text is read back from disk,
 * Save must have written the file by the time it returns.
 */
#include "CFramePostsLink.h"
#include "CImcBridge.h"
#include "CSavedTabs.h"
#include "ModuleViewsRecorder.h"

#include "core/CXMLAdapter.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Calls = std::vector<std::string>;

class SavedTabsFixture : public ::testing::Test {
protected:
    // A configuration file holding the given record (the inside of <Workspace>).
    void WriteRecord(const std::string& inside)
    {
        zirktest::WriteFile(m_path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config><Common><X>1</X></Common>"
                                    "<Workspace>" + inside + "</Workspace></config>\n");
        // Built after the write, so that the adapter starts from the new file and not from the
        // record of an earlier case.
        m_config = std::make_unique<CXMLAdapter>(m_path);
    }
    // The file without its indentation.
    std::string Record()
    {
        std::string text = zirktest::ReadFile(m_path);
        // Spaces stay, since they separate attributes; without line breaks and tabs a test can
        // search for neighbouring elements as one string.
        std::erase_if(text, [](char c) { return c == '\n' || c == '\t'; });
        return text;
    }
    // An XML parser other than ours reads the file.
    bool PythonParses()
    {
        // The path goes to the script as an argument, in single quotes for the shell. A parse
        // error ends python with a non-zero status, which makes the result false.
        const std::string command = "python3 -c \"import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])\" '" +
                                    m_path + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    Calls Restore()
    {
        m_views.calls.clear();
        CSavedTabs::Restore(*m_config, m_views, m_bridge);
        return m_views.calls;
    }

    zirktest::TempDir m_dir;
    // Members are built in the order declared: m_path needs m_dir, and m_bridge needs m_link, so
    // these pairs must keep their order.
    std::string m_path = m_dir / "zirk.xml";
    std::unique_ptr<CXMLAdapter> m_config;
    CFramePostsLink m_link;
    CImcBridge m_bridge{m_link, CDeviceIDFilter::Instance(), CFilterMgr::Instance(), nullptr, {}};
    ModuleViewsRecorder m_views;
};

TEST_F(SavedTabsFixture, GraphTabsKeepTheirIndexAndTheNextStartReopensTheRest)
{
    WriteRecord("<TabbedView><Group0><Tab0 Name=\"Audio\">false</Tab0><Tab5 Name=\"Command\">false</Tab5></Group0>"
                "<Tabs><Tab0 Name=\"Audio\">false</Tab0></Tabs></TabbedView>");
    // PlotDesk is a graph tab at index 1, and the bridge has no open graph for it. It is left out,
    // yet CallflowDesk is still written as Tab2.
    ASSERT_TRUE(CSavedTabs::Save(*m_config, {{"TraceDeck", "PlotDesk", "CallflowDesk"}}));
    ASSERT_TRUE(PythonParses()) << Record();
    const std::string record = Record();
    EXPECT_NE(record.find("<Tab0 Name=\"TraceDeck\">false</Tab0>"), std::string::npos) << record;
    EXPECT_NE(record.find("<Tab2 Name=\"CallflowDesk\">false</Tab2>"), std::string::npos) << record;
    EXPECT_EQ(record.find("Tab1"), std::string::npos) << "the graph's tab is left out";
    EXPECT_EQ(record.find("Command"), std::string::npos) << "the old tabs go";
    EXPECT_NE(record.find("<Tabs>"), std::string::npos) << "a child without Group in its name stays";

    // A second adapter on the same file plays the next start: what it restores can come from the
    // disk alone.
    m_config = std::make_unique<CXMLAdapter>(m_path);
    EXPECT_EQ(Restore(), (Calls{"open TraceDeck", "open CallflowDesk"}));
}

TEST_F(SavedTabsFixture, GroupsRunOnInOneGroupWithOneNameEach)
{
    WriteRecord("");
    ASSERT_TRUE(CSavedTabs::Save(*m_config, {{"TraceDeck", "Audio"}, {"CallflowDesk"}}));
    ASSERT_TRUE(PythonParses()) << Record();
    // The second group's first tab continues the count of the first group: indexes 0 and 1, then
    // 2, all under Group0.
    EXPECT_NE(Record().find("<Group0><Tab0 Name=\"TraceDeck\">false</Tab0><Tab1 Name=\"Audio\">false</Tab1>"
                            "<Tab2 Name=\"CallflowDesk\">false</Tab2></Group0>"),
              std::string::npos)
        << Record();
    // Saved again over its own record: still one element and one name per tab.
    ASSERT_TRUE(CSavedTabs::Save(*m_config, {{"Audio"}}));
    ASSERT_TRUE(PythonParses()) << Record();
    EXPECT_NE(Record().find("<Group0><Tab0 Name=\"Audio\">false</Tab0></Group0>"), std::string::npos) << Record();
}

TEST_F(SavedTabsFixture, NoTabGroupLeavesThePreviousRecord)
{
    WriteRecord("<TabbedView><Group0><Tab0 Name=\"Audio\">false</Tab0></Group0></TabbedView>");
    const std::string before = Record();
    // An empty list of groups is refused with false, which differs from saving over the old tabs
    // as above.
    EXPECT_FALSE(CSavedTabs::Save(*m_config, {}));
    EXPECT_EQ(Record(), before);
}

TEST_F(SavedTabsFixture, RestoreReadsEveryGroupAndGraphSeries)
{
    const struct {
        const char* name;
        const char* record;
        Calls calls;
        std::vector<std::string> graphs;
    } cases[] = {
        {"groups by name", 
         "<TabbedView><MyGroup><Tab0 Name=\"TraceDeck\">false</Tab0></MyGroup>"
         "<Tabs><Tab0 Name=\"Audio\">false</Tab0></Tabs><Group7><X/><Tab1>false</Tab1>"
         "<Tab2 Name=\"Logger\">false</Tab2></Group7></TabbedView>",
         {"open TraceDeck", "open Logger"}, {}},
        {"a graph with its series",
         "<TabbedView><Group0><Tab0 Name=\"PlotDesk\">false<Series>RSRP&amp;SNR</Series></Tab0></Group0></TabbedView>",
         {"open PlotDesk", "+100 0 RSRP&SNR"}, {"RSRP&SNR"}},
        {"a graph without one", "<TabbedView><Group0><Tab0 Name=\"PlotDesk\">false</Tab0></Group0></TabbedView>",
         {}, {}},
        {"no record", "", {}, {}},
    };
    // A bridge of its own for each case keeps graphs opened by an earlier row out of OpenGraphs.
    for (const auto& c : cases) {
        WriteRecord(c.record);
        CImcBridge bridge{m_link, CDeviceIDFilter::Instance(), CFilterMgr::Instance(), nullptr, {}};
        m_views = {};
        CSavedTabs::Restore(*m_config, m_views, bridge);
        EXPECT_EQ(m_views.calls, c.calls) << c.name;
        EXPECT_EQ(bridge.OpenGraphs(), c.graphs) << c.name;
    }
}

} // namespace
