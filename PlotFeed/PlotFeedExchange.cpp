/*
 * Stores records as a flat run of 4-byte aligned items behind a used count, and reads them back.
 * CBufferWriter places each item through Reserve, which moves the header's count forward;
 * CBufferReader walks the same area with its own cursor, bounded by that count. One template per
 * record lists the fields for both directions, so the field order there is the block layout.
 * Failure is sticky on both sides, so a record function can walk all its fields and check the flag
 * once at the end.
 */
#include "PlotFeedExchange.h"

#include "platform/CTextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Numbers are copied with memcpy and no byte swap, so the block is little-endian only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "the exchange block is stored in host order");

namespace {

// 5 becomes 8, and 8 stays 8.
constexpr size_t RoundUp4(size_t n)
{
    return (n + 3) & ~size_t{3};
}

// ASCII text has one UTF-16 unit per byte, which lets WriteString skip the conversion.
bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// ---- CBuffer ----------------------------------------------------------------------------

CBuffer::CBuffer(int capacity)
{
    // The block stays null and the capacity -1, so HasHeader is false.
    if (capacity < 0)
        return;
    m_own = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
    m_block = m_own.get();
    m_capacity = capacity;
}

// A null block gets capacity -1 whatever the caller passed.
CBuffer::CBuffer(void* block, int capacity)
    : m_block(static_cast<uint8_t*>(block)), m_capacity(block ? capacity : -1), m_callerBlock(true)
{
}

uint32_t CBuffer::Used() const
{
    if (!HasHeader())
        return 0;
    uint32_t used = 0;
    std::memcpy(&used, m_block, sizeof used);
    return used;
}

// ---- CBufferWriter ----------------------------------------------------------------------

CBufferWriter::CBufferWriter(void* block, int capacity) : CBuffer(block, capacity)
{
    m_success = HasHeader();
    if (m_success) {
        // Only the count is reset; bytes after the header keep their old content until items cover
        // them.
        const uint32_t zero = 0;
        std::memcpy(m_block, &zero, sizeof zero);
    }
}

uint8_t* CBufferWriter::Reserve(size_t n, size_t room)
{
    if (!HasHeader()) {
        m_success = false;
        return nullptr;
    }
    // After the string "abc" used is 10 (count 4, units 6), so the next int32 starts at 12 and
    // used becomes 16.
    const size_t start = RoundUp4(Used());
    // The check comes before the header is touched, so a rejected item leaves used as it was. The
    // success flag is not consulted here: a smaller item can still be stored after a failure, and
    // the block is a whole record only if Succeeded holds.
    if (m_headerSize + start + room > static_cast<size_t>(m_capacity)) {
        m_success = false;
        return nullptr;
    }
    const auto used = static_cast<uint32_t>(start + n);
    std::memcpy(m_block, &used, sizeof used);
    return m_block + m_headerSize + start;
}

template <class T> void CBufferWriter::Store(T value)
{
    if (uint8_t* place = Reserve(sizeof value))
        std::memcpy(place, &value, sizeof value);
}

void CBufferWriter::WriteInt32(int32_t value)
{
    Store(value);
}

void CBufferWriter::WriteUInt32(uint32_t value)
{
    Store(value);
}

void CBufferWriter::WriteDouble(double value)
{
    Store(value);
}

void CBufferWriter::WriteString(std::string_view utf8)
{
    if (utf8.empty()) { // most texts of a point are
        WriteInt32(0);
        return;
    }
    std::u16string converted;
    // Correct for ASCII as it stands; other text replaces it with the converted length.
    size_t units = utf8.size();
    if (!IsAscii(utf8)) {
        converted = CTextCodec::Utf8ToUtf16(utf8);
        units = converted.size();
    }
    if (units > kMaxStringUnits) { // no reader would take it back
        m_success = false;
        return;
    }
    WriteInt32(static_cast<int32_t>(units));
    // The units must not go in without their count. If the count fits but the units do not, the
    // count stays in the block and the flag is cleared.
    if (!m_success)
        return;
    const size_t bytes = units * 2;
    // Three units need 6 bytes but touch 8, so the padding is checked against the capacity while
    // used grows by 6.
    uint8_t* place = Reserve(bytes, RoundUp4(bytes));
    if (!place)
        return;
    // Empty means the text was ASCII and each byte widens to one unit. If a conversion returned
    // nothing, units is 0 and the loop does not run.
    if (converted.empty()) {
        for (size_t i = 0; i < units; ++i) {
            place[2 * i] = static_cast<uint8_t>(utf8[i]);
            place[2 * i + 1] = 0;
        }
    } else {
        std::memcpy(place, converted.data(), bytes);
    }
    // bytes is even, so the remainder is 0 or 2, and 2 means an odd number of units.
    if (bytes % 4)
        std::memset(place + bytes, 0, 2);
}

void CBufferWriter::WriteIdPair(uint16_t id)
{
    // Id 1010 (0x03F2) is stored as the bytes F2 03 00 00.
    Store(static_cast<uint32_t>(id)); // the id, then 16 bits of 0
}

// ---- CBufferReader ----------------------------------------------------------------------

CBufferReader::CBufferReader(const void* block, int capacity)
    // Only read here; the base keeps one pointer type for both directions.
    : CBuffer(const_cast<void*>(block), capacity)
{
    m_ok = HasHeader();
    // The header's count is capped by the real room: with capacity 100 and a count of 500, 96
    // bytes are readable.
    if (m_ok)
        m_end = std::min<size_t>(Used(), static_cast<size_t>(m_capacity - m_headerSize));
}

bool CBufferReader::ReadBool(bool& value)
{
    int32_t raw = 0;
    if (!ReadInt32(raw))
        return false;
    // Any nonzero value reads as true, although the writer stores only 0 or 1.
    value = raw != 0;
    return true;
}

bool CBufferReader::ReadString(std::string& utf8)
{
    std::u16string text;
    if (!ReadUnits(text))
        return false;
    utf8 = CTextCodec::Utf16ToUtf8(text);
    return true;
}

bool CBufferReader::ReadUnits(std::u16string& units)
{
    std::string_view bytes;
    if (!ReadUnitBytes(bytes))
        return false;
    // Resizing keeps the caller's allocation when it is large enough.
    units.resize(bytes.size() / 2);
    std::memcpy(units.data(), bytes.data(), bytes.size());
    return true;
}

bool CBufferReader::ReadUnitBytes(std::string_view& bytes)
{
    // The count is consumed before the units are known to be there, so a failure has to put the
    // cursor back to the start of the string.
    const size_t before = m_pos;
    int32_t count = 0;
    if (!ReadInt32(count))
        return false;
    const uint8_t* place = nullptr;
    // The limit also keeps the doubled count below 2^31. A count of 0 still gets a place, so an
    // empty string at the very end of the data reads well.
    if (count >= 0 && static_cast<uint32_t>(count) <= kMaxStringUnits)
        place = Place(static_cast<size_t>(count) * 2);
    if (!place) {
        m_pos = before;
        m_ok = false;
        return false;
    }
    bytes = std::string_view(reinterpret_cast<const char*>(place), static_cast<size_t>(count) * 2);
    return true;
}

bool CBufferReader::ReadIdPair(uint16_t& id)
{
    // Both halves are taken so the cursor moves by 4; the second one is ignored.
    uint16_t pair[2] = {};
    if (!Take(pair, sizeof pair))
        return false;
    id = pair[0];
    return true;
}

// ---- Records ----------------------------------------------------------------------------
// One field list per record, walked by the writer (const record) and the reader alike.

namespace {

// Adding, removing or reordering a field changes the block for both sides, which are built
// separately. A bool takes 4 bytes like an int32.
template <class Walker, class Axis> void AxisFields(Walker& w, Axis& axis)
{
    w.Field(axis.type);
    w.Field(axis.min);
    w.Field(axis.max);
    w.Field(axis.minSpan);
    w.Field(axis.maxSpan);
    w.Field(axis.fifthValue);
    w.Field(axis.title);
    w.Field(axis.gridHidden);
    w.Field(axis.gridColor);
    w.Field(axis.gridSetting);
}

// The style block depends on the type, which comes before it.
template <class Walker, class Serie> void SerieFields(Walker& w, Serie& serie)
{
    w.Field(serie.type);
    w.Field(serie.name);
    AxisFields(w, serie.x);
    AxisFields(w, serie.y);
    w.Field(serie.title);
    // When reading, the type was filled in a few fields earlier. If that failed, the default type
    // picks a branch, but each further read fails too and changes nothing.
    switch (serie.type) {
    case SERIE_POINTS:
        w.Field(serie.reference);
        w.Field(serie.pointShape);
        w.Field(serie.pointWidth);
        w.Field(serie.pointHeight);
        w.Field(serie.color);
        break;
    case SERIE_LINE:
    case SERIE_VERTICAL_LINE:
        w.Field(serie.reference);
        w.Field(serie.lineWidth);
        w.Field(serie.color);
        w.Field(serie.flag);
        break;
    case SERIE_BAR:
        w.Field(serie.reference);
        w.Field(serie.barParam);
        w.Field(serie.color);
        w.Field(serie.color2);
        break;
    // Not simply the point fields followed by the line fields: the colour comes before the line
    // width and is stored once. This block takes 32 bytes, against 24 for points and 20 for a line
    // or bar.
    case SERIE_POINTS_LINE:
        w.Field(serie.reference);
        w.Field(serie.pointShape);
        w.Field(serie.pointWidth);
        w.Field(serie.pointHeight);
        w.Field(serie.color);
        w.Field(serie.lineWidth);
        w.Field(serie.flag);
        break;
    default: // no style block
        break;
    }
    // Follows the style block directly, so its offset varies with the type.
    w.Field(serie.throughput);
}

// A point with four empty texts takes 40 bytes: two doubles, two colours and four zero counts.
template <class Walker, class Point> void PointFields(Walker& w, Point& p)
{
    w.Field(p.x);
    w.Field(p.y);
    w.Field(p.color);
    w.Field(p.color2);
    w.Field(p.series);
    w.Field(p.label);
    w.Field(p.tooltip);
    w.Field(p.extra);
}

template <class Walker, class Cell> void CellFields(Walker& w, Cell& cell)
{
    w.IdPair(cell.id);
    w.Field(cell.name);
    w.Field(cell.targetTs);
    w.Field(cell.time);
    // A nested list with its own count. If it breaks off while reading, the reader fails and the
    // outer list drops the whole cell.
    w.List(cell.values, [&w](auto& v) { w.Field(v); });
}

} // namespace

bool WriteSerieNames(CBufferWriter& out, const std::vector<std::string>& names)
{
    out.List(names, [&out](const std::string& name) { out.Field(name); });
    // The flag covers the writer's whole life, so an earlier failure on the same writer also gives
    // false here.
    return out.Succeeded();
}

bool ReadSerieNames(CBufferReader& in, std::vector<std::string>& names)
{
    in.List(names, [&in](std::string& name) { in.Field(name); });
    return in.Ok();
}

// Returns nothing, so the caller has to ask the writer's Succeeded.
void WriteAxisConfig(CBufferWriter& out, const AxisConfig& axis)
{
    AxisFields(out, axis);
}

bool ReadAxisConfig(CBufferReader& in, AxisConfig& axis)
{
    AxisFields(in, axis);
    return in.Ok();
}

bool WriteSerieConfig(CBufferWriter& out, const SerieConfig& serie)
{
    SerieFields(out, serie);
    return out.Succeeded();
}

bool ReadSerieConfig(CBufferReader& in, SerieConfig& serie)
{
    SerieFields(in, serie);
    return in.Ok();
}

bool WritePoints(CBufferWriter& out, std::span<const GraphPoint_> points)
{
    out.List(points, [&out](const GraphPoint_& p) { PointFields(out, p); });
    return out.Succeeded();
}

bool ReadPoints(CBufferReader& in, std::vector<GraphPoint_>& points)
{
    // If the data ends inside the third of three points, the first two remain in points and the
    // result is false. If the count itself cannot be read, points keeps its old content.
    in.List(points, [&in](GraphPoint_& p) { PointFields(in, p); });
    return in.Ok();
}

bool WriteCells(CBufferWriter& out, const std::vector<ListValue>& cells)
{
    out.List(cells, [&out](const ListValue& cell) { CellFields(out, cell); });
    return out.Succeeded();
}

bool ReadCells(CBufferReader& in, std::vector<ListValue>& cells)
{
    in.List(cells, [&in](ListValue& cell) { CellFields(in, cell); });
    return in.Ok();
}
