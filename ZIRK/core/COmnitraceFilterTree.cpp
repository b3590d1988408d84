#include "COmnitraceFilterTree.h"

#include <algorithm>

namespace {

// A separator that no name of the database carries.
constexpr char kTreePathSeparator = '\x1f';

} // namespace

COmnitraceFilterTree::COmnitraceFilterTree(const std::vector<CategoryNode>& categories, bool withCores)
    : m_withCores(withCores)
{
    m_nodes.reserve(categories.size() * 11 / 10 + 1);
    Add(kRootText, -1);
    int core = -1;
    int module = -1;
    for (const CategoryNode& category : categories) {
        // The categories come sorted, so each group is one run of them.
        if (m_withCores && (core < 0 || At(core).text != category.core)) {
            core = Add(category.core, kRoot);
            module = -1;
        }
        const int moduleParent = m_withCores ? core : kRoot;
        if (module < 0 || At(module).text != category.module)
            module = Add(category.module, moduleParent);
        const int leaf = Add(category.name, module);
        m_nodes[static_cast<size_t>(leaf)].leaf = true;
        m_nodes[static_cast<size_t>(leaf)].msgId = category.msgId;
        ++m_leafCount;
        m_leafByPath.emplace(Key(category.core, category.module, category.name), leaf);
        m_leafByMessage.emplace(category.msgId, leaf);
    }
    // Every node's subtree ends where the next node that is not below it starts.
    for (int node = static_cast<int>(m_nodes.size()) - 1; node >= 0; --node) {
        Node& n = m_nodes[static_cast<size_t>(node)];
        if (n.end == 0)
            n.end = node + 1;
        if (n.parent >= 0) {
            Node& parent = m_nodes[static_cast<size_t>(n.parent)];
            parent.end = std::max(parent.end, n.end);
        }
    }
}

int COmnitraceFilterTree::Add(const std::string& text, int parent)
{
    m_nodes.push_back({text, parent, 0, false, 0});
    return static_cast<int>(m_nodes.size()) - 1;
}

std::string COmnitraceFilterTree::Key(const std::string& core, const std::string& module,
                                      const std::string& name) const
{
    std::string key;
    if (m_withCores)
        key.append(core).append(1, kTreePathSeparator);
    key.append(module).append(1, kTreePathSeparator).append(name);
    return key;
}

int COmnitraceFilterTree::FindLeaf(const std::string& core, const std::string& module, const std::string& name) const
{
    const auto it = m_leafByPath.find(Key(core, module, name));
    return it == m_leafByPath.end() ? -1 : it->second;
}

int COmnitraceFilterTree::LeafOfMessage(uint32_t msgId) const
{
    const auto it = m_leafByMessage.find(msgId);
    return it == m_leafByMessage.end() ? -1 : it->second;
}

void COmnitraceFilterTree::PathOf(int leaf, std::string& core, std::string& module, std::string& name) const
{
    const Node& n = At(leaf);
    const Node& m = At(n.parent);
    name = n.text;
    module = m.text;
    core = m_withCores ? At(m.parent).text : std::string();
}
