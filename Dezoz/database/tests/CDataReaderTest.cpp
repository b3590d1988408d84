/*
 * Feeds hand-made database texts to the reader and compares the tables, codes and log lines that
 * come out. Section wraps lines between a header and an end mark, Enc enciphers a line, and the
 * Loader writes the text to a file and has its reader build new tables from it. Version and chip
 * carry over from one load of a reader to the next, so tests that need the defaults take a new
 * Loader. A log capture has to exist before the load whose messages it checks. The static version
 * reads are tested apart, since they follow slightly different rules.
 */
#include "DbTestSupport.h"

#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "database/CDatabaseParser.h"
#include "platform/CTextCodec.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include "database/CDbTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using dbtest::Enc;
using dbtest::Section;

namespace {


// The chip number decides how EnumVals lines are read, so one of these goes in front of them. With
// 0 the id is taken as it stands and there is no core column; with 100 the id is shifted right by
// 11 bits and a core comes before the module.
const std::string kChip0 = Section("DbVersion", {"7,0"});
const std::string kChip100 = Section("DbVersion", {"7,100"});

TEST(CDataReaderTest, SectionHeaders)
{
    struct Case {
        const char* header;
        bool opens;
    } cases[] = {
        {"DbVersion", true}, {"dbversion", true}, {"DBVERSION", true}, {"dBvErSiOn", true},
        {"DbVersion ", false}, {" DbVersion", false}, {"DbVersion,", false}, {"Db Version", false},
    };
    for (const Case& c : cases) {
        // A new loader for each case: a load without a version keeps the one before, so a header
        // that fails to open its section would otherwise seem to give 42.
        dbtest::Loader loader;
        const CDatabaseTables& t = loader.Load(std::string(c.header) + "\n42\n<end>\n");
        ASSERT_TRUE(loader.Loaded());
        EXPECT_EQ(t.Version(), c.opens ? 42u : 0u) << '"' << c.header << '"';
    }
    // "<end>" closes in any case; with a blank it is content.
    dbtest::Loader loader;
    EXPECT_EQ(loader.Load("BuildInfo\nA\n<END>\nB\n").BuildInfo(), "A");
    // BuildInfo holds the last line of its section. In the first text B comes after the close and
    // is ignored; in this one the mark with a blank is content, the section stays open and B
    // replaces it.
    EXPECT_EQ(loader.Load("BuildInfo\nA\n<end> \nB\n").BuildInfo(), "B");
}

TEST(CDataReaderTest, SectionsInAnyOrderRepeatedAndUnclosed)
{
    dbtest::Loader loader;
    const std::string text = "stray line before any section\r\n"
                             "SigStructs\r\nS1,T1\r\n<end>\r\n"
                             "outside, ignored\r\n"
                             "BuildInfo\r\nfirst\r\nEnums\r\n<end>\r\n" // a section name inside is content
                             + kChip0 + "SigStructs\r\nS2,T2\r\n"; // no <end>: runs to the end of the file
    const CDatabaseTables& t = loader.Load(text);
    ASSERT_TRUE(loader.Loaded());
    // The line Enums is the last one inside BuildInfo, so it becomes the build text and opens
    // nothing, which the empty enumeration table confirms. The two SigStructs sections add up in
    // one map.
    EXPECT_EQ(t.BuildInfo(), "Enums");
    EXPECT_EQ(t.SigStructs(), (std::map<std::string, std::string>{{"S1", "T1"}, {"S2", "T2"}}));
    EXPECT_TRUE(t.Enums().empty());
}

TEST(CDataReaderTest, DbVersionLines)
{
    // Numbers are read up to the first character that does not fit, so 12abc gives 12 and abc
    // gives 0. A number above 32 bits stops at the largest value: 99999999999 becomes 0xFFFFFFFF
    // and not the 1215752191 that cutting off the high bits would give. A chip number without a
    // name, such as 5, is kept as it is.
    struct Case {
        std::string lines;
        uint32_t version;
        EChipType chip;
    } cases[] = {
        {"5,100\n7\n", 7, CHIP_MV220},     // the last line wins; no comma keeps the chip
        {"  12,20\n", 12, CHIP_MV240},
        {"-1\n", 0xFFFFFFFFu, CHIP_MV210}, // two's complement
        {"99999999999\n", 0xFFFFFFFFu, CHIP_MV210},
        {"12abc,200xyz\n", 12, CHIP_MV400},
        {"abc,5\n", 0, static_cast<EChipType>(5)},
        {"3,\n", 3, CHIP_MV210},
    };
    for (const Case& c : cases) {
        dbtest::Loader loader;
        const CDatabaseTables& t = loader.Load("DbVersion\n" + c.lines + "<end>\n");
        EXPECT_EQ(t.Version(), c.version) << c.lines;
        EXPECT_EQ(t.ChipType(), c.chip) << c.lines;
        EXPECT_EQ(loader.Reader().GetVersion(), static_cast<int32_t>(c.version));
        EXPECT_EQ(loader.Reader().CheckDataFormat(), c.chip);
    }
}

// The columns are report number, id, flag, attribute, a core for some chips, module, name, level
// and format. On chip 100 a line written without a core shifts by one: MOD is read as core, Name
// as module and P_INFO as name. That leaves text as the last field, which serves both as level,
// unknown and so 0, and as format. 4096 shifted right by 11 bits is 2, and 4294967295 gives
// 0x1FFFFF.
TEST(CDataReaderTest, EnumValsColumns)
{
    struct Case {
        const char* name;
        std::string version;
        std::string line;
        // The initialisers follow the member order of the record and not the column order of the
        // line: format and level come before the names, and the attribute is last.
        EnumValsRecord want;
    } cases[] = {
        {"chip 0", kChip0, "1,4096,0,0,MOD,Name,P_INFO,text",
         {1, 4096, 0, "text", 1, "", "MOD", "Name", 0}},
        {"chip 100 has a core column", kChip100, "1,4096,0,0,MOD,Name,P_INFO,text",
         {1, 2, 0, "text", 0, "MOD", "Name", "P_INFO", 0}},
        {"chip 20 shifts without a core", Section("DbVersion", {"1,20"}), "1,4096,0,0,MOD,Name,P_INFO,text",
         {1, 2, 0, "text", 1, "", "MOD", "Name", 0}},
        {"no comma after the level", kChip0, "3,10,0,0,M,N,P_ERROR",
         {3, 10, 0, "P_ERROR", 0, "", "M", "N", 0}},
        {"format keeps its commas", kChip0, Enc("-4,11,257,0,M,N,p_warning,MVTEL_TRACE(\"a=%d, b=%d\", a, b);"),
         {-4, 11, 1, "MVTEL_TRACE(\"a=%d, b=%d\", a, b);", 4, "", "M", "N", 0}},
        {"levels", kChip0, "0,12,0,0,M,N,P_SIG,", {0, 12, 0, "", 3, "", "M", "N", 0}},
        {"value level", kChip0, "0,13,0,0,M,N,P_VALUE,x", {0, 13, 0, "x", 2, "", "M", "N", 0}},
        {"unknown level", kChip0, "0,14,0,0,M,N,P_DEBUG,x", {0, 14, 0, "x", 0, "", "M", "N", 0}},
        {"lenient report number and flag", kChip0, "x,15,2x,0,M,N,P_INFO,\");",
         {0, 15, 2, "\");", 1, "", "M", "N", 0}},
        {"enciphered", kChip100, Enc("9,4294967295,1,77,CORE,MOD,NAME,P_SIG,MVTEL_TRACE(\"x\"), x"),
         {9, 0x1FFFFF, 1, "MVTEL_TRACE(\"x\"), x", 3, "CORE", "MOD", "NAME", 77}},
    };
    for (const Case& c : cases) {
        dbtest::Loader loader;
        const CDatabaseTables& t = loader.Load(c.version + Section("EnumVals", {c.line}));
        ASSERT_EQ(t.Records().size(), 1u) << c.name;
        const EnumValsRecord& r = *t.Records().front();
        EXPECT_EQ(r.ReportNo, c.want.ReportNo) << c.name;
        EXPECT_EQ(r.MsgId, c.want.MsgId) << c.name;
        EXPECT_EQ(r.Flag, c.want.Flag) << c.name;
        EXPECT_EQ(r.Attr, c.want.Attr) << c.name;
        EXPECT_EQ(r.Core, c.want.Core) << c.name;
        EXPECT_EQ(r.Module, c.want.Module) << c.name;
        EXPECT_EQ(r.Name, c.want.Name) << c.name;
        EXPECT_EQ(r.PrintLevel, c.want.PrintLevel) << c.name;
        EXPECT_EQ(r.Format, c.want.Format) << c.name;
    }
}

TEST(CDataReaderTest, UnreadableMessageIdSkipsOnlyThatLine)
{
    TraceLogCapture log;
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(kChip0 + Section("EnumVals", {
                                                        "1,10,0,0,M,A,P_INFO,\");",
                                                        "2,abc,0,0,M,B,P_INFO,\");",        // no digits
                                                        "3,4294967296,0,0,M,C,P_INFO,\");", // above 32 bits
                                                        "4,11,0,x0,M,D,P_INFO,\");",        // attribute
                                                        "5,12,0,0,M,E,P_INFO,\");",
                                                    }));
    ASSERT_TRUE(loader.Loaded());
    EXPECT_EQ(t.Records().size(), 2u);
    EXPECT_TRUE(t.GetRecord(10));
    EXPECT_TRUE(t.GetRecord(12));
    const std::string text = log.Text();
    for (const char* skipped : {"EnumVals line 6 skipped", "EnumVals line 7 skipped", "EnumVals line 8 skipped"})
        EXPECT_NE(text.find(skipped), std::string::npos) << text;
}

TEST(CDataReaderTest, WrongKeyIsReportedNotFatal)
{
    TraceLogCapture log;
    dbtest::Loader loader;
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += Enc("1," + std::to_string(100 + i) + ",1,1,M,N" + std::to_string(i) + ",P_INFO,x") + "\n";
    // The lines above are already enciphered with the key the loader starts with, so changing the
    // reader's key now makes them unreadable. The load still succeeds, since a line that cannot be
    // read is skipped and counted.
    loader.Reader().SetKey(dbtest::Key("000102030405060708090a0b0c0d0e0f"));
    const CDatabaseTables& t = loader.Load(kChip0 + "EnumVals\n" + lines + "<end>\n");
    EXPECT_TRUE(loader.Loaded());
    EXPECT_EQ(t.Records().size(), 0u);
    EXPECT_NE(log.Text().find("20 EnumVals lines skipped"), std::string::npos);
}

TEST(CDataReaderTest, EveryTableKeepsItsFirstEntry)
{
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(kChip0 + Section("EnumVals", {
                                                        "1,50,0,0,M,B,P_INFO,\"first\");",
                                                        "2,50,0,0,M,A,P_INFO,\"second\");",
                                                        "3,51,0,0,M,B,P_INFO,\"third\");",
                                                    }));
    ASSERT_EQ(t.Records().size(), 2u);
    EXPECT_EQ(t.GetRecord(50)->ReportNo, 1) << "the id table holds the first";
    EXPECT_EQ(t.GetRecord(51)->ReportNo, 3);
    // The tree and the key table hold both names of id 50, and the first (M, B).
    int report = 0;
    uint32_t id = 0;
    EXPECT_TRUE(t.OmnitraceNameToID("", "M", "A", report, id));
    EXPECT_EQ(report, 2);
    // The third line has the same name with id 51 and loses in the name table, so the answer is
    // report 1 and id 50. Record 51 can still be reached by its id.
    EXPECT_TRUE(t.OmnitraceNameToID("", "M", "B", report, id));
    EXPECT_EQ(report, 1);
    EXPECT_EQ(id, 50u);
    EXPECT_TRUE(t.OmnitraceNameToIDEx("_M_A", report, id, 1));
    EXPECT_EQ(report, 2);
    EXPECT_EQ(t.GetCategoryNodes().size(), 2u);
}

// A section long enough to be read on several threads: each table still holds the first
// definition in the file, and skipped lines are told in file order with their numbers.
TEST(CDataReaderTest, ALongSectionKeepsFileOrder)
{
    constexpr int kLines = 40000;
    std::string lines;
    std::vector<int> skipped; // line numbers in the text
    for (int i = 0; i < kLines; ++i) {
        const int lineNo = 5 + i; // after the DbVersion section's three lines and this section's header
        // Hits 14 of the 40000 lines: i = 17, 3016, 6015 and so on, in turn plain and enciphered.
        // That is more than the ten reported singly, so the closing total is checked as well.
        if (i % 2999 == 17) {
            lines += (i % 2 ? std::string("1,abc,0,0,M,X,P_INFO,\");") : Enc("1,abc,0,0,M,X,P_INFO,x")) + "\n";
            skipped.push_back(lineNo);
            continue;
        }
        // Ids repeat every 1000 lines and names every 1500: the first of each has i as its report number.
        const std::string plain = std::to_string(i) + "," + std::to_string(i % 1000) + ",0,0,M,N" +
                                  std::to_string(i % 1500) + ",P_INFO,\");";
        lines += (i % 2 ? plain : Enc(plain)) + "\n";
    }
    TraceLogCapture log;
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(kChip0 + "EnumVals\n" + lines + "<end>\n");
    ASSERT_TRUE(loader.Loaded());
    EXPECT_EQ(t.Records().size(), 1000u);
    for (int id : {0, 17, 999}) {
        ASSERT_TRUE(t.GetRecord(static_cast<uint32_t>(id)));
        // The line with i = 17 was one of the unreadable ones, so the first good line with id 17
        // is i = 1017.
        EXPECT_EQ(t.GetRecord(static_cast<uint32_t>(id))->ReportNo, id == 17 ? 1017 : id) << id;
    }
    // Name N1499 first occurs at i = 1499, whose id 499 was already taken by i = 499. The line is
    // missing from the id table and still has to be found by name.
    for (int name : {5, 1017, 1499}) {
        int report = 0;
        uint32_t id = 0;
        EXPECT_TRUE(t.OmnitraceNameToID("", "M", "N" + std::to_string(name), report, id)) << name;
        EXPECT_EQ(report, name) << name;
    }
    const std::string text = log.Text();
    size_t at = 0;
    ASSERT_GT(skipped.size(), 10u);
    for (int lineNo : std::vector<int>(skipped.begin(), skipped.begin() + 10)) { // the ones told singly
        // Each search starts at the hit before it, so a message that was logged out of file order
        // is not found.
        const size_t found = text.find("EnumVals line " + std::to_string(lineNo) + " skipped", at);
        ASSERT_NE(found, std::string::npos) << lineNo << "\n" << text;
        at = found;
    }
    EXPECT_NE(text.find(std::to_string(skipped.size()) + " EnumVals lines skipped in all"), std::string::npos)
        << text;
}

// Plain and enciphered lines of differing lengths, empty lines and CR LF ends, in two
// EnumVals sections (the first over several blocks) between other sections: every record
// keeps all of its texts once the plaintexts are moved together and the rest of the text is
// given back, and the other sections are read as before.
TEST(CDataReaderTest, EveryRecordKeepsItsTextsInTwoLongSections)
{
    struct Texts {
        std::string module, name, format;
    };
    std::map<uint32_t, Texts> want;
    // Builds a section and notes the expected texts in want on the way. Ciphering and line ends
    // change in steps of 3 and 5, so the four mixes of plain or enciphered with LF or CR LF occur,
    // and the format has 0 to 96 letters f.
    const auto section = [&want](uint32_t firstId, int count) {
        std::string lines;
        for (int i = 0; i < count; ++i) {
            const uint32_t id = firstId + static_cast<uint32_t>(i);
            Texts t{"MOD" + std::to_string(id % 7), "name_" + std::to_string(id),
                    "\"" + std::string(id % 97, 'f') + "\");"};
            const std::string plain =
                std::to_string(id) + "," + std::to_string(id) + ",0,0," + t.module + "," + t.name + ",P_INFO," + t.format;
            lines += (i % 3 == 0 ? Enc(plain) : plain) + (i % 5 == 0 ? "\r\n" : "\n");
            if (i % 1000 == 0)
                lines += "\n";
            want[id] = t;
        }
        return "EnumVals\n" + lines + "<end>\n";
    };
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(kChip0 + Section("BuildInfo", {"built"}) + section(1, 20000) +
                                           Section("Enums", {"E,A,1"}) + section(100000, 50) +
                                           Section("SigStructs", {"S1,T1"}));
    ASSERT_TRUE(loader.Loaded());
    const auto records = t.Records();
    ASSERT_EQ(records.size(), want.size());
    for (const auto& r : records) {
        const Texts& w = want.at(r->MsgId);
        ASSERT_EQ(r->ReportNo, static_cast<int32_t>(r->MsgId));
        ASSERT_EQ(std::string(r->Module), w.module) << r->MsgId;
        ASSERT_EQ(std::string(r->Name), w.name) << r->MsgId;
        ASSERT_EQ(std::string(r->Format), w.format) << r->MsgId;
    }
    EXPECT_EQ(t.BuildInfo(), "built");
    EXPECT_EQ(t.Enums().at("E").at("A"), 1u);
    EXPECT_EQ(t.SigStructs(), (std::map<std::string, std::string>{{"S1", "T1"}}));
}

TEST(CDataReaderTest, StructsAndUnions)
{
    const std::string own = R"({"OsaCfgParam":{"x":{"d":"UINT8","t":"unsigned char"}}})";
    const std::string point = R"({"Point":{"x":{"d":"INT32","t":"int"}},"packed":1})";
    const std::string pointAgain = R"({"Point":{"y":{"d":"INT32","t":"int"}}})";
    const std::string odd = R"(":{"x":1})"; // marker before the name: stored under an empty name
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(
        Section("Structs", {Enc(own), Enc(point), Enc("no definition here"), Enc(pointAgain), Enc(odd)}) +
        Section("Unions", {Enc(R"({"U":{"a":{"d":"int"}}})"), Enc(point)}));
    ASSERT_TRUE(loader.Loaded());
    // The file's own definition of this name loses to the built-in one, which a Structs section
    // brings in. For Point the first of two definitions stays, and the line that holds none is not
    // stored, which leaves three entries. Unions get no built-in entry.
    EXPECT_EQ(t.GetStructDataStr().at("OsaCfgParam"), CDatabaseParser::kOsaCfgParam);
    EXPECT_EQ(t.GetStructDataStr().at("Point"), point);
    EXPECT_EQ(t.GetStructDataStr().at(""), odd);
    EXPECT_EQ(t.GetStructDataStr().size(), 3u);
    EXPECT_EQ(t.GetUnionDataStr().size(), 2u);
    EXPECT_EQ(t.GetUnionDataStr().count("OsaCfgParam"), 0u);

