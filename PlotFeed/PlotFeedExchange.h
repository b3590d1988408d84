#pragma once
// What the graph viewer and its analyser plug-ins exchange: the seven exports, the input
// record the viewer passes in, and the exchange block the plug-in fills with one record.
// Both sides are built separately, so every width, order and offset here is fixed.
// Numbers are little-endian, strings UTF-16LE in the block and UTF-8 in the records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Plug-in interface ------------------------------------------------------------------

// Address of the plug-in's instance; null means none.
using PlotFeedHandle = void*;

// What AnalizeMessage is given.
enum AnalizeKind : int {
    ANALIZE_TRACE_MESSAGE = 0,
    ANALIZE_THROUGHPUT = 2,
};

// Graph signals: the viewer maps a trace message to one of these by its name, the
// analyser switches on them. 1000..1011 for the families without cores, 1050..1075 for
// the families with cores (MV220, MV400).
enum GraphSignalId : uint16_t {
    GS_SCELL_RSRP_SNR = 1000,
    GS_PSM_STATE = 1001,
    GS_ENTER_HIBERNATE = 1002,
    GS_EXIT_HIBERNATE = 1003,
    GS_ENTER_SLEEP2 = 1004,
    GS_ENTER_SLEEP1 = 1005,
    GS_ENTER_ACTIVE_3 = 1006,
    GS_EXIT_SLEEP2 = 1007,
    GS_ENTER_ACTIVE_1 = 1008,
    GS_ENTER_ACTIVE_2 = 1009,
    GS_HW_TASK = 1010,
    GS_TX_POWER = 1011,
    GS_SERV_CELL_MEAS_CONN = 1050,
    GS_SERV_CELL_MEAS_IDLE = 1051,
    GS_SUITABLE_CELL_CAMP = 1052,
    GS_HANDOVER_CNF = 1053,
    GS_CELL_RESELECT_CNF = 1054,
    GS_PHY_TX_STATIS = 1055,
    GS_AP_CACHE_HIT_RATE = 1056,
    GS_AP_HEAP = 1057,
    GS_AP_IDLE_TASK = 1058,
    GS_APM_AP_STATIS_1 = 1059,
    GS_APM_AP_STATIS_2 = 1060,
    GS_APM_AP_STATIS_3 = 1061,
    GS_APM_AP_STATIS_4 = 1062,
    GS_APM_AP_STATIS_5 = 1063,
    GS_APM_CP_STATIS_1 = 1064,
    GS_APM_CP_STATIS_2 = 1065,
    GS_AP_CACHE_HIT_RATE1 = 1066,
    GS_CP_IDLE_TASK = 1067,
    GS_CP_CACHE_HIT_RATE = 1068,
    GS_AP_HEAP_PSRAM = 1069,
    GS_LTE_TX_STATIS_0 = 1070,
    GS_LTE_RX_STATIS_0 = 1071,
    GS_LTE_RX_STATIS_1 = 1072,
    GS_LTE_RX_STATIS_2 = 1073,
    GS_UP_UL_STATIS = 1074,
    GS_UP_DL_STATIS = 1075,
};

// One message or throughput sample, built by the viewer and read in place by the plug-in.
// The payload address is a full 64-bit pointer at offset 32 (the record is 40 bytes).
struct AnalizeInput {
    uint64_t msgIndex;   // kind 0: the trace message's number; kind 2: 0
    double time;         // seconds, from the PC time stamp or the sample's time
    uint32_t targetTs;   // kind 0: the device time stamp; kind 2: 0
    uint32_t unused;     // written 0
    union {
        uint32_t signalId;   // kind 0: a GraphSignalId
        uint32_t throughput; // kind 2: the sample's byte count
    };
    int32_t dataLen;         // kind 0: payload bytes
    const uint8_t* data;     // kind 0: the message's data after its protocol header
};
static_assert(offsetof(AnalizeInput, msgIndex) == 0);
static_assert(offsetof(AnalizeInput, time) == 8);
static_assert(offsetof(AnalizeInput, targetTs) == 16);
static_assert(offsetof(AnalizeInput, unused) == 20);
static_assert(offsetof(AnalizeInput, signalId) == 24 && offsetof(AnalizeInput, throughput) == 24);
static_assert(offsetof(AnalizeInput, dataLen) == 28);
static_assert(offsetof(AnalizeInput, data) == 32);
static_assert(sizeof(AnalizeInput) == 40 && alignof(AnalizeInput) == 8);

