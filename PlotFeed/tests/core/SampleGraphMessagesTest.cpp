// The sample databases carry every trace message the graph viewer maps to a graph signal,
// with as many 32-bit arguments as the analysis of that signal reads.
#include "PlotFeedTestSupport.h"

#include "database/CDataReader.h"

using namespace plotfeedtest;

namespace {

// One row of the tables below. The name is looked up in the database and words is compared with
// the number of conversions in its format; id only selects the rows whose format must also have
// the list shape.
struct GraphMessage {
    const char* name; // as the graph viewer looks it up
    uint16_t id;
    int words;        // arguments the analysis reads
};

// Families without cores.
const GraphMessage kFirstTable[] = {
    {"_PHY_GRAPH_SCellRsrpSnr", 1000, 2},     {"_PHY_GRAPH_PhyPsmState", 1001, 1},
    {"_PHY_GRAPH_HwTask", 1010, 1},           {"_PLA_DRIVER_Enter_Hibernate", 1002, 1},
    {"_PLA_DRIVER_Exit_Hibernate", 1003, 1},  {"_PLA_DRIVER_Enter_Sleep2", 1004, 1},
    {"_PLA_DRIVER_Enter_Sleep1", 1005, 1},    {"_PLA_DRIVER_Enter_Active_3", 1006, 1},
    {"_PLA_DRIVER_Exit_Sleep2", 1007, 1},     {"_PLA_DRIVER_Enter_Active_1", 1008, 1},
    {"_PLA_DRIVER_Enter_Active_2", 1009, 1},  {"_PHY_GRAPH_TxPower", 1011, 1},
};

// Families with cores.
const GraphMessage kSecondTable[] = {
    {"PS1_CERRC_CerrcProcessServCellMeasInd_conn", 1050, 5},
    {"PS1_CERRC_CerrcProcessServCellMeasInd_idle", 1051, 5},
    {"PS1_CERRC_CerrcStartSuitableCellCamp_servCell", 1052, 2},
    {"PS1_CERRC_CerrcHandleCephyHandoverCnf_HO", 1053, 3},
    {"PS1_CERRC_CerrcProcessCellReselectCnf_servCell", 1054, 2},
    {"PHY_ONLINE_PHY_GRAPH_MODULE_PhyTxStatisInfo_0", 1055, 6},
    {"PLAT_AP_PLA_HAL_ApPerformanceInfo_CacheHitRate", 1056, 4},
    {"PLAT_AP_PLA_HAL_ApPerformanceInfo_Heap", 1057, 2},
    {"PLAT_AP_PLA_HAL_ApPerformanceInfo_IdleTask", 1058, 2},
    {"PLAT_AP_PLA_DRIVER_apmApStatis_1", 1059, 4},
    {"PLAT_AP_PLA_DRIVER_apmApStatis_2", 1060, 4},
    {"PLAT_AP_PLA_DRIVER_apmApStatis_3", 1061, 4},
    {"PLAT_AP_PLA_DRIVER_apmApStatis_4", 1062, 4},
    {"PLAT_AP_PLA_DRIVER_apmApStatis_5", 1063, 2},
    {"PLAT_CP_PLA_DRIVER_apmCpStatis_1", 1064, 4},
    {"PLAT_CP_PLA_DRIVER_apmCpStatis_2", 1065, 2},
    {"PLAT_AP_PLA_HAL_ApPerformanceInfo_CacheHitRate1", 1066, 6},
    {"PLAT_CP_PLA_HAL_CpPerformanceInfo_IdleTask", 1067, 2},
    {"PLAT_CP_PLA_HAL_CpPerformanceInfo_CacheHitRate", 1068, 2},
    {"PLAT_AP_PLA_HAL_ApPerformanceInfo_Heap_Psram", 1069, 2},
    {"PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteTxStatisInfo_0", 1070, 8},
    {"PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteRxStatisInfo_0", 1071, 6},
    {"PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteRxStatisInfo_1", 1072, 6},
    {"PHY_ONLINE_PHY_GRAPH_MODULE_PhyLteRxStatisInfo_2", 1073, 6},
    {"PS1_CP_UP_CatUpPrintPeriodStatis_ul_s_1", 1074, 8},
    {"PS1_CP_UP_CatUpPrintPeriodStatis_dl_s_1", 1075, 8},
};

// The text between the format's first two double quotes.
std::string Quoted(const std::string& format)
{
    const size_t open = format.find('"');
    // Without an opening quote, close becomes npos as well, so the single test below covers both
    // missing quotes. For x, "a %d", y the quotes are at 3 and 8, and the four characters from 4
    // on are returned.
    const size_t close = open == std::string::npos ? open : format.find('"', open + 1);
    return close == std::string::npos ? std::string() : format.substr(open + 1, close - open - 1);
}

// Counts printf conversions, with "%%" as plain text. In "100%% of %d" the pair at 3 is stepped
// over as a whole and only the "%d" at 9 counts, which gives 1.
int Conversions(const std::string& text)
{
    int count = 0;
    for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 2)) {
        // For a '%' at the very end, text[i + 1] is the terminating null that std::string
        // guarantees, and the next find starts past the end and returns npos.
        if (text[i + 1] != '%')
            ++count;
    }
    return count;
}

