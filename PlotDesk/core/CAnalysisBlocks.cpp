#include "CAnalysisBlocks.h"

#include "PlotFeedExchange.h"

#include <sys/mman.h>

#include <memory>
#include <new>

namespace {
constexpr size_t kBlock = kAnalyzeBlockSize;
static_assert(kBlock % alignof(std::max_align_t) == 0);
} // namespace

CAnalysisBlocks::CAnalysisBlocks(size_t messages, size_t plugins) : m_messages(messages), m_plugins(plugins)
{
    const size_t blocks = messages * plugins * 2 * kBlock;
    m_bytes = blocks + messages * plugins * sizeof(int);
    if (m_bytes == 0)
        return;
    m_memory = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m_memory == MAP_FAILED) {
        m_memory = nullptr;
        throw std::bad_alloc();
    }
    // Huge pages would give every touched block 2 MiB.
    madvise(m_memory, m_bytes, MADV_NOHUGEPAGE);
    m_answers = reinterpret_cast<int*>(static_cast<std::byte*>(m_memory) + blocks);
}

CAnalysisBlocks::~CAnalysisBlocks()
{
    if (m_memory)
        munmap(m_memory, m_bytes);
}

int* CAnalysisBlocks::Block(size_t message, size_t plugin, size_t which) const
{
    const size_t index = (message * m_plugins + plugin) * 2 + which;
    return reinterpret_cast<int*>(static_cast<std::byte*>(m_memory) + index * kBlock);
}
