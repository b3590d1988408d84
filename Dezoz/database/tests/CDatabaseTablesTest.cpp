/*
 * Loads small database texts and checks the lookups on the resulting tables: by id, by core,
 * module and name, by joined key, by position in the category tree, and by enumeration or signal.
 * The tests build a text from sections, pass it to a loader and query the tables, or the reader in
 * front of them. Outputs are filled with marker values beforehand, because a failed lookup leaves
 * some of them untouched and resets others, and callers can tell the difference.
 */
#include "DbTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using dbtest::Section;

namespace {

// One database per chip family with the same lines.
std::string Text(const char* chip, std::initializer_list<std::string> enumVals)
{
    // The chip type decides how the EnumVals lines are split: types 100 and 200 have a core column
    // before the module, 0 and 20 have none.
    return Section("DbVersion", {std::string("1,") + chip}) + Section("EnumVals", enumVals);
}

TEST(CDatabaseTablesTest, CoreCountsOnlyForChipsWithCores)
{
    struct Case {
        const char* chip;
        std::string line; // id column 4096: id 4096 for chip 0, 2 otherwise
        const char* core;
        bool found;
    } cases[] = {
        {"0", "1,4096,0,0,M,N,P_INFO,\");", "PHY", true},
        {"0", "1,4096,0,0,M,N,P_INFO,\");", "", true},
        {"20", "1,4096,0,0,M,N,P_INFO,\");", "PHY", true},
        {"100", "1,4096,0,0,PHY,M,N,P_INFO,\");", "PHY", true},
        {"100", "1,4096,0,0,PHY,M,N,P_INFO,\");", "", false},
        {"100", "1,4096,0,0,PHY,M,N,P_INFO,\");", "phy", false},
        {"200", "1,4096,0,0,,M,N,P_INFO,\");", "", true},
        {"200", "1,4096,0,0,,M,N,P_INFO,\");", "PHY", false},
    };
    for (const Case& c : cases) {
        dbtest::Loader loader;
        const CDatabaseTables& t = loader.Load(Text(c.chip, {c.line}));
        int report = -1;
        uint32_t id = 99;
        EXPECT_EQ(t.OmnitraceNameToID(c.core, "M", "N", report, id), c.found) << c.chip << " " << c.core;
        EXPECT_EQ(report, c.found ? 1 : -1);
        // Except for chip 0, the id is the column without its low 11 bits: 4096 / 2048 = 2. Chip
        // 20 shortens the id like the others although it has no core column. The markers 99 and -1
        // must survive a failed lookup.
        EXPECT_EQ(id, c.found ? (std::string(c.chip) == "0" ? 4096u : 2u) : 99u);
        std::string format = "untouched";
        EXPECT_EQ(t.OmnitraceNameToReportline(c.core, "M", "N", format), c.found);
        EXPECT_EQ(format, c.found ? "\");" : "untouched");
    }
}

TEST(CDatabaseTablesTest, LookupByIdAndKey)
{
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(Text("0", {
                                                         "1,10,0,0,M,N,P_INFO,\"plain\");",
                                                         "2,11,1,0,M,F,P_INFO,\"flagged\");",
                                                         "3,12,2,0,M,G,P_INFO,\"other flag\");",
                                                     }));
    std::string core = "c", module = "m", name = "n";
    EXPECT_TRUE(t.IDToOmnitraceName(10, core, module, name));
    EXPECT_EQ(core + "|" + module + "|" + name, "|M|N");
    EXPECT_FALSE(t.IDToOmnitraceName(13, core, module, name));
    EXPECT_EQ(core + "|" + module + "|" + name, "|M|N") << "outputs untouched";
    // This is the number of records, not the highest id, which is 12 here.
    EXPECT_EQ(t.GetMaxOmnitraceIDs(), 3);
    EXPECT_FALSE(t.GetRecord(13));

    // With no core the key is an underscore, the module, another underscore and the name. It must
    // match in full and in case, so M_N and _m_n find nothing.
    struct KeyCase {
        const char* key;
        int selector;
        int report; // 0: not found
    } keys[] = {
        {"_M_N", 1, 1}, {"_M_N", 0, 0},  {"_M_N", 7, 1}, // flag 0: any selector but 0
        {"_M_F", 0, 2}, {"_M_F", 1, 0},                  // flag 1: selector 0 only
        {"_M_G", 0, 0}, {"_M_G", 1, 0},                  // other flags: never
        {"M_N", 1, 0},  {"_m_n", 1, 0},
    };
    for (const KeyCase& k : keys) {
        int report = 0;
        uint32_t id = 0;
        // The expected report number doubles as the expected result. That works because no line
        // uses report number 0, and a failed lookup leaves the 0 set above.
        EXPECT_EQ(t.OmnitraceNameToIDEx(k.key, report, id, k.selector), k.report != 0) << k.key << k.selector;
        EXPECT_EQ(report, k.report) << k.key << k.selector;
    }
    std::string format;
    EXPECT_TRUE(t.OmnitraceNameToReportline("_M_N", format));
    EXPECT_EQ(format, "\"plain\");");
    format = "untouched";
    EXPECT_FALSE(t.OmnitraceNameToReportline("_M_F", format)) << "flag 1 is never found by key";
    EXPECT_EQ(format, "untouched");
}

TEST(CDatabaseTablesTest, ReportlineOfASharedIdIsTheFirstDefinition)
{
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(Text("0", {
                                                         "1,20,0,0,M,B,P_INFO,\"B\");",
                                                         "2,20,0,0,M,A,P_INFO,\"A\");",
                                                     }));
    std::string format;
    // The name leads only to id 20, and the format is then taken from the first line in the file
    // with that id. So A gets the text of B, although A comes first in name order.
    EXPECT_TRUE(t.OmnitraceNameToReportline("", "M", "A", format));
    EXPECT_EQ(format, "\"B\");");
    EXPECT_TRUE(t.OmnitraceNameToReportline("_M_A", format));
    EXPECT_EQ(format, "\"B\");");
}

TEST(CDatabaseTablesTest, MessageIndexInCategoryOrder)
{
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(Text("100", {
                                                           "1,2048,0,0,PS,RRC,B,P_INFO,\");",  // id 1
                                                           "2,2048,0,0,PS,RRC,A,P_INFO,\");",  // id 1 again
                                                           "3,4096,0,0,PS,RRC,C,P_INFO,\");",  // id 2
                                                           "4,6144,0,0,PHY,MEAS,Z,P_INFO,\");", // id 3
                                                           "5,8192,0,0,PS,MAC,X,P_INFO,\");",  // id 4
                                                       }));
    // Order: PHY/MEAS/Z, PS/MAC/X, PS/RRC/A, PS/RRC/B (skipped: id 1 has A's number), PS/RRC/C.
    EXPECT_EQ(t.GetMsgIndexFromTree(3), 0u);
    EXPECT_EQ(t.GetMsgIndexFromTree(4), 1u);
    EXPECT_EQ(t.GetMsgIndexFromTree(1), 2u);
    // The second category of id 1 still takes up position 3, so id 2 gets 4. An index is therefore
    // a position among the categories, not among distinct ids.
    EXPECT_EQ(t.GetMsgIndexFromTree(2), 4u);
    EXPECT_EQ(t.GetMsgIndexFromTree(5), CDatabaseTables::kNoIndex);
    EXPECT_EQ(loader.Reader().GetMsgIndexFromTree(2), 4u);

    const std::vector<CategoryNode> nodes = t.GetCategoryNodes();
    ASSERT_EQ(nodes.size(), 5u);
    const char* want[][3] = {{"PHY", "MEAS", "Z"}, {"PS", "MAC", "X"}, {"PS", "RRC", "A"}, {"PS", "RRC", "B"},
                             {"PS", "RRC", "C"}};
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].core, want[i][0]);
        EXPECT_EQ(nodes[i].module, want[i][1]);
        EXPECT_EQ(nodes[i].name, want[i][2]);
    }
    EXPECT_EQ(nodes[2].msgId, 1u);
    EXPECT_EQ(nodes[3].msgId, 1u);

    dbtest::Loader empty;
    // With nothing loaded, id 0 must give kNoIndex; an index of 0 would point at a first category
    // that does not exist.
    EXPECT_EQ(empty.Load("").GetMsgIndexFromTree(0), CDatabaseTables::kNoIndex);
    EXPECT_TRUE(empty.Reader().GetCategoryNodes().empty());
}

