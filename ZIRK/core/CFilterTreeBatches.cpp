/*
 * Walks the tree by node number with two cursors, m_checkNext for boxes to refresh and m_made for
 * nodes to make, and Next fills one batch from both.
 */
#include "CFilterTreeBatches.h"

#include <algorithm>

CFilterTreeBatches::CFilterTreeBatches(const COmnitraceFilterTree& tree, PassOf passOf, size_t batch)
    : m_tree(tree), m_passOf(std::move(passOf)), m_batch(std::max<size_t>(batch, 1))
{
}

void CFilterTreeBatches::SetBatchSize(size_t batch)
{
    // At least 1: with 0, Next would stay empty while Pending stayed true.
    m_batch = std::max<size_t>(batch, 1);
}

void CFilterTreeBatches::CheckAll()
{
    m_checkNext = 0;
    m_checkEnd = m_made;
}

bool CFilterTreeBatches::Pending() const
{
    return m_checkNext < m_checkEnd || !Whole();
}

bool CFilterTreeBatches::AnyPasses(int node) const
{
    // Depth-first numbering puts everything below a node in [node, End(node)).
    for (int at = node; at < m_tree.End(node); ++at) {
        if (m_tree.At(at).leaf && Passes(at))
            return true;
    }
    return false;
}

std::vector<CFilterTreeBatches::Entry> CFilterTreeBatches::Next()
{
    std::vector<Entry> batch;
    batch.reserve(m_batch);
    for (; m_checkNext < m_checkEnd && batch.size() < m_batch; ++m_checkNext) {
        if (m_tree.At(m_checkNext).leaf)
            batch.push_back({m_checkNext, Passes(m_checkNext)});
    }
    // Takes the room the refreshed boxes left in the batch.
    for (; !Whole() && batch.size() < m_batch; ++m_made) {
        const bool leaf = m_tree.At(m_made).leaf;
        batch.push_back({m_made, leaf ? Passes(m_made) : AnyPasses(m_made)});
    }
    return batch;
}
