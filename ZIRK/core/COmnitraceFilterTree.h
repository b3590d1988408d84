#pragma once
#include "database/CDatabaseTables.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The message filter window's tree without its widget: the root "All"; under it, for chip
// types with cores, one node per core with its modules, otherwise the modules directly; under
// each module one leaf per message, all in the database's core/module/name order. Nodes are
// numbered depth-first from the root (0), so a node's subtree is the range [node, End(node)).
// A leaf is found by its path or its message id through hash maps (the first leaf of an id
// when names share one). Built once, then read-only: any thread.
class COmnitraceFilterTree {
public:
    static constexpr int kRoot = 0;
    static constexpr const char* kRootText = "All";

    struct Node {
        std::string text;
        int parent = -1; // -1 for the root
        int end = 0;     // one past the last node of its subtree
        bool leaf = false;
        uint32_t msgId = 0; // leaves only
    };

    COmnitraceFilterTree(const std::vector<CategoryNode>& categories, bool withCores);

    bool WithCores() const { return m_withCores; }
    const std::vector<Node>& Nodes() const { return m_nodes; }
    const Node& At(int node) const { return m_nodes.at(static_cast<size_t>(node)); }
    int End(int node) const { return At(node).end; }
    size_t LeafCount() const { return m_leafCount; }

    // The leaf under the root at core/module/name (core only with cores), or -1.
    int FindLeaf(const std::string& core, const std::string& module, const std::string& name) const;
    // The first leaf of the message id, or -1.
    int LeafOfMessage(uint32_t msgId) const;
    // The leaf's core (empty without cores), module and name.
    void PathOf(int leaf, std::string& core, std::string& module, std::string& name) const;

private:
    int Add(const std::string& text, int parent);
    std::string Key(const std::string& core, const std::string& module, const std::string& name) const;

    bool m_withCores;
    std::vector<Node> m_nodes;
    size_t m_leafCount = 0;
    std::unordered_map<std::string, int> m_leafByPath;
    std::unordered_map<uint32_t, int> m_leafByMessage;
};
