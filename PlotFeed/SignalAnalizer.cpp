/*
 * Decodes signal payloads and throughput counts into points and labelled values. The caller sets
 * the target time, time and index first; AnalizeSignal then handles radio, power, task and cell
 * signals and leaves other ids to AnalizeStatistics, which picks a decoder by id. Results gather
 * in the base class lists until the caller reads and clears them. Between inputs the object
 * remembers the last time of each time group and the last power and task levels, and Reset puts
 * these back to their start.
 */
#include "SignalAnalizer.h"

#include "SeriesCatalogue.h"

#include "database/CBankWrapper.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kNoPowerState = 255;
constexpr int32_t kInvalidHwTask = 255;
// A double near 1.6e9 seconds has steps of about 0.24 microseconds, so a difference this small can
// still be told.
constexpr double kSameTime = 0.000001; // a microsecond
constexpr double kTimeStep = 0.002;    // 2 ms
constexpr float kTxPowerMin = -50;     // dBm
constexpr float kTxPowerMax = 30;

// Word k of a payload (4 bytes at 4 k, little-endian); the caller checked the length.
uint32_t Word(const uint8_t* data, size_t k)
{
    uint32_t w = 0;
    // Copied rather than read through a pointer, because a payload need not be aligned for a
    // 32-bit word.
    std::memcpy(&w, data + 4 * k, sizeof w);
    return w;
}

int32_t SignedWord(const uint8_t* data, size_t k)
{
    return static_cast<int32_t>(Word(data, k));
}

// Takes a byte offset where SignedWord takes a word index: SignedAt(data, 20) and SignedWord(data,
// 5) read the same bytes. The caller has checked the length here too.
int32_t SignedAt(const uint8_t* data, size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

// The physical-layer and user-plane statistics: word k feeds names[k] (none: not read).
struct LayerRow {
    uint32_t id;
    // A payload with fewer or more whole words than these limits draws nothing. The maximum must
    // not exceed the eight entries of names, which are indexed by word.
    uint32_t minWords;
    uint32_t maxWords;
    const char* names[8];
    uint8_t signedWords; // bit k: word k is signed
};

// In the first row bits 5 and 6 let ulPower and ta be negative, and word 7 has no name because it
// packs two counters that LayerStatistics splits. The GS_UP rows name words 4 to 7 only, hence
// their minimum of 5 words.
constexpr LayerRow kLayerRows[] = {
    {GS_LTE_TX_STATIS_0, 1, 8,
     {"ulGrantNum", "ulBler", "ulAvgPrb", "ulAvgMcs", "txTpt", "ulPower", "ta", nullptr}, 1u << 5 | 1u << 6},
    {GS_LTE_RX_STATIS_0, 1, 6, {"dlGrantNum", "rxTptTotal", "sinr", "dlAvgPrb", "riNum_RI1", "riNum_RI2"}, 1u << 2},
    {GS_LTE_RX_STATIS_1, 1, 6, {"tb0GrantNum", "tb0Bler", "tb0WbCqi", "tb0AvgMcs", "tb0RxTpt", "tb0Ack2Nack"}, 0},
    {GS_LTE_RX_STATIS_2, 1, 6, {"tb1GrantNum", "tb1Bler", "tb1WbCqi", "tb1AvgMcs", "tb1RxTpt", "tb1Ack2Nack"}, 0},
    {GS_UP_UL_STATIS, 5, 8, {nullptr, nullptr, nullptr, nullptr, "macUlTpt", "rlcUlTpt", "pdcpUlTpt", "drbUlTpt"}, 0},
    {GS_UP_DL_STATIS, 5, 8, {nullptr, nullptr, nullptr, nullptr, "macDlTpt", "rlcDlTpt", "pdcpDlTpt", "drbDlTpt"}, 0},
};

} // namespace