    const CDatabaseTables& none = loader.Load(Section("Unions", {}));
    EXPECT_TRUE(none.GetStructDataStr().empty()) << "no Structs section, no built-in definition";
}

// A Structs section long enough to be deciphered on several threads, with blank lines, a line
// that holds no definition and names defined twice across blocks: the first definition
// stays, and the line without one is counted as not deciphered.
TEST(CDataReaderTest, ALongStructsSectionKeepsFirstDefinitions)
{
    constexpr int kLines = 30000;
    // The member carries the line index, so the text shows which definition was kept: S0 is
    // written with m0 at i = 0 and with m20000 at i = 20000, and the first has to win.
    const auto json = [](int name, int i) {
        return "{\"S" + std::to_string(name) + "\":{\"m" + std::to_string(i) + "\":{\"d\":\"UINT8\",\"t\":\"u8\"}}}";
    };
    std::string lines;
    for (int i = 0; i < kLines; ++i) {
        lines += Enc(json(i % 20000, i)) + "\n"; // the last 10000 redefine names of the first 10000
        if (i % 4000 == 0)
            lines += "\n";
    }
    lines += Enc("no definition here") + "\n";
    dbtest::Loader loader;
    // Written and built step by step instead of through Load, because the report is wanted too.
    // The blank lines are not counted in it; only the one line that holds no definition is.
    const std::string path = loader.Write("Structs\n" + lines + "<end>\n" + Section("Unions", {Enc(json(1, 1))}));
    std::string error;
    DbLoadReport report;
    ASSERT_TRUE(loader.Reader().BuildDBFromText(path, error, &report)) << error;
    const auto tables = loader.Reader().Snapshot();
    const CDatabaseTables::TextMap& structs = tables->GetStructDataStr();
    ASSERT_EQ(structs.size(), 20001u) << "and the built-in one";
    for (int name : {0, 8191, 8192, 9999, 10000, 19999})
        EXPECT_EQ(structs.at("S" + std::to_string(name)), json(name, name)) << name;
    EXPECT_EQ(tables->GetUnionDataStr().at("S1"), json(1, 1));
    EXPECT_EQ(report.undecipheredLines, 1u);
    EXPECT_EQ(report.lastCompleteSection, "Unions");
}

