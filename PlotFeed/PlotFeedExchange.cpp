#include "PlotFeedExchange.h"

#include "platform/CTextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the exchange block is stored in host order");

namespace {

constexpr size_t RoundUp4(size_t n)
{
    return (n + 3) & ~size_t{3};
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// ---- CBuffer ----------------------------------------------------------------------------

CBuffer::CBuffer(int capacity)
{
    if (capacity < 0)
        return;
    m_own = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
    m_block = m_own.get();
    m_capacity = capacity;
}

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
    const size_t start = RoundUp4(Used());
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
    if (!m_success)
        return;
    const size_t bytes = units * 2;
    uint8_t* place = Reserve(bytes, RoundUp4(bytes));
    if (!place)
        return;
    if (converted.empty()) {
        for (size_t i = 0; i < units; ++i) {
            place[2 * i] = static_cast<uint8_t>(utf8[i]);
            place[2 * i + 1] = 0;
        }
    } else {
        std::memcpy(place, converted.data(), bytes);
    }
    if (bytes % 4)
        std::memset(place + bytes, 0, 2);
}

void CBufferWriter::WriteIdPair(uint16_t id)
{
    Store(static_cast<uint32_t>(id)); // the id, then 16 bits of 0
}

// ---- CBufferReader ----------------------------------------------------------------------

CBufferReader::CBufferReader(const void* block, int capacity)
    // Only read here; the base keeps one pointer type for both directions.
    : CBuffer(const_cast<void*>(block), capacity)
{
    m_ok = HasHeader();
    if (m_ok)
        m_end = std::min<size_t>(Used(), static_cast<size_t>(m_capacity - m_headerSize));
}

const uint8_t* CBufferReader::Place(size_t n)
{
    const size_t start = RoundUp4(m_pos);
    if (!m_ok || start > m_end || n > m_end - start) {
        m_ok = false;
        return nullptr;
    }
    m_pos = start + n;
    return m_block + m_headerSize + start;
}

bool CBufferReader::Take(void* value, size_t n)
{
    const uint8_t* place = Place(n);
    if (place)
        std::memcpy(value, place, n);
    return place != nullptr;
}

bool CBufferReader::ReadBool(bool& value)
{
    int32_t raw = 0;
    if (!ReadInt32(raw))
        return false;
    value = raw != 0;
    return true;
}

bool CBufferReader::ReadString(std::string& utf8)
{
    const size_t before = m_pos;
    int32_t count = 0;
    if (!ReadInt32(count))
        return false;
    const uint8_t* units = nullptr;
    if (count >= 0 && static_cast<uint32_t>(count) <= kMaxStringUnits)
        units = Place(static_cast<size_t>(count) * 2);
    if (!units) {
        m_pos = before;
        m_ok = false;
        return false;
    }
    std::u16string text(static_cast<size_t>(count), u'\0');
    std::memcpy(text.data(), units, text.size() * 2);
    utf8 = CTextCodec::Utf16ToUtf8(text);
    return true;
}

bool CBufferReader::ReadIdPair(uint16_t& id)
{
    uint16_t pair[2] = {};
    if (!Take(pair, sizeof pair))
        return false;
    id = pair[0];
    return true;
}

// ---- Records ----------------------------------------------------------------------------

bool WriteSerieNames(CBufferWriter& out, const std::vector<std::string>& names)
{
    out.WriteInt32(static_cast<int32_t>(names.size()));
    for (const std::string& name : names)
        out.WriteString(name);
    return out.Succeeded();
}

bool ReadSerieNames(CBufferReader& in, std::vector<std::string>& names)
{
    int32_t count = 0;
    if (!in.ReadInt32(count) || count < 0)
        return false;
    names.clear();
    std::string name;
    for (int32_t i = 0; i < count && in.ReadString(name); ++i)
        names.push_back(name);
    return in.Ok();
}

void WriteAxisConfig(CBufferWriter& out, const AxisConfig& axis)
{
    out.WriteInt32(axis.type);
    out.WriteDouble(axis.min);
    out.WriteDouble(axis.max);
    out.WriteDouble(axis.minSpan);
    out.WriteDouble(axis.maxSpan);
    out.WriteDouble(axis.fifthValue);
    out.WriteString(axis.title);
    out.WriteBool(axis.gridHidden);
    out.WriteUInt32(axis.gridColor);
    out.WriteInt32(axis.gridSetting);
}

bool ReadAxisConfig(CBufferReader& in, AxisConfig& axis)
{
    in.ReadInt32(axis.type);
    in.ReadDouble(axis.min);
    in.ReadDouble(axis.max);
    in.ReadDouble(axis.minSpan);
    in.ReadDouble(axis.maxSpan);
    in.ReadDouble(axis.fifthValue);
    in.ReadString(axis.title);
    in.ReadBool(axis.gridHidden);
    in.ReadUInt32(axis.gridColor);
    in.ReadInt32(axis.gridSetting);
    return in.Ok();
}

bool WriteSerieConfig(CBufferWriter& out, const SerieConfig& serie)
{
    out.WriteInt32(serie.type);
    out.WriteString(serie.name);
    WriteAxisConfig(out, serie.x);
    WriteAxisConfig(out, serie.y);
    out.WriteString(serie.title);
    switch (serie.type) {
    case SERIE_POINTS:
        out.WriteDouble(serie.reference);
        out.WriteInt32(serie.pointShape);
        out.WriteInt32(serie.pointWidth);
        out.WriteInt32(serie.pointHeight);
        out.WriteUInt32(serie.color);
        break;
    case SERIE_LINE:
    case SERIE_VERTICAL_LINE:
        out.WriteDouble(serie.reference);
        out.WriteInt32(serie.lineWidth);
        out.WriteUInt32(serie.color);
        out.WriteBool(serie.flag);
        break;
    case SERIE_BAR:
        out.WriteDouble(serie.reference);
        out.WriteInt32(serie.barParam);
        out.WriteUInt32(serie.color);
        out.WriteUInt32(serie.color2);
        break;
    case SERIE_POINTS_LINE:
        out.WriteDouble(serie.reference);
        out.WriteInt32(serie.pointShape);
        out.WriteInt32(serie.pointWidth);
        out.WriteInt32(serie.pointHeight);
        out.WriteUInt32(serie.color);
        out.WriteInt32(serie.lineWidth);
        out.WriteBool(serie.flag);
        break;
    default: // no style block
        break;
    }
    out.WriteInt32(serie.throughput ? 1 : 0);
    return out.Succeeded();
}

bool ReadSerieConfig(CBufferReader& in, SerieConfig& serie)
{
    in.ReadInt32(serie.type);
    in.ReadString(serie.name);
    ReadAxisConfig(in, serie.x);
    ReadAxisConfig(in, serie.y);
    in.ReadString(serie.title);
    switch (serie.type) {
    case SERIE_POINTS:
        in.ReadDouble(serie.reference);
        in.ReadInt32(serie.pointShape);
        in.ReadInt32(serie.pointWidth);
        in.ReadInt32(serie.pointHeight);
        in.ReadUInt32(serie.color);
        break;
    case SERIE_LINE:
    case SERIE_VERTICAL_LINE:
        in.ReadDouble(serie.reference);
        in.ReadInt32(serie.lineWidth);
        in.ReadUInt32(serie.color);
        in.ReadBool(serie.flag);
        break;
    case SERIE_BAR:
        in.ReadDouble(serie.reference);
        in.ReadInt32(serie.barParam);
        in.ReadUInt32(serie.color);
        in.ReadUInt32(serie.color2);
        break;
    case SERIE_POINTS_LINE:
        in.ReadDouble(serie.reference);
        in.ReadInt32(serie.pointShape);
        in.ReadInt32(serie.pointWidth);
        in.ReadInt32(serie.pointHeight);
        in.ReadUInt32(serie.color);
        in.ReadInt32(serie.lineWidth);
        in.ReadBool(serie.flag);
        break;
    default:
        break;
    }
    int32_t throughput = 0;
    if (in.ReadInt32(throughput))
        serie.throughput = throughput != 0;
    return in.Ok();
}

bool WritePoints(CBufferWriter& out, std::span<const GraphPoint_> points)
{
    out.WriteInt32(static_cast<int32_t>(points.size()));
    for (const GraphPoint_& p : points) {
        out.WriteDouble(p.x);
        out.WriteDouble(p.y);
        out.WriteUInt32(p.color);
        out.WriteUInt32(p.color2);
        out.WriteString(p.series);
        out.WriteString(p.label);
        out.WriteString(p.tooltip);
        out.WriteString(p.extra);
    }
    return out.Succeeded();
}

bool ReadPoints(CBufferReader& in, std::vector<GraphPoint_>& points)
{
    int32_t count = 0;
    if (!in.ReadInt32(count) || count < 0)
        return false;
    points.clear();
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        GraphPoint_ p;
        in.ReadDouble(p.x);
        in.ReadDouble(p.y);
        in.ReadUInt32(p.color);
        in.ReadUInt32(p.color2);
        in.ReadString(p.series);
        in.ReadString(p.label);
        in.ReadString(p.tooltip);
        in.ReadString(p.extra);
        if (in.Ok())
            points.push_back(std::move(p));
    }
    return in.Ok();
}

