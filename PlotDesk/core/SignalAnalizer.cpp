/*
 * Turns the trace message names of a fixed table into the numeric ids of the loaded database, so
 * that a message can be matched to its graph signal by id alone. LoadTables picks the table by
 * data format, fills the id map and passes the format text of each list signal to ParseReportLine,
 * which collects rows, columns and cells. Lookup then reads the result, and BuildListLayout copies
 * the list parts out. Both reflect the last LoadTables, which starts from empty containers.
 */
#include "SignalAnalizer.h"

#include "database/CBankWrapper.h"
#include "database/EChipType.h"

#include <algorithm>

namespace plotdesk {

namespace {

// Bounds the array indexed by message id: at two bytes an entry it stays within 2 MiB, however
// large an id the database holds.
constexpr size_t kMaxRowIds = size_t{1} << 20;

// The families without cores: message names as their databases give them.
constexpr SignalAnalizer::TableRow kFirstTable[] = {
    {1000, "_PHY_GRAPH_SCellRsrpSnr"},
    {1001, "_PHY_GRAPH_PhyPsmState"},
    {1010, "_PHY_GRAPH_HwTask"},
    {1002, "_PLA_DRIVER_Enter_Hibernate"},
    {1003, "_PLA_DRIVER_Exit_Hibernate"},
    {1004, "_PLA_DRIVER_Enter_Sleep2"},
    {1005, "_PLA_DRIVER_Enter_Sleep1"},
    {1006, "_PLA_DRIVER_Enter_Active_3"},
    {1007, "_PLA_DRIVER_Exit_Sleep2"},
    {1008, "_PLA_DRIVER_Enter_Active_1"},
    {1009, "_PLA_DRIVER_Enter_Active_2"},
    {1011, "_PHY_GRAPH_TxPower"},
    {0, ""},
};

// The families with cores: core, module and name joined.
constexpr SignalAnalizer::TableRow kSecondTable[] = {
    {1050, "PS1_CERRC_CerrcProcessServCellMeasInd_conn"},
    {1051, "PS1_CERRC_CerrcProcessServCellMeasInd_idle"},
    {1052, "PS1_CERRC_CerrcStartSuitableCellCamp_servCell"},
    {1053, "PS1_CERRC_CerrcHandleCephyHandoverCnf_HO"},
    {1054, "PS1_CERRC_CerrcProcessCellReselectCnf_servCell"},
    {1055, "PHY_ONLINE_PHY_GRAPH_MODULE_PhyTxStatisInfo_0"},
    {1056, "PLAT_AP_PLA_HAL_ApPerformanceInfo_CacheHitRate"},
    {1057, "PLAT_AP_PLA_HAL_ApPerformanceInfo_Heap"},
    {1058, "PLAT_AP_PLA_HAL_ApPerformanceInfo_IdleTask"},
    {1059, "PLAT_AP_PLA_DRIVER_apmApStatis_1"},
    {1060, "PLAT_AP_PLA_DRIVER_apmApStatis_2"},
    {1061, "PLAT_AP_PLA_DRIVER_apmApStatis_3"},
    {1062, "PLAT_AP_PLA_DRIVER_apmApStatis_4"},
    {1063, "PLAT_AP_PLA_DRIVER_apmApStatis_5"},
    {1064, "PLAT_CP_PLA_DRIVER_apmCpStatis_1"},
    {1065, "PLAT_CP_PLA_DRIVER_apmCpStatis_2"},
    {1066, "PLAT_AP_PLA_HAL_ApPerformanceInfo_CacheHitRate1"},
    {1067, "PLAT_CP_PLA_HAL_CpPerformanceInfo_IdleTask"},
    {1068, "PLAT_CP_PLA_HAL_CpPerformanceInfo_CacheHitRate"},
    {1069, "PLAT_AP_PLA_HAL_ApPerformanceInfo_Heap_Psram"},
    {1070, "PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteTxStatisInfo_0"},
    {1071, "PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteRxStatisInfo_0"},
    {1072, "PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteRxStatisInfo_1"},
    {1073, "PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteRxStatisInfo_2"},
    {1074, "PS1_CP_UP_CatUpPrintPeriodStatis_ul_s_1"},
    {1075, "PS1_CP_UP_CatUpPrintPeriodStatis_dl_s_1"},
    {0, ""},
};

// Blank text gives an empty string, which ParseReportLine relies on to skip the piece after the
// last equals sign.
std::string Trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

void EraseAll(std::string& text, std::string_view what)
{
    // The search resumes at the place of the removal, since the rest of the text has moved down to
    // it.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

} // namespace

std::span<const SignalAnalizer::TableRow> SignalAnalizer::FirstTable()
{
    return kFirstTable;
}

std::span<const SignalAnalizer::TableRow> SignalAnalizer::SecondTable()
{
    return kSecondTable;
}

std::span<const SignalAnalizer::TableRow> SignalAnalizer::TableFor(int dataFormat)
{
    return dataFormat == CHIP_MV220 || dataFormat == CHIP_MV400 ? SecondTable() : FirstTable();
}

bool SignalAnalizer::Lookup(uint32_t msgId, int& signalId) const
{
    // Within the array its answer is final, as it holds each mapped id below its size; only larger
    // ids need the map. On false, signalId keeps the caller's value.
    if (msgId < m_byId.size()) {
        if (m_byId[msgId] == 0)
            return false;
        signalId = m_byId[msgId];
        return true;
    }
    auto it = m_messages.find(msgId);
    if (it == m_messages.end())
        return false;
    signalId = it->second;
    return true;
}

int SignalAnalizer::LoadTables(const CBankWrapper& database)
{
    m_messages.clear();
    m_columns.clear();
    m_rows.clear();
    m_cells.clear();
    for (const TableRow& row : TableFor(database.CheckDataFormat())) {
        // The span includes the closing row, so the walk must stop here, before that row's name is
        // looked up.
        if (row.id == 0)
            break;
        int report = 0;
        uint32_t msgId = 0;
        // A name the database lacks is left out. If two names share a message id, the later row
        // wins.
        if (database.OmnitraceNameToIDEx(row.name, report, msgId, 1))
            m_messages[msgId] = row.id;
        std::string format;
        // The first table has no id in this range, so with its families the list parts stay empty
        // and BuildListLayout gives null.
        if (row.id >= kFirstListSignal && row.id <= kLastListSignal &&
            database.OmnitraceNameToReportline(row.name, format, 1))
            ParseReportLine(format, row.id);
    }
    // These go in after the parsing, so they follow the parameter columns. With nothing parsed
    // they are left out, or the columns would look filled.
    if (!m_columns.empty() && !m_rows.empty() && !m_cells.empty())
        for (const char* name : {"lt_avg", "UE Timestamp", "PC Timestamp"})
            m_columns.emplace_back(name);
    // Ids beyond the row's reach (none in the samples) stay in the map alone.
    m_byId.assign(std::min<size_t>(m_messages.empty() ? 0 : m_messages.rbegin()->first + size_t{1}, kMaxRowIds), 0);
    // The array was sized to the largest id plus one, added as size_t so that the largest 32-bit
    // id does not wrap to 0. The narrowing loses nothing, as the ids come from uint16_t table
    // rows.
    for (const auto& [msgId, signal] : m_messages)
        if (msgId < m_byId.size())
            m_byId[msgId] = static_cast<uint16_t>(signal);
    return 1;
}

// For id 1059 the quoted text ap[heap] (total=0x%x, used=0x%x) [stack] (total=0x%x) gives the rows
// apheap = 1059 and apstack = 65536 + 1059 = 66595, the columns total and used, and the pairs
// (1059, 0), (1059, 1) and (66595, 0). Text without two quotes changes nothing.
void SignalAnalizer::ParseReportLine(std::string_view format, int id)
{
    const size_t quote = format.find('"');
    const size_t endQuote = quote == std::string_view::npos ? quote : format.find('"', quote + 1);
    if (endQuote == std::string_view::npos)
        return;
    const std::string_view text = format.substr(quote + 1, endQuote - quote - 1);
    std::vector<ListLayout::Pair> pairs;
    size_t open = text.find('[');
    size_t close = open == std::string_view::npos ? open : text.find(']', open);
    const std::string prefix(text.substr(0, std::min(open, text.size())));
    for (int item = 0; close != std::string_view::npos; ++item) {
        const int rowId = item * 65536 + id;
        // The prefix before the first bracket goes in front of each item's name. emplace keeps the
        // id of the first row if a name comes again.
        m_rows.emplace(prefix + Trimmed(text.substr(open + 1, close - open - 1)), rowId);
        const size_t paren = text.find('(', close);
        const size_t endParen = paren == std::string_view::npos ? paren : text.find(')', paren);
        // An item without a closed parenthesis ends the parse; its row and the pairs found so far
        // stay.
        if (endParen == std::string_view::npos)
            break;
        std::string params(text.substr(paren + 1, endParen - paren - 1));
        // With formats and commas gone, only names and equals signs remain: "total=0x%x,
        // used=0x%x" becomes "total= used=".
        EraseAll(params, "0x%x");
        EraseAll(params, ",");
        int position = 0;
        // Position counts the pieces between equals signs and starts at 0 for each item. The piece
        // after the last sign is empty and gets no pair.
        for (size_t from = 0;; ++position) {
            const size_t equals = params.find('=', from);
            const std::string part = Trimmed(std::string_view(params).substr(from, equals - from));
            if (!part.empty()) {
                pairs.emplace_back(rowId, position);
                AddColumn(part);
            }
            if (equals == std::string::npos)
                break;
            from = equals + 1;
        }
        open = text.find('[', endParen);
        close = open == std::string_view::npos ? open : text.find(']', open);
    }
    // Replaces earlier pairs of this id. Quoted text without brackets still leaves an entry, with
    // no pairs.
    m_cells[id] = std::move(pairs);
}

void SignalAnalizer::AddColumn(const std::string& name)
{
    // Columns keep the order in which they were first seen; a parameter shared by several items or
    // messages gets one column.
    if (std::find(m_columns.begin(), m_columns.end(), name) == m_columns.end())
        m_columns.push_back(name);
}

std::shared_ptr<ListLayout> SignalAnalizer::BuildListLayout() const
{
    if (m_columns.empty() || m_rows.empty() || m_cells.empty())
        return nullptr;
    auto layout = std::make_shared<ListLayout>();
    layout->columns = m_columns;
    layout->rows = m_rows;
    layout->cells = m_cells;
    return layout;
}

} // namespace plotdesk
