/*
 * Turns the sorted category list into a flat, depth-first array of nodes and answers path and id
 * lookups from two tables of leaf numbers. The constructor does all the writing: it appends nodes
 * with Add, enters each leaf in both tables through Index, then closes the subtree ranges in a
 * backward pass. Lookups walk the same Probe with the same hash functions as the inserts, so a
 * change to a hash or a match test must hold for both.
 */
#include "COmnitraceFilterTree.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace {

constexpr int kEmptySlot = -1;

// The high bits of a product are the well-mixed ones; the tables index by the low ones.
size_t Spread(size_t value)
{
    value *= 0x9E3779B97F4A7C15ull;
    return value ^ (value >> 29);
}

size_t Mix(size_t seed, std::string_view text)
{
    return Spread(seed ^ std::hash<std::string_view>{}(text));
}

size_t MessageHash(uint32_t msgId)
{
    return Spread(msgId);
}

} // namespace

size_t COmnitraceFilterTree::PathHash(std::string_view core, std::string_view module, std::string_view name) const
{
    // The hashes are chained, so the order of the parts counts. Without cores the core is left out
    // here and in HasPath, and a find gives the same leaf whatever core is passed.
    return Mix(Mix(m_withCores ? Mix(0, core) : 0, module), name);
}

bool COmnitraceFilterTree::HasPath(int leaf, std::string_view core, std::string_view module,
                                   std::string_view name) const
{
    const Node& n = At(leaf);
    const Node& m = At(n.parent);
    return n.text == name && m.text == module && (!m_withCores || At(m.parent).text == core);
}

template <class Matches>
size_t COmnitraceFilterTree::Probe(const std::vector<int>& slots, size_t hash, Matches matches)
{
    // The mask replaces a modulo only because the slot count is a power of two. The walk ends
    // because half the slots or more stay empty; with 8 slots, a probe from slot 7 goes on at 0.
    const size_t mask = slots.size() - 1;
    size_t at = hash & mask;
    while (slots[at] != kEmptySlot && !matches(slots[at]))
        at = (at + 1) & mask;
    return at;
}

// The first leaf of a path or an id keeps its place.
template <class Matches>
void COmnitraceFilterTree::Index(std::vector<int>& slots, size_t hash, int leaf, Matches matches)
{
    const size_t at = Probe(slots, hash, matches);
    if (slots[at] == kEmptySlot)
        slots[at] = leaf;
}

COmnitraceFilterTree::COmnitraceFilterTree(const std::vector<CategoryNode>& categories, bool withCores)
    : m_withCores(withCores)
{
    m_nodes.reserve(categories.size() * 11 / 10 + 1);
    // Five categories ask for 10 slots and get 16; an empty list still gets 8, so a find on it has
    // a slot to end on.
    const size_t slots = std::bit_ceil(std::max<size_t>(categories.size() * 2, 8));
    m_leafByPath.assign(slots, kEmptySlot);
    m_leafByMessage.assign(slots, kEmptySlot);
    Add(kRootText, -1);
    int core = -1;
    int module = -1;
    for (const CategoryNode& category : categories) {
        // The categories come sorted, so each group is one run of them.
        if (m_withCores && (core < 0 || At(core).text != category.core)) {
            core = Add(category.core, kRoot);
            // Without this, a module of the same name under the next core would be taken for the
            // previous core's node.
            module = -1;
        }
        const int moduleParent = m_withCores ? core : kRoot;
        if (module < 0 || At(module).text != category.module)
            module = Add(category.module, moduleParent);
        const int leaf = Add(category.name, module);
        m_nodes[static_cast<size_t>(leaf)].leaf = true;
        m_nodes[static_cast<size_t>(leaf)].msgId = category.msgId;
        ++m_leafCount;
        Index(m_leafByPath, PathHash(category.core, category.module, category.name), leaf, [&](int other) {
            return HasPath(other, category.core, category.module, category.name);
        });
        Index(m_leafByMessage, MessageHash(category.msgId), leaf,
              [&](int other) { return At(other).msgId == category.msgId; });
    }
    // Every node's subtree ends where the next node that is not below it starts.
    for (int node = static_cast<int>(m_nodes.size()) - 1; node >= 0; --node) {
        // Children have higher numbers than their parent, so going backwards they have raised its
        // end before it is visited, and an end still 0 means no children. With root 0, module 1
        // and leaves 2 and 3, leaf 3 ends at 4 and passes 4 up to the module and then the root.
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

int COmnitraceFilterTree::FindLeaf(const std::string& core, const std::string& module, const std::string& name) const
{
    // A miss stops on an empty slot, whose content is already the -1 to return.
    return m_leafByPath[Probe(m_leafByPath, PathHash(core, module, name),
                              [&](int leaf) { return HasPath(leaf, core, module, name); })];
}

int COmnitraceFilterTree::LeafOfMessage(uint32_t msgId) const
{
    return m_leafByMessage[Probe(m_leafByMessage, MessageHash(msgId),
                                 [&](int leaf) { return At(leaf).msgId == msgId; })];
}

void COmnitraceFilterTree::PathOf(int leaf, std::string& core, std::string& module, std::string& name) const
{
    // Needs a leaf: the root's parent of -1 would become a huge index and make At throw.
    const Node& n = At(leaf);
    const Node& m = At(n.parent);
    name = n.text;
    module = m.text;
    core = m_withCores ? At(m.parent).text : std::string();
}
