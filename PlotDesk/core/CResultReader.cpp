/*
 * Reads the blocks of one message plug-in by plug-in and appends the points and cells found.
 * Records follow one another without a length to skip by, so each is read field by field to reach
 * the next; one that does not parse ends its block, while the records before it stay. Series and
 * cell names go through caches keyed by their raw UTF-16 bytes, so a repeated name is not
 * converted again. Conversions share m_units, one reason a reader serves one thread at a time.
 */
#include "CResultReader.h"

#include "CPluginManager.h"
#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include <cstring>

namespace {
constexpr size_t kMaxCellNames = 4096;

// The number after the marker's colon, as many characters as the text has beyond the marker.
uint64_t RealIndex(const std::string& tooltip)
{
    const size_t colon = tooltip.find(':');
    // For "Real Index:0x1F" the colon is at 10 and the length is 15, so this takes 4 characters
    // from position 11: "0x1F".
    const std::string number = tooltip.substr(colon + 1, tooltip.size() - 11);
    // Base 0 lets the prefix decide: "0x1F" gives 31, "31" gives 31, and a leading 0 means octal,
    // so "010" gives 8.
    return std::stoull(number, nullptr, 0);
}
} // namespace

CResultReader::CResultReader(const CPluginManager& manager) : m_manager(manager) {}

void CResultReader::Read(int kind, uint64_t msgIndex, const CAnalysisBlocks& blocks, size_t message, Points& points,
                         Cells& cells)
{
    const auto& plugins = m_manager.Plugins();
    for (size_t p = 0; p < plugins.size(); ++p) {
        // A plug-in that threw has answer 0 too, so whatever it had written by then is not read.
        if (blocks.Answer(message, p) == 0)
            continue;
        ReadPoints(blocks.Points(message, p), *plugins[p], msgIndex, points);
        if (kind != ANALIZE_THROUGHPUT)
            ReadCells(blocks.Cells(message, p), msgIndex, cells);
    }
}

void CResultReader::ReadPoints(const int* block, const CPlugin& plugin, uint64_t msgIndex, Points& points)
{
    CBufferReader in(block, kAnalyzeBlockSize);
    int32_t count = 0;
    // A negative count is treated as a block that does not parse; zero simply gives no points.
    // With a count of 5 and a bad third record, two records are read and the warning follows.
    bool ok = in.ReadInt32(count) && count >= 0;
    for (int32_t i = 0; ok && i < count; ++i)
        ok = ReadPoint(in, plugin, msgIndex, points);
    if (!ok)
        ZLOG_WARNING("the points of %s do not parse; those read are kept", plugin.FileName().c_str());
}

bool CResultReader::ReadPoint(CBufferReader& in, const CPlugin& plugin, uint64_t msgIndex, Points& points)
{
    double x = 0, y = 0;
    uint32_t color = 0, color2 = 0;
    in.Field(x);
    in.Field(y);
    in.Field(color);
    in.Field(color2);
    std::string_view bytes;
    in.ReadUnitBytes(bytes);
    if (!in.Ok())
        return false;
    // The reference may be to m_unknownSeries, which the next unknown name overwrites, so it is
    // used within this call only.
    const Series& series = SeriesOf(bytes);
    std::string texts[3]; // label, tooltip, extra
    for (auto& text : texts)
        if (in.ReadUnitBytes(bytes) && !bytes.empty())
            text = Text(bytes);
    if (!in.Ok())
        return false;
    // Tested only now because the texts had to be read to bring the reader to the next record. The
    // answer is true, as a dropped point must not end the block; an unknown series has a null
    // owner and is dropped here as well.
    if (series.owner != &plugin)
        return true;
    auto point = std::allocate_shared<GxPtMessage>(ArenaAllocator<GxPtMessage>(m_pointArena));
    point->m_msgIndex = msgIndex;
    point->m_id = series.number;
    point->m_name = series.name;
    point->m_x = x;
    point->m_y = y;
    point->m_color = static_cast<int>(color);
    point->m_value2 = static_cast<int>(color2);
    // Has to come before SetTexts, which is given the tooltip by move. If the number does not
    // convert, the exception leaves before push_back and this point is not added.
    if (texts[1].find(kRealIndex) != std::string::npos)
        point->m_msgIndex = RealIndex(texts[1]);
    point->SetTexts(std::move(texts[1]), std::move(texts[0]), std::move(texts[2]));
    points.push_back(std::move(point));
    return true;
}

