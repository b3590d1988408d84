#include "CCallflowRowDeque.h"

#include <utility>

void CCallflowRowDeque::PushBack(PacketPtr row)
{
    const size_t at = m_first + m_size;
    if (at / kBlockRows == m_blocks.size())
        m_blocks.push_back(NewBlock());
    m_blocks[at / kBlockRows][at % kBlockRows] = std::move(row);
    ++m_size;
}

void CCallflowRowDeque::PopFront()
{
    if (m_size == 0)
        return;
    m_blocks.front()[m_first].reset();
    --m_size;
    if (++m_first == kBlockRows || m_size == 0) {
        // An empty deque keeps no block: the next row starts the first one afresh.
        if (m_size == 0)
            m_blocks.clear();
        else
            m_blocks.pop_front();
        m_first = 0;
    }
}

void CCallflowRowDeque::Clear()
{
    m_blocks.clear();
    m_first = 0;
    m_size = 0;
}
