/*
 * Translates menu commands into graph requests and has the module views show them, one graph per
 * name. ForCommand finds a request by its offset in the PHY list or else in the table, and Open
 * sends it in the form its kind needs. The names of sent graphs are kept in m_openGraphs, which
 * turns a repeated choice into an activation of the existing view.
 */
#include "CPredefinedGraphs.h"

#include "CImcBridge.h"
#include "CommandIds.h"
#include "IModuleViews.h"

#include <map>

namespace {

using Request = CPredefinedGraphs::Request;
using Kind = CPredefinedGraphs::Kind;
constexpr uint32_t k11 = CPredefinedGraphs::kOneByOne;

// The PHY entries send their menu texts, 33077 onwards.
const std::vector<std::string> kPhySeries = {
    "ulGrantNum", "ulBler",      "ulAvgPrb",    "ulAvgMcs",    "txTpt",     "ulPower",     "ta",
    "ulAck2Dtx",  "ulNackAck",   "dlGrantNum",  "rxTptTotal",  "sinr",      "dlAvgPrb",    "riNum_RI1",
    "riNum_RI2",  "tb0GrantNum", "tb0Bler",     "tb0WbCqi",    "tb0AvgMcs", "tb0RxTpt",    "tb0Ack2Nack",
    "tb1GrantNum", "tb1Bler",    "tb1WbCqi",    "tb1AvgMcs",   "tb1RxTpt",  "tb1Ack2Nack"};

// Built on the first call. The map sorts by command id, which also sets the order in which
// MenuCommands lists these entries.
const std::map<int, Request>& Others()
{
    static const std::map<int, Request> table = {
        {ID_GRAPH_PHY_PSM_STATE, {Kind::Series, "PHY_PSM_STATE", {}, k11}},
        {ID_GRAPH_HW_TASK, {Kind::Series, "HW_TASK", {}, k11}},
        {ID_GRAPH_TXPOWER, {Kind::Series, "TXPOWER", {}, k11}},
        {ID_GRAPH_CACHE_HIT,
         {Kind::Group, "CACHEHIT",
          {"I-Hitrate", "F-Hitrate", "P-Hitrate1", "P-Hitrate2", "P-Hitrate3", "CP_I-Hitrate"}, k11}},
        {ID_GRAPH_FREE_MEM,
         {Kind::Group, "FREEMEM", {"HIS-FREEMEM", "CUR-FREEMEM", "HIS-CUST-FREEMEM", "CUR-CUST-FREEMEM"}, k11}},
        {ID_GRAPH_IDLETASK_PERCENT, {Kind::Group, "IDLETASK_PERCENT", {"ApIdleTask", "CpIdleTask"}, k11}},
        {ID_GRAPH_APM, {Kind::Apm, "APM", {}, k11}},
        {ID_GRAPH_PS_UL, {Kind::Group, "PS_UL", {"macUlTpt", "rlcUlTpt", "pdcpUlTpt", "drbUlTpt"}, k11}},
        {ID_GRAPH_PS_DL, {Kind::Group, "PS_DL", {"macDlTpt", "rlcDlTpt", "pdcpDlTpt", "drbDlTpt"}, k11}},
        {ID_GRAPH_RSRP_SNR, {Kind::Series, "RSRP&SNR", {}, CPredefinedGraphs::kTwoByOne}},
        {ID_GRAPH_DATA_THROUGHPUT, {Kind::Series, "DATA_THROUGHPUT", {}, k11}},
        {ID_GRAPH_PREDEFINED, {Kind::Series, "Cat1.RSRP@##@Cat1.SNR", {}, CPredefinedGraphs::kTwoByOne}},
    };
    return table;
}

} // namespace

std::optional<Request> CPredefinedGraphs::ForCommand(int command)
{
    // The id's distance from the first PHY command is the list index: first + 3 is "ulAvgMcs". A
    // name inserted in the middle of the list would therefore shift the commands after it.
    const int phy = command - ID_GRAPH_PHY_UL_FIRST;
    if (phy >= 0 && phy < static_cast<int>(kPhySeries.size()))
        return Request{Kind::Series, kPhySeries[static_cast<size_t>(phy)], {}, kOneByOne};
    const auto it = Others().find(command);
    if (it == Others().end())
        return std::nullopt;
    return it->second;
}

std::vector<int> CPredefinedGraphs::MenuCommands()
{
    std::vector<int> commands;
    for (size_t i = 0; i < kPhySeries.size(); ++i)
        commands.push_back(ID_GRAPH_PHY_UL_FIRST + static_cast<int>(i));
    for (const auto& [command, request] : Others())
        commands.push_back(command);
    return commands;
}

bool CPredefinedGraphs::Open(const Request& request, IModuleViews& views)
{
    // The name alone is the key, so a request with the same name but another layout only brings
    // the open graph forward. False here means nothing new was opened.
    if (m_openGraphs.IsGraphOpen(request.name)) {
        views.ActivateViews(kModule, request.name);
        return false;
    }
    views.OpenModule(kModule);
    // Without any module view in this run nothing is recorded, so the next choice tries again.
    if (!views.HasLastView())
        return false;
    switch (request.kind) {
    case Kind::Series:
        views.SendSeries(request.layout, request.name);
        break;
    case Kind::Group: {
        // The group's name goes first and its series follow, as in "IDLETASK_PERCENT",
        // "ApIdleTask", "CpIdleTask".
        std::vector<std::string> list{request.name};
        list.insert(list.end(), request.series.begin(), request.series.end());
        views.SendGroup(request.layout, list);
        break;
    }
    case Kind::Apm:
        // Only the layout is sent; the request's name serves just for the open-graph record.
        views.SendApm(request.layout);
        break;
    }
    // Recorded only after sending, so the early returns above leave no entry that would block a
    // later try.
    m_openGraphs.AddOpenGraph(request.name);
    return true;
}

bool CPredefinedGraphs::OpenPredefinedGraph(const std::string& name, uint32_t layout, IModuleViews& views)
{
    // Shares the open-graph record with the menu, so a name already opened from there is activated
    // rather than sent again.
    return Open({Kind::Series, name, {}, layout}, views);
}
