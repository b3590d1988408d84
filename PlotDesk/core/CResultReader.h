#pragma once
#include "CAnalysisBlocks.h"
#include "CBlockArena.h"
#include "CCellFIFO.h"
#include "CGraphFIFO.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CPlugin;
class CPluginManager;

// Turns what the plug-ins of a manager wrote into their blocks into graph points and cells:
// a point of a series its plug-in does not own is dropped; a point's tooltip "Real Index:<n>"
// names the trace message it belongs to (any base prefix), one that is no number throws
// std::invalid_argument or std::out_of_range, ending that message's reading.
//
// The blocks are read in place: a series name is turned into its text, number and owner once,
// the first time its UTF-16 units are met, and looked up by those units afterwards. Points and
// cells come out of arenas of blocks (CBlockArena), one each: the point FIFO drops its oldest
// while the cells stay until cleared, so a block of points is not held by a cell. They may
// outlive the reader.
//
// Threading: one thread at a time; the manager's lookups it uses do not change after loading,
// so readers on several threads may share a manager.
class CResultReader {
public:
    using Points = std::vector<CGraphFIFO::Message>;
    using Cells = std::vector<CCellFIFO::Message>;
    static constexpr const char* kRealIndex = "Real Index:";

    explicit CResultReader(const CPluginManager& manager);
    CResultReader(const CResultReader&) = delete;
    CResultReader& operator=(const CResultReader&) = delete;

    // Appends the points and cells of the message's blocks whose plug-in answered; a block that
    // does not parse keeps what was read of it. Cells only for kind ANALIZE_TRACE_MESSAGE.
    void Read(int kind, uint64_t msgIndex, const CAnalysisBlocks& blocks, size_t message, Points& points, Cells& cells);

private:
    struct Series {
        std::string name;
        int number = -1;
        const CPlugin* owner = nullptr;
    };
    // Keyed by the bytes of a name's UTF-16 units, looked up where they lie in the block.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
    };
    template <class Value> using ByUnits = std::unordered_map<std::string, Value, BytesHash, std::equal_to<>>;

    void ReadPoints(const int* block, const CPlugin& plugin, uint64_t msgIndex, Points& points);
    // One point of the block; false when it does not parse.
    bool ReadPoint(CBufferReader& in, const CPlugin& plugin, uint64_t msgIndex, Points& points);
    void ReadCells(const int* block, uint64_t msgIndex, Cells& cells);
    bool ReadCell(CBufferReader& in, uint64_t msgIndex, Cells& cells);
    const Series& SeriesOf(std::string_view bytes);
    const std::string& CellName(std::string_view bytes);
    // The text of units' bytes, through m_units.
    std::string Text(std::string_view bytes);

    const CPluginManager& m_manager;
    ByUnits<Series> m_seriesByUnits;
    Series m_unknownSeries;
    // The series found last: the points of one message mostly share it.
    std::string_view m_lastSeriesKey;
    const Series* m_lastSeries = nullptr;
    ByUnits<std::string> m_cellNames;
    std::u16string m_units; // the string being read
    CBlockArena m_pointArena;
    CBlockArena m_cellArena;
};
