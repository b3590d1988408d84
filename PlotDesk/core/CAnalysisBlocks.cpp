/*
 * Reserves, empties and pre-touches the two areas that the inline methods fill with plug-in
 * output; Clear resets the offsets and keeps the memory for the next run.
 */
#include "CAnalysisBlocks.h"

#include "PlotFeedExchange.h"

#include <sys/mman.h>
#include <unistd.h>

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

// The extra block per plug-in is room for one more message: if neither area is Full when it
// starts, each plug-in adds at most one block beyond the budget.
CAnalysisBlocks::CAnalysisBlocks(size_t plugins, size_t budget)
    : m_plugins(plugins), m_budget(budget), m_areaBytes(budget + plugins * kAnalyzeBlockSize)
{
    if (m_plugins == 0)
        return;
    m_points = Reserve(m_areaBytes);
    try {
        m_cells = Reserve(m_areaBytes);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the first area is released
        // here.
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

// Writes a zero into each page and so damages kept blocks; call it only while none are needed.
void CAnalysisBlocks::Prefault()
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (std::byte* area : {m_points, m_cells})
        if (area)
            for (size_t offset = 0; offset < m_areaBytes; offset += page)
                *static_cast<volatile std::byte*>(area + offset) = std::byte{0};
}
