#include "CAnalysisBlocks.h"

#include "PlotFeedExchange.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

std::byte* Reserve(size_t bytes)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<std::byte*>(memory);
}

} // namespace

CAnalysisBlocks::CAnalysisBlocks(size_t plugins, size_t budget)
    : m_plugins(plugins), m_budget(budget), m_areaBytes(budget + plugins * kAnalyzeBlockSize)
{
    if (m_plugins == 0)
        return;
    m_points = Reserve(m_areaBytes);
    try {
        m_cells = Reserve(m_areaBytes);
    } catch (...) {
        munmap(m_points, m_areaBytes);
        throw;
    }
}

CAnalysisBlocks::~CAnalysisBlocks()
{
    if (m_points)
        munmap(m_points, m_areaBytes);
    if (m_cells)
        munmap(m_cells, m_areaBytes);
}

void CAnalysisBlocks::Clear()
{
    m_pointsEnd = 0;
    m_cellsEnd = 0;
    m_messages = 0;
    m_entries.clear();
}

int* CAnalysisBlocks::FreePoints()
{
    std::memset(m_points + m_pointsEnd, 0, CBuffer::kHeaderSize);
    return reinterpret_cast<int*>(m_points + m_pointsEnd);
}

int* CAnalysisBlocks::FreeCells()
{
    std::memset(m_cells + m_cellsEnd, 0, CBuffer::kHeaderSize);
    return reinterpret_cast<int*>(m_cells + m_cellsEnd);
}

uint32_t CAnalysisBlocks::Extent(const std::byte* block)
{
    uint32_t used = 0;
    std::memcpy(&used, block, sizeof used);
    // A header beyond the block is read as the whole block, as the readers do.
    const uint32_t bytes = CBuffer::kHeaderSize + std::min<uint32_t>(used, kAnalyzeBlockSize - CBuffer::kHeaderSize);
    return (bytes + 7) & ~uint32_t{7};
}

void CAnalysisBlocks::Keep(int answer)
{
    m_entries.push_back({answer, m_pointsEnd, m_cellsEnd});
    if (answer == 0)
        return;
    m_pointsEnd += Extent(m_points + m_pointsEnd);
    m_cellsEnd += Extent(m_cells + m_cellsEnd);
}
