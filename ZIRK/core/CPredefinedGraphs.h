#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CImcBridge;
class IModuleViews;

// The Graph submenu's ready-made graphs: each command's request to the graph viewer
// ("PlotDesk"): a series, a group (its name, then its series) or the APM graph, with the
// layout word (rows in the high 16 bits, columns in the low). Open() opens a graph once and
// brings an open one to the front; the open-graph list is the IMC bridge's, which also drops
// a graph when the graph viewer reports it closed. User-interface thread.
class CPredefinedGraphs {
public:
    static constexpr const char* kModule = "PlotDesk";
    static constexpr uint32_t kOneByOne = 0x10001;
    static constexpr uint32_t kTwoByOne = 0x20001;

    enum class Kind { Series, Group, Apm };
    struct Request {
        Kind kind;
        std::string name;               // series, group or "APM"; the open-graph list's key
        std::vector<std::string> series; // a group's series
        uint32_t layout;
    };

    // The request of a command, none for other commands.
    static std::optional<Request> ForCommand(int command);
    // The commands of the submenu (and 33044, which has no item), not the throughput pane's.
    static std::vector<int> MenuCommands();

    explicit CPredefinedGraphs(CImcBridge& openGraphs) : m_openGraphs(openGraphs) {}

    // Opens the graph or activates it when open. True when a request was sent.
    bool Open(const Request& request, IModuleViews& views);
    // A single-series graph, as the throughput pane opens it.
    bool OpenPredefinedGraph(const std::string& name, uint32_t layout, IModuleViews& views);

private:
    CImcBridge& m_openGraphs;
};
