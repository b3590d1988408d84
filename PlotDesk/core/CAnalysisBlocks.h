#pragma once
#include "PlotFeedExchange.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// What the plug-ins write for a run of messages, packed: each call gets a point block and a
// cell block of kAnalyzeBlockSize bytes where the blocks kept so far end, and a block kept
// takes only the bytes its header says were used. Two areas of budget + plugins blocks are
// reserved at once; the system gives them pages only where something is written, so a run of
// a thousand messages takes some 100 KiB.
//
// Format: per message and plug-in (in the manager's order) the answer and where its two
// blocks start; a block starts on a multiple of 8 and begins with the exchange header.
//
// Threading: none of its own; the owner hands it from the analysing thread to the reading one.
class CAnalysisBlocks {
public:
    // Full() once either area holds more than budget bytes; 0: one message at a time.
    CAnalysisBlocks(size_t plugins, size_t budget);
    ~CAnalysisBlocks();
    CAnalysisBlocks(const CAnalysisBlocks&) = delete;
    CAnalysisBlocks& operator=(const CAnalysisBlocks&) = delete;

    void Clear();
    bool Full() const { return m_pointsEnd > m_budget || m_cellsEnd > m_budget; }
    size_t Messages() const { return m_messages; }

    // Starts the next message; its plug-ins follow in order, each with Free... then Keep.
    void AddMessage() { ++m_messages; }
    // The blocks for the next plug-in's call, their headers zeroed: a plug-in that writes
    // nothing gives nothing. Inline, as Keep: they run for every message and plug-in.
    int* FreePoints() { return FreeAt(m_points + m_pointsEnd); }
    int* FreeCells() { return FreeAt(m_cells + m_cellsEnd); }
    // The blocks of the call just made become the plug-in's for the message; answer 0: none.
    void Keep(int answer)
    {
        m_entries.push_back({answer, m_pointsEnd, m_cellsEnd});
        if (answer == 0)
            return;
        m_pointsEnd += Extent(m_points + m_pointsEnd);
        m_cellsEnd += Extent(m_cells + m_cellsEnd);
    }
    // Touches every page of both areas, so that the thread writing into them later does not
    // wait for the system to give them.
    void Prefault();

    // Message m's blocks of plug-in p, and its answer (0: not to be read).
    const int* Points(size_t message, size_t plugin) const { return At(m_points, Entry(message, plugin).pointsAt); }
    const int* Cells(size_t message, size_t plugin) const { return At(m_cells, Entry(message, plugin).cellsAt); }
    int Answer(size_t message, size_t plugin) const { return Entry(message, plugin).answer; }

private:
    struct Kept {
        int answer;
        uint32_t pointsAt;
        uint32_t cellsAt;
    };
    const Kept& Entry(size_t message, size_t plugin) const { return m_entries[message * m_plugins + plugin]; }
    static const int* At(std::byte* area, uint32_t offset) { return reinterpret_cast<const int*>(area + offset); }
    static int* FreeAt(std::byte* block)
    {
        std::memset(block, 0, CBuffer::kHeaderSize);
        return reinterpret_cast<int*>(block);
    }
    // The bytes a written block takes, padding included.
    static uint32_t Extent(const std::byte* block)
    {
        uint32_t used = 0;
        std::memcpy(&used, block, sizeof used);
        // A header beyond the block is read as the whole block, as the readers do.
        const uint32_t bytes =
            CBuffer::kHeaderSize + std::min<uint32_t>(used, kAnalyzeBlockSize - CBuffer::kHeaderSize);
        return (bytes + 7) & ~uint32_t{7};
    }

    size_t m_plugins;
    size_t m_budget;
    size_t m_areaBytes;
    std::byte* m_points = nullptr;
    std::byte* m_cells = nullptr;
    uint32_t m_pointsEnd = 0;
    uint32_t m_cellsEnd = 0;
    size_t m_messages = 0;
    std::vector<Kept> m_entries;
};