TEST(CDataReaderTest, Enumerations)
{
    TraceLogCapture log;
    const std::string json = R"({"Colour":{"RED":1,"GREEN":2,"RED":9}})";
    const std::string single = R"({"Mode":{"ON":-1}})";
    const std::string broken = R"({"Broken":{"A":1,)";
    dbtest::Loader loader;
    // The first value of a member stays, in plain lines and in JSON. Unlike the version, a large
    // number wraps to 32 bits: 4294967297 is 2^32 + 1 and gives 1. A value without digits gives 0.
    const CDatabaseTables& t = loader.Load(Section("Enums", {
        "E,A,5", "E,A,9", "E,B,4294967297", "E,C,-2", "E,D,x", "F", json, Enc(single), broken,
    }));
    ASSERT_TRUE(loader.Loaded());
    const std::map<std::string, CDatabaseTables::EnumMembers> want{
        {"E", {{"A", 5}, {"B", 1}, {"C", 0xFFFFFFFEu}, {"D", 0}}},
        {"Colour", {{"RED", 1}, {"GREEN", 2}}},
        {"Mode", {{"ON", 0xFFFFFFFFu}}},
    };
    for (const auto& [name, members] : want)
        EXPECT_EQ(t.Enums().at(name), members) << name;
    // "F" has no comma, so it is deciphered: too short for a block, it reads as an empty line.
    EXPECT_EQ(t.Enums().at(""), (CDatabaseTables::EnumMembers{{"", 0}}));
    // The raw JSON text is kept under its name even when parsing fails, so Broken appears here and
    // not among the parsed enumerations. Lines of the plain form leave no text.
    EXPECT_EQ(t.GetEnumDataStr(),
              (CDatabaseTables::TextMap{{"Colour", json}, {"Mode", single}, {"Broken", broken}}));
    EXPECT_EQ(t.Enums().count("Broken"), 0u);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Error parser json before:" + broken), std::string::npos) << text;
}