// A table large enough to build its indexes and number the message index on several
// threads: the tree is in key order and every id has the index of its first category.
TEST(CDatabaseTablesTest, MessageIndexOfALargeTable)
{
    constexpr int kLines = 60000;
    // P is the beginning of both other cores, which tells an order by columns from one by joined
    // text: by columns P comes before PHY and PS, but P_ would sort after PHY_ and PS_.
    const char* cores[] = {"PS", "PHY", "P"};
    std::map<std::tuple<std::string, std::string, std::string>, uint32_t> tree; // key -> id
    std::string lines;
    for (int i = 0; i < kLines; ++i) {
        const std::string core = cores[i % 3];
        const std::string module = "M" + std::to_string((i * 31) % 97);
        const std::string name = "N" + std::to_string(i);
        const auto id = static_cast<uint32_t>((i * 7) % 20000); // three categories per id
        // Chip 100 drops the low 11 bits on loading, so the id is shifted up by 11 first.
        lines += std::to_string(i) + "," + std::to_string(id << 11) + ",0,0," + core + "," + module + "," + name +
                 ",P_INFO,\");\n";
        tree.emplace(std::tuple(core, module, name), id);
    }
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(Section("DbVersion", {"1,100"}) + "EnumVals\n" + lines + "<end>\n");
    ASSERT_EQ(t.GetMsgIndexCount(), kLines);
    const std::vector<CategoryNode> nodes = t.GetCategoryNodes();
    std::map<uint32_t, uint32_t> first; // id -> its first index
    uint32_t index = 0;
    for (const auto& [key, id] : tree) {
        const CategoryNode& node = nodes[index];
        ASSERT_EQ(std::tie(node.core, node.module, node.name), key) << index;
        ASSERT_EQ(node.msgId, id) << index;
        // emplace keeps the index already stored for an id, while index++ still runs, so repeated
        // ids advance the position too.
        first.emplace(id, index++);
    }
    for (const auto& [id, want] : first)
        ASSERT_EQ(t.GetMsgIndexFromTree(id), want) << id;
}