bool WriteCells(CBufferWriter& out, const std::vector<ListValue>& cells)
{
    out.WriteInt32(static_cast<int32_t>(cells.size()));
    for (const ListValue& cell : cells) {
        out.WriteIdPair(cell.id);
        out.WriteString(cell.name);
        out.WriteDouble(cell.targetTs);
        out.WriteDouble(cell.time);
        out.WriteInt32(static_cast<int32_t>(cell.values.size()));
        for (uint32_t v : cell.values)
            out.WriteUInt32(v);
    }
    return out.Succeeded();
}

bool ReadCells(CBufferReader& in, std::vector<ListValue>& cells)
{
    int32_t count = 0;
    if (!in.ReadInt32(count) || count < 0)
        return false;
    cells.clear();
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        ListValue cell;
        in.ReadIdPair(cell.id);
        in.ReadString(cell.name);
        in.ReadDouble(cell.targetTs);
        in.ReadDouble(cell.time);
        int32_t n = 0;
        if (in.ReadInt32(n) && n < 0)
            return false;
        uint32_t v = 0;
        for (int32_t k = 0; k < n && in.ReadUInt32(v); ++k)
            cell.values.push_back(v);
        if (in.Ok())
            cells.push_back(std::move(cell));
    }
    return in.Ok();
}