TEST(CDataReaderTest, SignalEnumerationsAndStructures)
{
    dbtest::Loader loader;
    // The table goes from number to name, whatever enumeration the line belongs to, so SIG_B loses
    // 4097 to SIG_A. 8589934594 is 2 * 2^32 + 2 and wraps to 2.
    const CDatabaseTables& t = loader.Load(
        Section("SigEnums", {"Sig,SIG_A,4097", "Other,SIG_B,4097", "Sig,SIG_C,8589934594",
                             Enc(R"({"Sig":{"SIG_D":5}})"), R"({"Ignored":{"SIG_E":6,"SIG_F":7}})"}) +
        Section("SigStructs", {"SIG_A,SigA_t", "SIG_A,Other_t", "SIG_G,a,b", "nocomma"}));
    EXPECT_EQ(t.SigEnums(), (std::map<uint32_t, std::string>{
                                {4097, "SIG_A"}, {2, "SIG_C"}, {5, "SIG_D"}, {6, "SIG_E"}, {7, "SIG_F"}}));
    EXPECT_TRUE(t.Enums().empty());
    EXPECT_TRUE(t.GetEnumDataStr().empty());
    // Lines are split at the first comma only, so SIG_G gets a,b; a line with no comma is kept
    // whole under an empty name.
    EXPECT_EQ(t.SigStructs(), (std::map<std::string, std::string>{
                                  {"SIG_A", "SigA_t"}, {"SIG_G", "a,b"}, {"", "nocomma"}}));
}