SignalAnalizer::SignalAnalizer(PluginInstance& instance) : IAnalizer(instance)
{
    // Needed because the initialiser of m_last leaves zeros, not kTimeOrigin. A virtual call in a
    // constructor runs this class's own Reset, not that of a derived class.
    Reset();
}

void SignalAnalizer::BuildSeries()
{
    // The chip type is read at the moment of Init; without a bank the series are built as for
    // CHIP_MV210.
    const CBankWrapper* bank = CBankWrapper::Instance(0);
    SeriesCatalogue::Build(Instance().series, bank ? bank->CheckDataFormat() : CHIP_MV210);
}

// Series and colours are untouched. Afterwards the first task step starts from level -1, while the
// first power step starts from its own new state.
void SignalAnalizer::Reset()
{
    m_last.fill(SeriesCatalogue::kTimeOrigin);
    m_prevHwTask = -1;
    m_prevPowerState = kNoPowerState;
}

// Inputs of one group at T, T, T and T + 0.003 give T, T + 0.002, T + 0.004 and T + 0.006, the
// last because its own time is already behind the group. Each call moves the group on, whether or
// not the caller then draws a point. An input before kTimeOrigin is also placed 2 ms after the
// last time.
double SignalAnalizer::NextTime(TimeGroup group)
{
    double& last = m_last[group];
    last = m_time - last <= kSameTime ? last + kTimeStep : m_time;
    return last;
}

// The negative states are the levels AnalizeSignal passes for the hibernate and sleep signals, so
// an event and a GS_PSM_STATE report of the same state get one name.
const char* SignalAnalizer::PsmStateName(int32_t state)
{
    switch (state) {
    case -6: return "HIBERNATE";
    case -4: return "SLEEP2";
    case -2: return "SLEEP1";
    case 0: return "ACTIVE";
    case 1: return "INIT";
    case 2: return "IDLE";
    case 3: return "ICS";
    case 4: return "CONNECT";
    default: return "INVALID";
    }
}

const char* SignalAnalizer::HwTaskName(int32_t task)
{
    // The position is the task number, PRACH being 33, so inserting an entry renames every task
    // after it.
    static constexpr const char* kNames[] = {
        "NRS_MEAS", "RSSI_SCAN", "NPSS_FRS", "NPSS_MRS", "NPSS_NSSS", "NPSS_LRS", "NSSS_DET",
        "NPSS_NPRS", "MEAS_NPSS_FRS", "MEAS_NPSS_LRS", "MEAS_NSSS_DET", "NCELL_MIB", "NCELL_SIB1",
        "NCELL_SIBX", "SCELL_MIB", "SCELL_SIBl", "SCELL_SIBX", "PCH_NPDCCH", "PCH_NPDSCH",
        "NXSS_LRS_IN_TXGAP", "RAR_NPDCCH", "RAR_NPDSCH", "MSG4_NPDCCH", "MSG4_NPDSCH", "CRNTI_NPDCCH",
        "CRNTI_HARQ0_NPDSCH", "CRNTI_HARQ1_NPDSCH", "DCI0_HARQ0_NPUSCH", "DCI0_HARQ1_NPUSCH",
        "ANRPT_HARQ0_NPUSCH", "ANRPT_HARQ1_NPUSCH", "MSG3_NPUSCH", "MSG4_ANRPT_NPUSCH", "PRACH", "MAX_NUM",
        "ALL",
    };
    if (task >= 0 && static_cast<size_t>(task) < std::size(kNames))
        return kNames[task];
    return task == kInvalidHwTask ? "INVALID" : "UNKNOWN";
}

// The second number supplies the digits behind the point, not a count of hundredths: (97, 5) and
// (97, 50) both give 97.5.
double SignalAnalizer::IdleValue(int32_t a, int32_t b)
{
    // Two full-width negative numbers and the point take 23 characters, so the text is never cut
    // and n stays inside the buffer.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d.%d", a, b);
    double value = 0;
    std::from_chars(text, text + n, value); // the longest number at the start; "97.-5" is 97
    return value;
}