// The exports, by name: GetInstance, Init, Term, GetAllSerieName, GetSerieConfig,
// AnalizeMessage, ResetPlugin (the last one optional for the viewer). A block is
// capacity bytes, header included; the plug-in reads nothing from it and never writes
// beyond it. A result of 1 means the whole record fit.
extern "C" {
using PfnGetInstance = PlotFeedHandle (*)();
using PfnInit = int (*)(PlotFeedHandle handle, int reserved);
using PfnTerm = int (*)(PlotFeedHandle handle);
using PfnGetAllSerieName = int (*)(PlotFeedHandle handle, int* block, int capacity);
using PfnGetSerieConfig = int (*)(PlotFeedHandle handle, const char16_t* name, int* block, int capacity);
using PfnAnalizeMessage = int (*)(PlotFeedHandle handle, int kind, const AnalizeInput* input, int* pointBlock,
                                  int pointCapacity, int* cellBlock, int cellCapacity);
using PfnResetPlugin = int (*)(PlotFeedHandle handle);
}

// Block sizes the viewer hands in.
constexpr int kSerieBlockSize = 0x10000;   // names and series definitions
constexpr int kAnalyzeBlockSize = 0x28000; // points and cells of one message

// ---- Records ----------------------------------------------------------------------------

enum SerieType : int32_t {
    SERIE_POINTS = 0,
    SERIE_LINE = 1,
    SERIE_BAR = 2,
    SERIE_POINTS_LINE = 3,
    SERIE_VERTICAL_LINE = 4,
};

enum AxisType : int32_t {
    AXIS_STANDARD = 0,
    AXIS_DATE_TIME = 1,
    AXIS_LOGARITHMIC = 2,
    AXIS_TIME = 3,
    AXIS_SYSTEM_TIME = 4,
};

// Colours are 0x00BBGGRR.
using COLORREF = uint32_t;

struct AxisConfig {
    int32_t type = AXIS_STANDARD;
    double min = 0;
    double max = 0;
    double minSpan = 0; // smallest visible span
    double maxSpan = 0; // largest visible span
    double fifthValue = 0; // the chart's fifth axis value (a tick step or resolution)
    std::string title;
    bool gridHidden = false;
    COLORREF gridColor = 0;
    int32_t gridSetting = 0;

    bool operator==(const AxisConfig&) const = default;
};

struct SerieConfig {
    int32_t type = SERIE_POINTS;
    std::string name;
    AxisConfig x;
    AxisConfig y;
    std::string title; // the name the viewer gives the drawn series
    // Style; which fields travel depends on the type (see WriteSerieConfig).
    double reference = 0;
    int32_t pointShape = 0;
    int32_t pointWidth = 0;
    int32_t pointHeight = 0;
    COLORREF color = 0;
    int32_t lineWidth = 0;
    bool flag = false;
    int32_t barParam = 0;
    COLORREF color2 = 0;
    bool throughput = false; // fed by throughput samples

    bool operator==(const SerieConfig&) const = default;
};

struct GraphPoint_ {
    double x = 0; // seconds
    double y = 0;
    COLORREF color = 0;
    COLORREF color2 = 0;
    std::string series;
    std::string label;   // shown at the point
    std::string tooltip; // the viewer reads "Real Index:<number>" here
    std::string extra;

    bool operator==(const GraphPoint_&) const = default;
};

struct ListValue {
    uint16_t id = 0; // graph signal id of the message that carried the values
    std::string name;
    double targetTs = 0;
    double time = 0;
    std::vector<uint32_t> values;

    bool operator==(const ListValue&) const = default;
};

// ---- Exchange block ---------------------------------------------------------------------
// [0] uint32 used: data bytes after this header. [4] the items of one record, each starting
// on a multiple of 4 counted from the data area (8-byte values too). A string is an int32
// count of UTF-16 units, the units, and 2 zero bytes when the count is odd; the used count
// ends after the units. An id pair is a uint16 id and a uint16 0.

class CBuffer {
public:
    static constexpr int kHeaderSize = 4;
    static constexpr uint32_t kMaxStringUnits = 0x3FFFFFFF;

    CBuffer() = default;
    // A zeroed block of its own.
    explicit CBuffer(int capacity);
    // The caller's block, never freed here.
    CBuffer(void* block, int capacity);
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    uint8_t* Data() const { return m_block; }
    int Capacity() const { return m_capacity; }
    bool IsCallerBlock() const { return m_callerBlock; }
    // The header's count; 0 for a block without room for the header.
    uint32_t Used() const;

protected:
    bool HasHeader() const { return m_block && m_capacity >= m_headerSize; }

    uint8_t* m_block = nullptr;
    int m_headerSize = kHeaderSize;
    int m_capacity = -1; // -1: no block
    bool m_callerBlock = false;

private:
    std::unique_ptr<uint8_t[]> m_own;
};

// Writes one record into a caller's block. An item that does not fit is not written and
// clears the success flag; nothing is ever written at or beyond the capacity.
class CBufferWriter : public CBuffer {
public:
    CBufferWriter(void* block, int capacity);

    bool Succeeded() const { return m_success; }

    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    void WriteBool(bool value) { WriteInt32(value ? 1 : 0); }
    void WriteDouble(double value);
    void WriteString(std::string_view utf8);
    void WriteIdPair(uint16_t id);