TEST(CDataReaderTest, LoadWithoutVersionKeepsThePreviousFacts)
{
    dbtest::Loader loader;
    loader.Load(Section("DbVersion", {"9,100"}) + Section("BuildInfo", {"build 1"}) +
                Section("EnumVals", {"1,4096,0,0,C,M,N,P_INFO,\");"}));
    // Without a DbVersion section the chip from the first load applies: 8192 shifted right by 11
    // bits is 4, where the first load's 4096 had given 2.
    const CDatabaseTables& t = loader.Load(Section("EnumVals", {"1,8192,0,0,C,M,N2,P_INFO,\");"}));
    ASSERT_TRUE(loader.Loaded());
    EXPECT_EQ(t.Version(), 9u);
    EXPECT_EQ(t.ChipType(), CHIP_MV220);
    EXPECT_EQ(t.BuildInfo(), "build 1");
    // The carried chip type still reads the new lines: shifted and with a core.
    ASSERT_TRUE(t.GetRecord(4));
    EXPECT_EQ(t.GetRecord(4)->Core, "C");
    EXPECT_FALSE(t.GetRecord(2)) << "tables are replaced by every load";
}

TEST(CDataReaderTest, FailedLoadsChangeNothing)
{
    dbtest::Loader loader;
    loader.Load(Section("DbVersion", {"3,100"}) + Section("EnumVals", {"1,4096,0,0,C,M,N,P_INFO,\");"}));
    // Held to compare the pointer at the end: the same snapshot, not just equal contents, must
    // still be in place.
    const auto before = loader.Reader().Snapshot();

    EXPECT_EQ(loader.Reader().LoadDataBase(""), 0);
    EXPECT_EQ(loader.Reader().LoadDataBase(loader.Dir() / "missing.txt"), 0);
    EXPECT_EQ(loader.Reader().LoadDataBase(loader.Dir().Path()), 0) << "a folder";

    // Another process holds the file for writing: it cannot be opened.
    const std::string locked = loader.Write(Section("DbVersion", {"4,0"}), "locked.txt");
    const int fd = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    // Zeroed, so the lock has length 0 and reaches to the end of the file, and l_pid is 0 as
    // F_OFD_SETLK demands.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A lock on an open file description also conflicts with a second open in the same process, so
    // the test can play the other process itself. A classic F_SETLK lock would not get in the way
    // of the reader here.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    std::string error;
    EXPECT_EQ(loader.Reader().BuildDBFromText(locked, error), 0);
    EXPECT_EQ(error, "Open db text file failed!");
    ::close(fd);

    // The lock went with the closed descriptor, so this refusal comes from the missing key alone,
    // on a file that could be read.
    CDataReader keyless;
    EXPECT_EQ(keyless.LoadDataBase(locked), 0);
    EXPECT_EQ(keyless.BuildDBFromText(locked, error), 0);
    EXPECT_EQ(error, "No database key is set");

    EXPECT_EQ(loader.Reader().Snapshot(), before);
    EXPECT_EQ(loader.Reader().GetVersion(), 3);
    EXPECT_EQ(loader.Reader().CheckDataFormat(), CHIP_MV220);
    EXPECT_TRUE(loader.Reader().GetRecord(2));
}