// Loads one database and checks each row of the table against a single snapshot of it. The fatal
// assertions leave only this function, but they do end the loop: a name without a report line
// keeps the rows after it from being checked.
void ExpectMessages(const char* file, EChipType chip, const GraphMessage* begin, const GraphMessage* end)
{
    CDatabaseKey key;
    std::string error;
    ASSERT_TRUE(CDatabaseKey::LoadFile(std::string(ZIRK_PROGRAM_DIR "/config/dbkey"), key, error)) << error;
    CDataReader reader;
    reader.SetKey(key);
    ASSERT_TRUE(reader.LoadDataBase(std::string(ZIRK_PROGRAM_DIR "/") + file));
    const auto tables = reader.Snapshot();
    // The reader is never told which chip to expect, so this shows that the family follows from
    // the database itself.
    EXPECT_EQ(tables->ChipType(), chip);
    for (const GraphMessage* m = begin; m != end; ++m) {
        SCOPED_TRACE(m->name);
        int report = 0;
        uint32_t msgId = 0;
        EXPECT_TRUE(tables->OmnitraceNameToIDEx(m->name, report, msgId, 1));
        std::string format;
        ASSERT_TRUE(tables->OmnitraceNameToReportline(m->name, format));
        const std::string quoted = Quoted(format);
        // Only the quoted text is counted, so a percent sign elsewhere in the report line cannot
        // distort the number.
        EXPECT_EQ(Conversions(quoted), m->words) << quoted;
        // These seven ids are the apmApStatis and apmCpStatis rows of the second table; the first
        // table ends at 1011 and never gets here.
        if (m->id >= 1059 && m->id <= 1065) {
            // The viewer builds its value list from "prefix[item] (column=0x%x, ...)".
            EXPECT_LT(quoted.find('['), quoted.find("] ("));
            // A single such column satisfies this check; how many arguments there are is settled
            // by the conversion count above.
            EXPECT_NE(quoted.find("=0x%x"), std::string::npos);
        }
    }
}

TEST(SampleGraphMessages, FamilyWithoutCores)
{
    ExpectMessages("DB/reports-n.txt", CHIP_MV210, std::begin(kFirstTable), std::end(kFirstTable));
}

// Besides the names, this table differs in its argument counts: up to eight per message, where the
// other table has at most two.
TEST(SampleGraphMessages, FamilyWithCores)
{
    ExpectMessages("DB/reports.txt", CHIP_MV220, std::begin(kSecondTable), std::end(kSecondTable));
}

} // namespace
