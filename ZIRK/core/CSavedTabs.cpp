/*
 * Stores the open module tabs in the XML configuration and opens them again. Saving empties the
 * old group elements, writes the new tabs and flushes the file. Restoring first reads the record
 * into plain values, then drives the views from that list, so no XML node is held while modules
 * open.
 */
#include "CSavedTabs.h"

#include "CImcBridge.h"
#include "CPredefinedGraphs.h"
#include "IModuleViews.h"

#include "core/CXMLAdapter.h"

#include <rapidxml.hpp>

#include <string_view>
#include <vector>

namespace {

constexpr const char* kRecord = "Workspace\\TabbedView";
using Node = CXMLAdapter::Node;

bool IsGroup(const Node* node)
{
    return std::string_view(node->name(), node->name_size()).find("Group") != std::string_view::npos;
}

const Node* FirstElement(const Node* parent)
{
    // Text and comment nodes are siblings of the elements in rapidxml, so the type has to be
    // checked.
    for (const Node* node = parent ? parent->first_node() : nullptr; node; node = node->next_sibling()) {
        if (node->type() == rapidxml::node_element)
            return node;
    }
    return nullptr;
}

std::string Text(const Node* node)
{
    return node ? std::string(node->value(), node->value_size()) : std::string();
}

// Empties every group element through the store, which takes its lock for each change.
void ClearGroups(CXMLAdapter& config)
{
    // The names are copied before anything is removed, so the walk never steps over nodes that the
    // removal changes.
    std::vector<std::string> groups;
    if (const Node* record = config.FindChild(kRecord)) {
        for (const Node* group = record->first_node(); group; group = group->next_sibling()) {
            if (group->type() == rapidxml::node_element && IsGroup(group))
                groups.emplace_back(group->name(), group->name_size());
        }
    }
    for (const std::string& group : groups) {
        const std::string path = std::string(kRecord) + "\\" + group;
        // The path is looked up again on each pass, because the previous removal took away the
        // node found before. The break below keeps a child that cannot be removed from looping
        // forever.
        while (const Node* child = FirstElement(config.FindChild(path))) {
            const std::string name(child->name(), child->name_size());
            if (!CXMLAdapter::IsValidName(name))
                break; // no path reaches it
            config.Remove(path + "\\" + name);
        }
    }
}

} // namespace

bool CSavedTabs::Save(CXMLAdapter& config, const std::vector<std::vector<std::string>>& groups)
{
    if (groups.empty())
        return false;
    ClearGroups(config);
    int index = 0;
    for (const std::vector<std::string>& group : groups) {
        for (const std::string& module : group) {
            // The index advances before the skip. For groups {A, PlotDesk} and {B}, the record
            // gets Tab0 for A and Tab2 for B.
            const std::string path = std::string(kRecord) + "\\Group0\\Tab" + std::to_string(index++);
            if (module.empty() || module == CPredefinedGraphs::kModule)
                continue;
            // The element's text is set first, then the attribute is put on that same path.
            config.SetBool(path, false);
            config.SetNodeAttribute(path, "Name", module);
        }
    }
    return config.Flush();
}

std::vector<CSavedTabs::Tab> CSavedTabs::Read(CXMLAdapter& config)
{
    std::vector<Tab> tabs;
    const Node* record = config.FindChild(kRecord);
    if (!record)
        return tabs;
    for (const Node* group = record->first_node(); group; group = group->next_sibling()) {
        if (group->type() != rapidxml::node_element || !IsGroup(group))
            continue;
        for (const Node* tab = group->first_node(); tab; tab = tab->next_sibling()) {
            if (tab->type() != rapidxml::node_element)
                continue;
            const auto* name = tab->first_attribute("Name");
            if (!name)
                continue;
            tabs.push_back({std::string(name->value(), name->value_size()), Text(tab->first_node("Series"))});
        }
    }
    return tabs;
}

void CSavedTabs::Restore(CXMLAdapter& config, IModuleViews& views, CImcBridge& openGraphs)
{
    for (const Tab& tab : Read(config)) {
        if (tab.module != CPredefinedGraphs::kModule) {
            // Other modules open whether or not they have a series. A graph viewer tab without one
            // opens nothing.
            views.OpenModule(tab.module);
        } else if (!tab.series.empty()) {
            views.OpenModule(tab.module);
            openGraphs.AddOpenGraph(tab.series);
        }
        // The series goes out after the module was opened, and only when there is a last view to
        // take it.
        if (views.HasLastView() && !tab.series.empty())
            views.SendSeries(0, tab.series);
    }
}