TEST(CDataReaderTest, KeptSnapshotOutlivesLaterLoads)
{
    dbtest::Loader loader;
    loader.Load(Section("EnumVals", {"1,10,0,0,M,N,P_INFO,\"old\");"}));
    const auto old = loader.Reader().Snapshot();
    // Fetched before the second load. A load puts a new set of tables in place and does not write
    // into the old one, so kept pointers go on showing the old text.
    const CDatabaseTables::RecordPtr record = loader.Reader().GetRecord(10);
    loader.Load(Section("EnumVals", {"1,10,0,0,M,N,P_INFO,\"new\");"}));
    EXPECT_EQ(old->GetRecord(10)->Format, "\"old\");");
    EXPECT_EQ(record->Format, "\"old\");");
    EXPECT_EQ(loader.Reader().GetRecord(10)->Format, "\"new\");");
}

// The line right after the header counts, even an empty one, which reads as version 0. An end mark
// there means that this section has no version, and the search goes on to the next header, which
// is how 6,20 is found.
TEST(CDataReaderTest, VersionOnlyReading)
{
    struct Case {
        const char* name;
        std::string text;
        uint32_t version; // kNoVersion: none
        EChipType chip;
        CDataReader::ErrDBCode code;
    } cases[] = {
        {"plain", "x\nDbVersion\n12,100\n<end>\n", 12, CHIP_MV220, CDataReader::DB_NO_ERROR},
        {"no chip", "dbversion\n12\n", 12, CHIP_MV210, CDataReader::DB_NO_ERROR},
        {"empty line after the header", "DbVersion\n\n5,100\n<end>\n", 0, CHIP_MV210, CDataReader::DB_NO_ERROR},
        {"<end> goes on", "DbVersion\n<end>\nDbVersion\n6,20\n", 6, CHIP_MV240, CDataReader::DB_NO_ERROR},
        {"first section wins", "DbVersion\n1,20\n<end>\nDbVersion\n2,100\n", 1, CHIP_MV240, CDataReader::DB_NO_ERROR},
        {"CR LF", "DbVersion\r\n8,200\r\n", 8, CHIP_MV400, CDataReader::DB_NO_ERROR},
        {"header at the end", "DbVersion", CDataReader::kNoVersion, CHIP_MV210, CDataReader::DB_TABLE_NOT_EXISTS},
        {"no section", "EnumVals\n<end>\n", CDataReader::kNoVersion, CHIP_MV210, CDataReader::DB_TABLE_NOT_EXISTS},
        {"empty file", "", CDataReader::kNoVersion, CHIP_MV210, CDataReader::DB_TABLE_NOT_EXISTS},
    };
    dbtest::Loader loader;
    for (const Case& c : cases) {
        const std::string path = loader.Write(c.text);
        // 77 here and the 1 below are marks that show what a call writes. On failure the chip
        // stays 77 and the version becomes kNoVersion, so a caller has to look at the code or the
        // version before it uses the chip.
        EChipType chip = static_cast<EChipType>(77);
        EXPECT_EQ(CDataReader::ReadVersion(path, chip), c.version) << c.name;
        EXPECT_EQ(chip, c.code == CDataReader::DB_NO_ERROR ? c.chip : static_cast<EChipType>(77)) << c.name;
        uint32_t version = 1;
        chip = static_cast<EChipType>(77);
        EXPECT_EQ(CDataReader::ReadVersion(path, version, chip), c.code) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
    }
    // A full load skips the empty line that the version read takes.
    EXPECT_EQ(loader.Load("DbVersion\n\n5,100\n<end>\n").Version(), 5u);
}