double SignalAnalizer::HitRate(int32_t hits, int32_t misses)
{
    // Summed in 64 bits, as two large counts can overflow 32. The words are signed, so hits of 5
    // and misses of -5 make a total of 0, which must not become a divisor.
    const int64_t total = int64_t{hits} + misses;
    if (hits == 0 || total == 0)
        return 0;
    return hits / static_cast<double>(total);
}

std::optional<float> SignalAnalizer::TxPower(int32_t raw)
{
    const float quarterDb = static_cast<float>(raw * 0.25);
    // The fraction is cut off below, so half a tenth is added first: raw 92 is 23 dBm, makes 230.5
    // tenths and gives 23.0. Raw 120 makes 300.5 and is still accepted as 30.0; raw 121 makes
    // about 303 and is refused.
    const double tenths = (quarterDb + 0.05) * 10;
    // Checked before the conversion to int: a large raw word does not fit one.
    if (tenths <= kTxPowerMin * 10 - 1 || tenths >= kTxPowerMax * 10 + 1)
        return std::nullopt;
    const float dbm = static_cast<float>(static_cast<int32_t>(tenths)) / 10.0f;
    if (dbm < kTxPowerMin || dbm > kTxPowerMax)
        return std::nullopt;
    return dbm;
}

void SignalAnalizer::AnalizeThroughput(uint32_t bytes)
{
    const double t = NextTime(kThroughput);
    // 1310720 bytes give 10. No interval is divided out, so the figure is a rate per second only
    // if the count covers one second.
    AddSeriesPoint("DATA_THROUGHPUT", t, bytes * 8.0 / 1048576); // Mbps
}

void SignalAnalizer::AnalizeSignal(uint32_t signalId, const uint8_t* data, int32_t length)
{
    // This holds for every signal: even GS_ENTER_SLEEP2, whose payload is not read, has no effect
    // without at least one byte.
    if (!data || length <= 0)
        return;
    switch (signalId) {
    case GS_SCELL_RSRP_SNR:
        ServingCell(data, length, 0, 4, -130, -60, 8);
        break;
    case GS_PSM_STATE:
        if (length >= 4)
            PowerStateChange(SignedAt(data, 0));
        break;
    case GS_ENTER_HIBERNATE:
        PowerStateChange(-6);
        break;
    case GS_ENTER_SLEEP2:
        PowerStateChange(-4);
        break;
    case GS_ENTER_SLEEP1:
        PowerStateChange(-2);
        break;
    case GS_EXIT_HIBERNATE:
    case GS_ENTER_ACTIVE_3:
    case GS_EXIT_SLEEP2:
    case GS_ENTER_ACTIVE_1:
    case GS_ENTER_ACTIVE_2:
        PowerStateChange(0);
        break;
    case GS_HW_TASK:
        if (length >= 4)
            HwTaskChange(SignedAt(data, 0));
        break;
    case GS_TX_POWER:
        if (length >= 4) {
            // The time is taken before the value is judged, so a refused power still moves the
            // radio group on.
            const double t = NextTime(kRadio);
            if (const std::optional<float> p = TxPower(SignedAt(data, 0)))
                AddSeriesPoint("TXPOWER", t, *p);
        }
        break;
    case GS_SERV_CELL_MEAS_CONN:
    case GS_SERV_CELL_MEAS_IDLE:
        // RSRP is read at byte 8 and SNR at byte 16, so 20 bytes are the least that holds both.
        ServingCell(data, length, 8, 16, -157, 0, 20);
        break;
    case GS_SUITABLE_CELL_CAMP:
        CellChange(72);
        break;
    case GS_HANDOVER_CNF:
        CellChange(62);
        break;
    case GS_CELL_RESELECT_CNF:
        CellChange(74);
        break;
    case GS_PHY_TX_STATIS: {
        // The word at byte 20 is drawn as it stands, without TxPower's scaling and limits. A
        // payload too short for it still uses up a radio time.
        const double t = NextTime(kRadio);
        if (length >= 24)
            AddSeriesPoint("TXPOWER", t, SignedAt(data, 20));
        break;
    }
    default:
        AnalizeStatistics(signalId, data, length);
        break;
    }
}