TEST(CDatabaseTablesTest, EnumerationLookups)
{
    dbtest::Loader loader;
    // B stands before A with the same value, so the lookup by value shows that name order decides
    // and not the order in the file.
    const CDatabaseTables& t = loader.Load(Section("Enums", {"E,B,3", "E,A,3", "E,C,7", "Empty,X,1"}));
    uint32_t value = 5;
    EXPECT_TRUE(t.GetEnumValue("E", "C", value));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(t.GetEnumValue("E", "D", value));
    // Once enumerations are loaded, a failed lookup overwrites the output with 0xFFFFFFFF, or with
    // an empty name in the other direction.
    EXPECT_EQ(value, 0xFFFFFFFFu);
    value = 5;
    EXPECT_FALSE(t.GetEnumValue("e", "C", value)) << "names compare with case";
    EXPECT_EQ(value, 0xFFFFFFFFu);

    std::string member = "x";
    EXPECT_TRUE(t.GetEnumValue("E", 3u, member));
    EXPECT_EQ(member, "A") << "first in name order";
    EXPECT_FALSE(t.GetEnumValue("E", 4u, member));
    EXPECT_EQ(member, "");
    member = "x";
    EXPECT_FALSE(t.GetEnumValue("F", 3u, member));
    EXPECT_EQ(member, "");

    CDatabaseTables::EnumMembers members{{"old", 1}};
    EXPECT_FALSE(t.GetEnumByName("", members));
    EXPECT_FALSE(t.GetEnumByName("F", members));
    EXPECT_EQ(members, (CDatabaseTables::EnumMembers{{"old", 1}}));
    // Success replaces the whole map, so the old member is gone; the two failures above leave it
    // as it was.
    EXPECT_TRUE(t.GetEnumByName("E", members));
    EXPECT_EQ(members, (CDatabaseTables::EnumMembers{{"A", 3}, {"B", 3}, {"C", 7}}));

    // Without any enumeration loaded the outputs stay untouched.
    dbtest::Loader none;
    const CDatabaseTables& n = none.Load(Section("SigEnums", {"S,SIG,1"}));
    value = 5;
    member = "x";
    EXPECT_FALSE(n.GetEnumValue("E", "C", value));
    EXPECT_FALSE(n.GetEnumValue("E", 3u, member));
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(member, "x");
}

TEST(CDatabaseTablesTest, SignalNames)
{
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(Section("SigEnums", {"S,SIG_A,4097"}) +
                                           Section("SigStructs", {"SIG_A,SigA_t"}));
    std::string name = "x";
    EXPECT_EQ(t.GetSigEnumValue(4097, name), 1);
    EXPECT_EQ(name, "SIG_A");
    // The result 1 does not mean that the signal was found, only that signals are loaded; an
    // unknown value gives the name Unknown. Without loaded signals the result is 0 and the name
    // stays as it was.
    EXPECT_EQ(t.GetSigEnumValue(1, name), 1);
    EXPECT_EQ(name, "Unknown");
    std::string structName;
    EXPECT_TRUE(t.GetSigStructName("SIG_A", structName));
    EXPECT_EQ(structName, "SigA_t");
    // Cleared so that the answer of the call before cannot make the next check pass.
    structName.clear();
    EXPECT_TRUE(loader.Reader().GetCastedNvmName("SIG_A", structName));
    EXPECT_EQ(structName, "SigA_t");
    EXPECT_FALSE(t.GetSigStructName("SIG_B", structName));

    dbtest::Loader none;
    name = "x";
    EXPECT_EQ(none.Load(Section("Enums", {"E,A,1"})).GetSigEnumValue(4097, name), 0);
    EXPECT_EQ(name, "x");
}

TEST(CDatabaseTablesTest, NeverLoadedReaderFindsNothing)
{
    CDataReader reader;
    int report = 0;
    uint32_t id = 0;
    std::string text;
    EXPECT_FALSE(reader.OmnitraceNameToID("", "M", "N", report, id));
    EXPECT_FALSE(reader.GetRecord(0));
    EXPECT_EQ(reader.GetSigEnumValue(0, text), 0);
    EXPECT_EQ(reader.GetVersion(), 0);
    // Before any load the reader reports this chip type along with version 0, so the chip type
    // alone does not show that a database is present.
    EXPECT_EQ(reader.CheckDataFormat(), CHIP_MV210);
    EXPECT_EQ(reader.GetBuildInfo(), "");
    // Starting at -1 shows that the count is really written, even when it is 0.
    int count = -1;
    reader.GetMaxOmnitraceIDs(count);
    EXPECT_EQ(count, 0);
}

} // namespace
