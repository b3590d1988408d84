#pragma once
#include <string>
#include <vector>

class CImcBridge;
class CXMLAdapter;
class IModuleViews;

// The tabs the main window had open, kept in the configuration under "Workspace\TabbedView":
// children whose name contains "Group" hold one element "Tab<i>" per tab (text "false",
// attribute "Name" the module's name, an optional child "Series" naming a graph series).
// The save writes "Group0" only, one element per tab with indexes running on over all
// groups, and leaves out the graph viewer's tabs (their indexes stay used); the restore
// reads every group. User-interface thread.
class CSavedTabs {
public:
    struct Tab {
        std::string module; // the first "Name"
        std::string series; // the first "Series" child's text
    };

    // groups: the module name of each tab, group by group, in tab order; empty for a tab that
    // shows no module view. No group: the previous record stays. Then the file is written.
    static bool Save(CXMLAdapter& config, const std::vector<std::vector<std::string>>& groups);
    // The tabs of the record, in document order; tabs without a "Name" left out.
    static std::vector<Tab> Read(CXMLAdapter& config);
    // Opens the record's modules again; a graph viewer tab with a series reopens its graph,
    // which joins the open-graph list.
    static void Restore(CXMLAdapter& config, IModuleViews& views, CImcBridge& openGraphs);
};