void SignalAnalizer::ServingCell(const uint8_t* data, int32_t length, size_t rsrpAt, size_t snrAt, int32_t rsrpMin,
                                 int32_t rsrpMax, size_t minLength)
{
    if (static_cast<size_t>(length) < minLength)
        return;
    const int32_t rsrp = SignedAt(data, rsrpAt);
    const int32_t snr = SignedAt(data, snrAt);
    const double t = NextTime(kRadio);
    // The limits are inclusive and the two values stand or fall together: RSRP -95 with SNR 41
    // draws neither.
    if (rsrp < rsrpMin || rsrp > rsrpMax || snr < -20 || snr > 40)
        return;
    AddSeriesPoint("RSRP", t, rsrp);
    AddSeriesPoint("SNR", t, snr);
}

// A step: the old level in the series colour, then the new level in the colour of the new
// state, named when the level changed.
void SignalAnalizer::PowerStateChange(int32_t state)
{
    // The first state after a reset counts as its own predecessor, so it draws no step and gets no
    // name.
    if (m_prevPowerState == kNoPowerState)
        m_prevPowerState = state;
    const double t = NextTime(kPowerState);
    // Both points share t, which makes the step vertical: going from -4 to 0 draws -4, then 0
    // named ACTIVE.
    AddSeriesPoint("PHY_PSM_STATE", t, m_prevPowerState);
    // Added as unsigned because the state may come straight from a payload, and an extreme value
    // would overflow a signed sum. State -6 gives 58 and 4 gives 68.
    const auto key = static_cast<int32_t>(static_cast<uint32_t>(state) + 64);
    AddValuePoint("PHY_PSM_STATE", key, state != m_prevPowerState ? PsmStateName(state) : "", t, state);
    m_prevPowerState = state;
}

void SignalAnalizer::HwTaskChange(int32_t task)
{
    int32_t level = task;
    int32_t key = task;
    // 255 is drawn at -1, the level Reset starts from, so a 255 right after a reset changes
    // nothing and gets no name.
    if (task == kInvalidHwTask) {
        level = -1;
        key = 63;
    }
    const double t = NextTime(kHwTask);
    AddSeriesPoint("HW_TASK", t, m_prevHwTask);
    // The name is looked up by task, not by level: for 255 the level is -1, which would read
    // UNKNOWN instead of INVALID.
    AddValuePoint("HW_TASK", key, level != m_prevHwTask ? HwTaskName(task) : "", t, level);
    m_prevHwTask = level;
}

// The key alone tells the events apart, since the text is empty and the value 0 for every caller.
void SignalAnalizer::CellChange(int32_t key)
{
    AddValuePoint("CELL_CHANGE", key, {}, NextTime(kCellChange), 0);
}

void SignalAnalizer::AnalizeStatistics(uint32_t signalId, const uint8_t* data, int32_t length)
{
    switch (signalId) {
    case GS_AP_CACHE_HIT_RATE:
        CacheHitRates(data, length, {"I-Hitrate", "F-Hitrate"});
        return;
    case GS_AP_CACHE_HIT_RATE1:
        CacheHitRates(data, length, {"P-Hitrate1", "P-Hitrate2", "P-Hitrate3"});
        return;
    case GS_CP_CACHE_HIT_RATE:
        CacheHitRates(data, length, {"CP_I-Hitrate"});
        return;
    case GS_AP_HEAP:
        FreeMemory(data, length, "HIS-FREEMEM", "CUR-FREEMEM");
        return;
    case GS_AP_HEAP_PSRAM:
        FreeMemory(data, length, "HIS-CUST-FREEMEM", "CUR-CUST-FREEMEM");
        return;
    case GS_AP_IDLE_TASK:
        IdleTask(data, length, "ApIdleTask");
        return;
    case GS_CP_IDLE_TASK:
        IdleTask(data, length, "CpIdleTask");
        return;
    default:
        break;
    }
    // A range and not a list: any id between these two is kept as raw counters and never reaches
    // LayerStatistics.
    if (signalId >= GS_APM_AP_STATIS_1 && signalId <= GS_APM_CP_STATIS_2) {
        PowerCounters(signalId, data, length);
        return;
    }
    LayerStatistics(signalId, data, length);
}

