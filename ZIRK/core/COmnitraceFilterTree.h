#pragma once
#include "database/CDatabaseTables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The message filter window's tree without its widget: the root "All"; under it, for chip
// types with cores, one node per core with its modules, otherwise the modules directly; under
// each module one leaf per message, all in the database's core/module/name order. Nodes are
// numbered depth-first from the root (0), so a node's subtree is the range [node, End(node)).
// A leaf is found by its path or its message id through hash tables (the first leaf of an id
// when names share one). The tables hold only leaf numbers, checked against the nodes on a
// find: a 30,000-message tree is made in a few megabytes, and on the user-interface thread.
// Built once, then read-only: any thread.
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
    size_t PathHash(std::string_view core, std::string_view module, std::string_view name) const;
    bool HasPath(int leaf, std::string_view core, std::string_view module, std::string_view name) const;
    // Open addressing over leaf numbers (-1 empty): the first slot from the hash on that holds a
    // leaf the test accepts, or the empty slot where the probe ended.
    template <class Matches>
    static size_t Probe(const std::vector<int>& slots, size_t hash, Matches matches);
    template <class Matches>
    static void Index(std::vector<int>& slots, size_t hash, int leaf, Matches matches);

    bool m_withCores;
    std::vector<Node> m_nodes;
    size_t m_leafCount = 0;
    std::vector<int> m_leafByPath;    // slots, a power of two, at most half full
    std::vector<int> m_leafByMessage;
};