    // The record field lists (PlotFeedExchange.cpp) walk a writer and a reader alike.
    void Field(int32_t value) { WriteInt32(value); }
    void Field(uint32_t value) { WriteUInt32(value); }
    void Field(bool value) { WriteBool(value); }
    void Field(double value) { WriteDouble(value); }
    void Field(const std::string& value) { WriteString(value); }
    void IdPair(uint16_t id) { WriteIdPair(id); }
    // An int32 count, then each item's fields.
    template <class Items, class Walk> void List(const Items& items, Walk walk)
    {
        WriteInt32(static_cast<int32_t>(std::size(items)));
        for (const auto& item : items)
            walk(item);
    }

private:
    // Place for n bytes at the next multiple of 4, or null (flag cleared). room >= n is the
    // number of bytes the caller will touch, padding included; used grows by n only.
    uint8_t* Reserve(size_t n, size_t room);
    uint8_t* Reserve(size_t n) { return Reserve(n, n); }
    template <class T> void Store(T value);

    bool m_success = false;
};

// Reads a record back. An item that would end beyond the data is not taken: the target
// keeps its value, the cursor stays, and every later item fails too.
class CBufferReader : public CBuffer {
public:
    CBufferReader(const void* block, int capacity);

    bool Ok() const { return m_ok; }

    bool ReadInt32(int32_t& value) { return Take(&value, 4); }
    bool ReadUInt32(uint32_t& value) { return Take(&value, 4); }
    bool ReadBool(bool& value);
    bool ReadDouble(double& value) { return Take(&value, 8); }
    bool ReadString(std::string& utf8);
    // A string's UTF-16 units as they stand, into the caller's buffer (its room is reused).
    bool ReadUnits(std::u16string& units);
    // The same units' bytes where they lie in the block, valid while the block is.
    bool ReadUnitBytes(std::string_view& bytes);
    // count 32-bit values in a row, each as ReadUInt32 reads it; nothing read unless all are there.
    bool ReadUInt32s(uint32_t* values, size_t count)
    {
        const uint8_t* place = Place(count * 4);
        if (place && count > 0)
            std::memcpy(values, place, count * 4);
        return place != nullptr;
    }
    bool ReadIdPair(uint16_t& id);

    // The walk's side of the field lists: a field that cannot be read keeps its value.
    void Field(int32_t& value) { ReadInt32(value); }
    void Field(uint32_t& value) { ReadUInt32(value); }
    void Field(bool& value) { ReadBool(value); }
    void Field(double& value) { ReadDouble(value); }
    void Field(std::string& value) { ReadString(value); }
    void IdPair(uint16_t& id) { ReadIdPair(id); }
    // Replaces items with the whole items read; a negative count fails the reader.
    template <class T, class Walk> void List(std::vector<T>& items, Walk walk)
    {
        int32_t count = 0;
        if (!ReadInt32(count))
            return;
        if (count < 0) {
            m_ok = false;
            return;
        }
        items.clear();
        for (int32_t i = 0; i < count && m_ok; ++i) {
            T item{};
            walk(item);
            if (m_ok)
                items.push_back(std::move(item));
        }
    }

private:
    // Start of n bytes at the next multiple of 4, or null (and the reader fails). Inline, as is
    // Take: a host reads every field of every point through them.
    const uint8_t* Place(size_t n)
    {
        const size_t start = (m_pos + 3) & ~size_t{3};
        if (!m_ok || start > m_end || n > m_end - start) {
            m_ok = false;
            return nullptr;
        }
        m_pos = start + n;
        return m_block + m_headerSize + start;
    }
    bool Take(void* value, size_t n)
    {
        const uint8_t* place = Place(n);
        if (place)
            std::memcpy(value, place, n);
        return place != nullptr;
    }

    size_t m_pos = 0; // offset in the data area
    size_t m_end = 0; // data bytes readable
    bool m_ok = true;
};

// Record writers: true when every item fit. Readers: true when the whole record was read.
bool WriteSerieNames(CBufferWriter& out, const std::vector<std::string>& names);
bool ReadSerieNames(CBufferReader& in, std::vector<std::string>& names);
void WriteAxisConfig(CBufferWriter& out, const AxisConfig& axis);
bool ReadAxisConfig(CBufferReader& in, AxisConfig& axis);
bool WriteSerieConfig(CBufferWriter& out, const SerieConfig& serie);
bool ReadSerieConfig(CBufferReader& in, SerieConfig& serie);
bool WritePoints(CBufferWriter& out, std::span<const GraphPoint_> points);
bool ReadPoints(CBufferReader& in, std::vector<GraphPoint_>& points);
bool WriteCells(CBufferWriter& out, const std::vector<ListValue>& cells);
bool ReadCells(CBufferReader& in, std::vector<ListValue>& cells);