// Pairs of (hits, misses) words, one series per pair the payload holds.
void SignalAnalizer::CacheHitRates(const uint8_t* data, int32_t length, std::initializer_list<const char*> series)
{
    // Taken once, so all pairs of a payload share one time.
    const double t = NextTime(kCacheHitRate);
    size_t pair = 0;
    for (const char* name : series) {
        // A payload of 20 bytes holds two whole pairs; the third would need 24, so its series gets
        // no point.
        if (static_cast<size_t>(length) < 8 * (pair + 1))
            break;
        AddSeriesPoint(name, t, HitRate(SignedWord(data, 2 * pair), SignedWord(data, 2 * pair + 1)));
        ++pair;
    }
}

void SignalAnalizer::FreeMemory(const uint8_t* data, int32_t length, const char* history, const char* current)
{
    if (length < 8)
        return;
    // Bytes become KB: 2097152 gives 2048, the top of the axis. The input's own time is used
    // without a group, so two inputs may share a time.
    AddSeriesPoint(history, m_time, Word(data, 0) / 1024.0);
    AddSeriesPoint(current, m_time, Word(data, 1) / 1024.0);
}

void SignalAnalizer::IdleTask(const uint8_t* data, int32_t length, const char* series)
{
    if (length >= 8)
        AddSeriesPoint(series, m_time, IdleValue(SignedWord(data, 0), SignedWord(data, 1)));
}

void SignalAnalizer::PowerCounters(uint32_t signalId, const uint8_t* data, int32_t length)
{
    // Rounded down to whole words: of 10 bytes the first 8 are kept.
    const size_t words = static_cast<size_t>(length) / 4;
    if (words == 0)
        return;
    std::vector<uint32_t> values(words);
    std::memcpy(values.data(), data, words * 4);
    AddListValue("APM", signalId, m_targetTs, m_time, std::move(values));
}

void SignalAnalizer::LayerStatistics(uint32_t signalId, const uint8_t* data, int32_t length)
{
    for (const LayerRow& row : kLayerRows) {
        if (row.id != signalId)
            continue;
        const size_t n = static_cast<size_t>(length) / 4;
        // The upper limit also keeps names[k] in the loop below inside its array.
        if (n < row.minWords || n > row.maxWords)
            return;
        // From the highest word present down to the lowest.
        for (size_t k = n; k-- > 0;) {
            const uint32_t w = Word(data, k);
            // Word 7 holds two 16-bit counters: 0x00030005 draws 3 for ulAck2Dtx and 5 for
            // ulNackAck.
            if (signalId == GS_LTE_TX_STATIS_0 && k == 7) {
                AddSeriesPoint("ulAck2Dtx", m_time, w >> 16);
                AddSeriesPoint("ulNackAck", m_time, w & 0xFFFF);
            } else if (row.names[k]) {
                // The same bits mean different values: 0xFFFFFFF6 is -10 in a signed word such as
                // ulPower, but 4294967286 in an unsigned one.
                const double y = (row.signedWords >> k & 1) ? static_cast<int32_t>(w) : static_cast<double>(w);
                AddSeriesPoint(row.names[k], m_time, y);
            }
        }
        return;
    }
}