TEST(CDataReaderTest, VersionReadFailures)
{
    TraceLogCapture log;
    zirktest::TempDir dir;
    EChipType chip = CHIP_MV210;
    uint32_t version = 0;
    EXPECT_EQ(CDataReader::ReadVersion("", chip), CDataReader::kNoVersion);
    EXPECT_EQ(CDataReader::ReadVersion(dir / "missing", chip), CDataReader::kNoVersion);
    EXPECT_EQ(CDataReader::ReadVersion(dir / "missing", version, chip), CDataReader::DB_FILE_NOT_EXISTS);
    EXPECT_EQ(version, CDataReader::kNoVersion);
    // Something is there, or the name cannot be looked up: not "File Not Exists".
    EXPECT_EQ(CDataReader::ReadVersion(dir.Path(), version, chip), CDataReader::DB_OPEN_FILE_FAILED);
    // A name of 300 characters is over the usual limit of 255, so the lookup fails with an error
    // other than not found.
    EXPECT_EQ(CDataReader::ReadVersion(dir / std::string(300, 'n'), version, chip), CDataReader::DB_OPEN_FILE_FAILED);

    const std::string path = dir / "reports.txt";
    zirktest::WriteFile(path, "DbVersion\n1\n");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_EQ(CDataReader::ReadVersion(path, version, chip), CDataReader::DB_OPEN_FILE_FAILED);
    EXPECT_EQ(CDataReader::ReadVersion(path, chip), CDataReader::kNoVersion);
    ::close(fd);
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR: CDataReader::ReadVersion"), std::string::npos);
    EXPECT_NE(text.find("strTextFile is empty"), std::string::npos);
    EXPECT_NE(text.find("Open file failed. " + path), std::string::npos);
}

// A sparse file: zeros (no line end) up to offset, then tail.
void WriteZerosThen(const std::string& path, off_t offset, const std::string& tail)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Writing past the end leaves a hole that reads as zero bytes, so a very long line takes
    // almost no disk space.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), offset), static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