std::string CResultReader::Text(std::string_view bytes)
{
    m_units.resize(bytes.size() / 2);
    // Copied, not cast, because bytes in a block need not be aligned for char16_t; six bytes
    // become three units.
    std::memcpy(m_units.data(), bytes.data(), bytes.size());
    return CTextCodec::Utf16ToUtf8(m_units);
}

const CResultReader::Series& CResultReader::SeriesOf(std::string_view bytes)
{
    if (m_lastSeries && bytes == m_lastSeriesKey)
        return *m_lastSeries;
    auto it = m_seriesByUnits.find(bytes);
    if (it != m_seriesByUnits.end()) {
        // The view is taken from the map's key, not from the block, whose contents change with the
        // next message. Keys and values of an unordered_map stay in place when it grows, so both
        // remembered addresses hold.
        m_lastSeriesKey = it->first;
        m_lastSeries = &it->second;
        return it->second;
    }
    Series series;
    series.name = Text(bytes);
    series.number = m_manager.SerieNumber(series.name);
    series.owner = m_manager.Owner(series.name);
    // Names nobody owns are not kept: a plug-in could make up any number of them.
    if (!series.owner) {
        m_unknownSeries = std::move(series);
        return m_unknownSeries;
    }
    return m_seriesByUnits.emplace(std::string(bytes), std::move(series)).first->second;
}

void CResultReader::ReadCells(const int* block, uint64_t msgIndex, Cells& cells)
{
    CBufferReader in(block, kAnalyzeBlockSize);
    int32_t count = 0;
    bool ok = in.ReadInt32(count) && count >= 0;
    for (int32_t i = 0; ok && i < count; ++i)
        ok = ReadCell(in, msgIndex, cells);
    if (!ok)
        ZLOG_WARNING("the cells do not parse; those read are kept");
}

bool CResultReader::ReadCell(CBufferReader& in, uint64_t msgIndex, Cells& cells)
{
    auto cell = std::allocate_shared<GxCellMessage>(ArenaAllocator<GxCellMessage>(m_cellArena));
    uint16_t id = 0;
    in.IdPair(id);
    std::string_view bytes;
    in.ReadUnitBytes(bytes);
    // Checked before CellName, so a name that was not read never enters the cache.
    if (!in.Ok())
        return false;
    cell->m_name = CellName(bytes);
    in.Field(cell->m_targetTs);
    in.Field(cell->m_time);
    int32_t count = 0;
    // More values than the block holds cannot be read.
    if (!in.ReadInt32(count) || count < 0 || count > kAnalyzeBlockSize / 4)
        return false;
    // The bound above matters here: a damaged count such as 2147483647 would otherwise ask for
    // about 8 GB before the read could fail.
    cell->m_values.resize(static_cast<size_t>(count));
    if (!in.ReadUInt32s(cell->m_values.data(), cell->m_values.size()))
        return false;
    cell->m_msgIndex = msgIndex;
    cell->m_id = id;
    cells.push_back(std::move(cell));
    return true;
}

// The reference holds only until a later call empties the full cache, so it must be used at once.
const std::string& CResultReader::CellName(std::string_view bytes)
{
    auto it = m_cellNames.find(bytes);
    if (it != m_cellNames.end())
        return it->second;
    // A bounded cache: the names of the statistics cells are few.
    if (m_cellNames.size() >= kMaxCellNames)
        m_cellNames.clear();
    return m_cellNames.emplace(std::string(bytes), Text(bytes)).first->second;
}
