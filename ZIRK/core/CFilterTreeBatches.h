#pragma once
#include "COmnitraceFilterTree.h"

#include <cstddef>
#include <functional>
#include <vector>

// The message filter window's tree items handed out a batch at a time, so that the window's
// thread stays free between batches (a 30,000-message tree takes about thirty turns of a few
// milliseconds each).
// First every node is handed out to be made, in the tree's depth-first order (so each after
// its parent), with its box: a message's from its pass flag as the batch is handed out, any
// other node's checked when a message below it passes. CheckAll then hands out the boxes of
// the messages made so far once more (after a load, or when the filter's table was
// reloaded); messages still to be made read their flags when they are made. After the last
// batch the window brings the nodes' boxes into line with their messages'.
// Owner's thread only.
class CFilterTreeBatches {
public:
    static constexpr size_t kDefaultBatch = 1000;
    // A leaf's pass flag: 1, 0, or -1 for a message without an index.
    using PassOf = std::function<int(int leaf)>;

    struct Entry {
        int node;
        bool checked;
        bool operator==(const Entry&) const = default;
    };

    CFilterTreeBatches(const COmnitraceFilterTree& tree, PassOf passOf, size_t batch = kDefaultBatch);

    void SetBatchSize(size_t batch);
    // The boxes of every message made so far, to be handed out again.
    void CheckAll();
    // A batch waits.
    bool Pending() const;
    // Every node has been handed out to be made.
    bool Whole() const { return m_made == NodeCount(); }
    // Nodes [0, Made()) have been handed out to be made.
    int Made() const { return m_made; }
    // The next batch, empty when none waits. Entries for nodes from Made() on are to be made,
    // in their order; the others are boxes of messages made already. Boxes come first.
    std::vector<Entry> Next();

private:
    int NodeCount() const { return static_cast<int>(m_tree.Nodes().size()); }
    bool Passes(int leaf) const { return m_passOf(leaf) == 1; }
    bool AnyPasses(int node) const;

    const COmnitraceFilterTree& m_tree;
    PassOf m_passOf;
    size_t m_batch;
    int m_made = 0;
    int m_checkNext = 0; // the boxes to hand out again: leaves in [m_checkNext, m_checkEnd)
    int m_checkEnd = 0;
};
