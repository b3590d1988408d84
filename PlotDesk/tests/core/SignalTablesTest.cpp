// The host signal tables: which table a data format selects, the value list's layout parsed
// from the statistics messages' format texts, and every name of both tables in the sample
// database of its family.
#include "core/SignalAnalizer.h"

#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "database/EChipType.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using plotdesk::SignalAnalizer;

TEST(SignalTables, DataFormatSelectsTheTable)
{
    const struct {
        int format;
        uint16_t firstId;
    } cases[] = {{CHIP_MV400, 1050}, {CHIP_MV220, 1050}, {CHIP_MV240, 1000}, {CHIP_MV210, 1000}, {7, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(SignalAnalizer::TableFor(c.format).front().id, c.firstId);
        EXPECT_EQ(SignalAnalizer::TableFor(c.format).back().id, 0) << "a row of id 0 ends each table";
    }
    EXPECT_EQ(SignalAnalizer::FirstTable().size(), 13u);
    EXPECT_EQ(SignalAnalizer::SecondTable().size(), 27u);
}

TEST(SignalTables, StatisticsFormatGivesRowsColumnsAndPairs)
{
    SignalAnalizer tables;
    tables.ParseReportLine("MVTEL_TRACE(\"x[a] (v=0x%x, w=0x%x) [b] (v=0x%x)\", a, b, c);", 1059);
    EXPECT_EQ(tables.Rows(), (std::map<std::string, int>{{"xa", 1059}, {"xb", 65536 + 1059}}));
    EXPECT_EQ(tables.Columns(), (std::vector<std::string>{"v", "w"}));
    const std::vector<ListLayout::Pair> pairs = {{1059, 0}, {1059, 1}, {65536 + 1059, 0}};
    EXPECT_EQ(tables.Cells().at(1059), pairs);

    // A second message adds its rows; a known column is not repeated, an empty part is skipped
    // but counts its position, and a row name already there keeps its id.
    tables.ParseReportLine("\"x[a] (u=0x%x, =0x%x, v=0x%x)\"", 1060);
    EXPECT_EQ(tables.Columns(), (std::vector<std::string>{"v", "w", "u"}));
    EXPECT_EQ(tables.Cells().at(1060), (std::vector<ListLayout::Pair>{{1060, 0}, {1060, 2}}));
    EXPECT_EQ(tables.Rows().at("xa"), 1059);

    // Without a second quote nothing is taken; an item without "(...)" ends the text.
    tables.ParseReportLine("\"y[c] (z=0x%x)", 1061);
    EXPECT_EQ(tables.Cells().count(1061), 0u);
    tables.ParseReportLine("\"y[c] z\"", 1062);
    EXPECT_EQ(tables.Rows().at("yc"), 1062);
    EXPECT_TRUE(tables.Cells().at(1062).empty());

    const auto layout = tables.BuildListLayout();
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->columns, tables.Columns());
    EXPECT_FALSE(SignalAnalizer().BuildListLayout()) << "no layout without rows, columns and cells";
}

// Every name of the family's table is known to the sample database, and the statistics
// messages give a value list.
void ExpectFamily(const char* file, EChipType chip)
{
    CDataReader reader;
    CBankWrapper database(reader, ZIRK_PROGRAM_DIR "/config/dbkey");
    ASSERT_TRUE(database.LoadDataBase(std::string(ZIRK_PROGRAM_DIR "/DB/") + file));
    ASSERT_EQ(database.CheckDataFormat(), chip);
    SignalAnalizer tables;
    EXPECT_EQ(tables.LoadTables(database), 1);
    std::set<int> mapped;
    for (const auto& [msgId, signal] : tables.MessageMap())
        mapped.insert(signal);
    for (const auto& row : SignalAnalizer::TableFor(chip)) {
        if (row.id == 0)
            break;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mapped.count(row.id), 1u) << "not in " << file;
        if (row.id >= SignalAnalizer::kFirstListSignal && row.id <= SignalAnalizer::kLastListSignal) {
            ASSERT_EQ(tables.Cells().count(row.id), 1u);
            EXPECT_FALSE(tables.Cells().at(row.id).empty());
        }
    }
}

TEST(SignalTables, FamilyWithoutCoresResolvesTheFirstTable)
{
    ExpectFamily("reports-n.txt", CHIP_MV210);
}

TEST(SignalTables, FamilyWithCoresResolvesTheSecondTableAndItsList)
{
    ExpectFamily("reports.txt", CHIP_MV220);
    CDataReader reader;
    CBankWrapper database(reader, ZIRK_PROGRAM_DIR "/config/dbkey");
    ASSERT_TRUE(database.LoadDataBase(ZIRK_PROGRAM_DIR "/DB/reports.txt"));
    SignalAnalizer tables;
    tables.LoadTables(database);
    const auto layout = tables.BuildListLayout();
    ASSERT_TRUE(layout);
    // The statistics' own columns, then the three the list adds.
    ASSERT_GE(layout->columns.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(layout->columns.end() - 3, layout->columns.end()),
              (std::vector<std::string>{"lt_avg", "UE Timestamp", "PC Timestamp"}));
    EXPECT_EQ(layout->rows.count("AP hibernate"), 1u);
}

} // namespace