// Devices, pipes and files without line ends end the read at once, with a bounded buffer.
TEST(CDataReaderTest, InputsThatAreNoDatabaseEndTheReadQuickly)
{
    zirktest::TempDir dir;
    const std::string fifo = dir / "fifo";
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer and
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const off_t cap = static_cast<off_t>(CDbTextFile::kMaxLine);
    const std::string atCap = dir / "at-cap.txt";
    const std::string overCap = dir / "over-cap.txt";
    const std::string versionOverCap = dir / "version-over-cap.txt";
    // Exactly kMaxLine bytes before the line end are still accepted as a line, so the search goes
    // on and finds version 3. One byte more ends the read, and the header behind it is not seen.
    WriteZerosThen(atCap, cap, "\nDbVersion\n3\n");
    WriteZerosThen(overCap, cap + 1, "\nDbVersion\n3\n");
    zirktest::WriteFile(versionOverCap, "DbVersion\n");
    WriteZerosThen(versionOverCap, cap + 20, "\n");

    struct Case {
        std::string path;
        CDataReader::ErrDBCode code;
        uint32_t version;
    } cases[] = {
        {"/dev/zero", CDataReader::DB_OPEN_FILE_FAILED, CDataReader::kNoVersion},
        {fifo, CDataReader::DB_OPEN_FILE_FAILED, CDataReader::kNoVersion},
        {atCap, CDataReader::DB_NO_ERROR, 3},
        {overCap, CDataReader::DB_TABLE_NOT_EXISTS, CDataReader::kNoVersion},
        {versionOverCap, CDataReader::DB_TABLE_NOT_EXISTS, CDataReader::kNoVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EChipType chip = CHIP_MV210;
        uint32_t version = 0;
        EXPECT_EQ(CDataReader::ReadVersion(c.path, version, chip), c.code);
        EXPECT_EQ(version, c.version);
    }

    CDbTextFile file;
    ASSERT_TRUE(file.Open(overCap));
    std::string line;
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_TRUE(file.LineTooLong());
    EXPECT_FALSE(file.Open("/dev/zero"));
    EXPECT_EQ(errno, EINVAL);

    TraceLogCapture log;
    dbtest::Loader loader;
    EXPECT_FALSE(loader.Reader().LoadDataBase("/dev/zero"));
    EXPECT_NE(log.Text().find("Open db text file failed! (/dev/zero)"), std::string::npos);
}

// Keeps the texts in place of showing them, so a test can count and compare them; the other two
// arguments are dropped.
class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

TEST(CDataReaderTest, MissingFileIsToldToTheUser)
{
    TraceLogCapture log;
    auto notifier = std::make_shared<RecordingNotifier>();
    // The host is shared by the whole process. The test keeps its own pointer to read shown, and
    // takes the notifier out again at the end so that later tests do not reach it.
    CNotifierHost::Instance().Set(notifier);
    zirktest::TempDir dir;
    const std::string missing = dir / "reports.txt";
    uint32_t version = 0;
    EChipType chip = CHIP_MV210;
    EXPECT_EQ(CDataReader::GetVersionFromFile(missing, version, chip), CDataReader::DB_FILE_NOT_EXISTS);
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(notifier->shown[0], "File Not Exists. (" + missing + ")");

    // Under the database lock the caller takes the text and shows it later.
    std::string deferred;
    // With a string to fill, the message goes there and not to the notifier, so the count stays at
    // 1.
    EXPECT_EQ(CDataReader::GetVersionFromFile(missing, version, chip, &deferred), CDataReader::DB_FILE_NOT_EXISTS);
    EXPECT_EQ(deferred, "File Not Exists. (" + missing + ")");
    EXPECT_EQ(notifier->shown.size(), 1u);

    zirktest::WriteFile(missing, "no version here\n");
    EXPECT_EQ(CDataReader::GetVersionFromFile(missing, version, chip), CDataReader::DB_TABLE_NOT_EXISTS);
    EXPECT_EQ(notifier->shown.size(), 1u);
    zirktest::WriteFile(missing, "DbVersion\n4,100\n");
    EXPECT_EQ(CDataReader::GetVersionFromFile(missing, version, chip), CDataReader::DB_NO_ERROR);
    EXPECT_EQ(version, 4u);
    EXPECT_EQ(chip, CHIP_MV220);
    CNotifierHost::Instance().Set(nullptr);
    EXPECT_NE(log.Text().find("Table/segment Not Exists. ErrorCode:"), std::string::npos);
}

TEST(CDataReaderTest, NamesAndInstances)
{
    EXPECT_STREQ(CDataReader::GetChipTypeName(CHIP_MV210), "MV210");
    EXPECT_STREQ(CDataReader::GetChipTypeName(CHIP_MV240), "MV240");
    EXPECT_STREQ(CDataReader::GetChipTypeName(CHIP_MV220), "MV220/310/320");
    EXPECT_STREQ(CDataReader::GetChipTypeName(CHIP_MV400), "MV400");
    EXPECT_STREQ(CDataReader::GetChipTypeName(static_cast<EChipType>(1)), "Unknown chip");
    EXPECT_STREQ(CDataReader::ErrorCodeString[4], "Table/segment Not Exists");

    CDataReader* reader = CDataReader::Instance(0);
    ASSERT_NE(reader, nullptr);
    // Numbers 0 to 2 share one reader, so tables loaded through one of them are seen through the
    // others; the numbers tried on either side of that range give null.
    EXPECT_EQ(CDataReader::Instance(1), reader);
    EXPECT_EQ(CDataReader::Instance(2), reader);
    EXPECT_EQ(CDataReader::Instance(3), nullptr);
    EXPECT_EQ(CDataReader::Instance(-1), nullptr);
    EXPECT_EQ(reader->Device(), 0);
}

TEST(CDataReaderTest, LoadLogsTheChip)
{
    TraceLogCapture log;
    dbtest::Loader loader;
    loader.Load(kChip100);
    EXPECT_NE(log.Text().find("Database : current chip is MV220/310/320(100)"), std::string::npos);
}

} // namespace
