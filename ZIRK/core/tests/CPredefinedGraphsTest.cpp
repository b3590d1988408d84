/*
 * Follows a graph command from the menu to the messages sent to the graph viewer. A command is
 * first turned into a request, which is then opened through a bridge that remembers the graphs
 * already open, and a recorder standing in for the module views writes each call down as text. The
 * tests compare those texts, so the order of calls counts as well as their content. The bridge
 * lives as long as one test, which lets a second run of the same command see what the first one
 * left behind.
 */
#include "CFramePostsLink.h"
#include "CImcBridge.h"
#include "CPredefinedGraphs.h"
#include "CommandIds.h"
#include "ModuleViewsRecorder.h"

#include "core/ImcMessages.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"

#include <gtest/gtest.h>

namespace {

class PredefinedGraphsFixture : public ::testing::Test {
protected:
    // Runs the command and returns the calls it made.
    std::vector<std::string> Run(int command)
    {
        // The recorder collects over the whole test; clearing it first makes the result the calls
        // of this command alone.
        m_views.calls.clear();
        const auto request = CPredefinedGraphs::ForCommand(command);
        // Records the failure without stopping, and the check after it keeps an empty request from
        // being dereferenced. An unknown command thus gives an empty list.
        EXPECT_TRUE(request) << command;
        if (request)
            m_graphs.Open(*request, m_views);
        return m_views.calls;
    }

    // Declared in the order of use: the bridge is built on the link, the graphs on the bridge.
    CFramePostsLink m_link;
    CImcBridge m_bridge{m_link, CDeviceIDFilter::Instance(), CFilterMgr::Instance(), nullptr, {}};
    CPredefinedGraphs m_graphs{m_bridge};
    ModuleViewsRecorder m_views;
};

using Calls = std::vector<std::string>;

TEST_F(PredefinedGraphsFixture, EachCommandSendsItsNameAndLayout)
{
    // Each case expects the viewer to be opened before the request is sent. In the +106 rows the
    // first name is the group's and the others are its curves, separated by commas; +107 carries
    // no text at all.
    const struct {
        int command;
        Calls calls;
    } cases[] = {
        {ID_GRAPH_PHY_UL_FIRST, {"open PlotDesk", "+100 10001 ulGrantNum"}},
        {ID_GRAPH_PHY_UL_FIRST + 8, {"open PlotDesk", "+100 10001 ulNackAck"}},
        {ID_GRAPH_PHY_DL_FIRST + 4, {"open PlotDesk", "+100 10001 riNum_RI1"}}, // 33090
        {ID_GRAPH_PHY_DL_FIRST + 17, {"open PlotDesk", "+100 10001 tb1Ack2Nack"}},
        {ID_GRAPH_PHY_PSM_STATE, {"open PlotDesk", "+100 10001 PHY_PSM_STATE"}},
        {ID_GRAPH_HW_TASK, {"open PlotDesk", "+100 10001 HW_TASK"}},
        {ID_GRAPH_RSRP_SNR, {"open PlotDesk", "+100 20001 RSRP&SNR"}},
        {ID_GRAPH_PREDEFINED, {"open PlotDesk", "+100 20001 Cat1.RSRP@##@Cat1.SNR"}},
        {ID_GRAPH_DATA_THROUGHPUT, {"open PlotDesk", "+100 10001 DATA_THROUGHPUT"}},
        {ID_GRAPH_CACHE_HIT,
         {"open PlotDesk",
          "+106 10001 CACHEHIT,I-Hitrate,F-Hitrate,P-Hitrate1,P-Hitrate2,P-Hitrate3,CP_I-Hitrate"}},
        {ID_GRAPH_FREE_MEM,
         {"open PlotDesk", "+106 10001 FREEMEM,HIS-FREEMEM,CUR-FREEMEM,HIS-CUST-FREEMEM,CUR-CUST-FREEMEM"}},
        {ID_GRAPH_IDLETASK_PERCENT, {"open PlotDesk", "+106 10001 IDLETASK_PERCENT,ApIdleTask,CpIdleTask"}},
        {ID_GRAPH_PS_UL, {"open PlotDesk", "+106 10001 PS_UL,macUlTpt,rlcUlTpt,pdcpUlTpt,drbUlTpt"}},
        {ID_GRAPH_PS_DL, {"open PlotDesk", "+106 10001 PS_DL,macDlTpt,rlcDlTpt,pdcpDlTpt,drbDlTpt"}},
        {ID_GRAPH_APM, {"open PlotDesk", "+107 10001"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.command), c.calls) << c.command;
    // The first number is the two ranges together: 9 uplink commands (offsets 0 to 8) and 18
    // downlink ones (0 to 17). The second is the single commands. The offset 18 tried next is the
    // first one past the downlink range.
    EXPECT_EQ(CPredefinedGraphs::MenuCommands().size(), 27u + 12u);
    EXPECT_FALSE(CPredefinedGraphs::ForCommand(ID_GRAPH_PHY_DL_FIRST + 18));
    EXPECT_FALSE(CPredefinedGraphs::ForCommand(ID_INDICATOR_THROUGHPUT)) << "the pane opens its graph itself";
}

TEST_F(PredefinedGraphsFixture, AnOpenGraphIsActivatedUntilItCloses)
{
    EXPECT_EQ(Run(ID_GRAPH_TXPOWER), (Calls{"open PlotDesk", "+100 10001 TXPOWER"}));
    EXPECT_EQ(Run(ID_GRAPH_TXPOWER), (Calls{"activate PlotDesk TXPOWER"}));
    EXPECT_EQ(Run(ID_GRAPH_CACHE_HIT).size(), 2u);
    EXPECT_EQ(Run(ID_GRAPH_CACHE_HIT), (Calls{"activate PlotDesk CACHEHIT"})) << "a group is kept under its name";
    EXPECT_EQ(m_bridge.OpenGraphs(), (std::vector<std::string>{"TXPOWER", "CACHEHIT"}));

    // The test owns the reference it made and gives it up once the bridge has handled the message.
    auto* closing = new CMsgClosingGraph("TXPOWER");
    m_bridge.OnMsgReceived(closing);
    closing->DecRef();
    // The close message took the name off the bridge's list, so the same command opens the graph
    // anew instead of activating one that is gone.
    EXPECT_EQ(Run(ID_GRAPH_TXPOWER), (Calls{"open PlotDesk", "+100 10001 TXPOWER"}));
}

TEST_F(PredefinedGraphsFixture, WithoutAnyViewNothingIsSentOrRecorded)
{
    m_views.modulesWithoutView.push_back("PlotDesk"); // the graph viewer cannot be opened
    EXPECT_EQ(Run(ID_GRAPH_TXPOWER), (Calls{"open PlotDesk"}));
    // The name may be recorded only when a request went out. Otherwise the next choice would try
    // to activate a graph that does not exist.
    EXPECT_TRUE(m_bridge.OpenGraphs().empty());
    EXPECT_EQ(Run(ID_GRAPH_TXPOWER), (Calls{"open PlotDesk"})) << "the next choice tries again";

    m_views.hasView = true; // another module's view was opened last: it gets the request
    EXPECT_EQ(Run(ID_GRAPH_TXPOWER), (Calls{"open PlotDesk", "+100 10001 TXPOWER"}));
    EXPECT_EQ(m_bridge.OpenGraphs(), (std::vector<std::string>{"TXPOWER"}));
}

} // namespace
