/*
 * Turns a JSON description of a message database into the database's text form and checks the
 * result. Parse reads the JSON, BuildText writes sections of plain and enciphered lines, and the
 * loader reads that text back, so a field lost on the way shows as a difference. Another test
 * walks the built text itself to see which lines are enciphered. The remaining tests feed faulty
 * sources and look for the place of the fault in the error text.
 */
#include "DbTestSupport.h"

#include "database/CDatabaseSource.h"
#include "database/CDbTextFile.h"

#include <gtest/gtest.h>

namespace {

// The first message leaves out report, flag and attr to get the defaults; the second sets them and
// gives the top id, 0x1FFFFF = 2097151, as hex text. Enumerations appear both as plain members and
// as JSON entries, because the two forms are written differently.
const char* kSource = R"json({
  "version": "0x00010203",
  "chip_type": 100,
  "build_info": "test build, with a comma",
  "messages": [
    {"id": 1, "core": "PS", "module": "RRC", "name": "plain", "level": "P_SIG", "format": "MVTEL_STRING(\"x\");"},
    {"report": -7, "id": "0x1FFFFF", "flag": 1, "attr": 9, "core": "", "module": "RRC", "name": "secret",
     "level": "p_error", "format": "MVTEL_TRACE(\"a=%d, b=%d\", a, b)"}
  ],
  "structs": [{"S": {"m": {"d": "UINT8", "t": "unsigned char"}}, "packed": 1}],
  "unions": [{"U": {"a": {"d": "int"}}}],
  "enums": {"E": {"A": 1, "B": -1}},
  "json_enums": [{"J": {"ONE": 1}}, {"K": {"X": 1, "Y": 2}}],
  "sig_enums": {"Sig": {"SIG_A": 4097}},
  "json_sig_enums": [{"Sig2": {"SIG_B": 4098}}],
  "sig_structs": {"SIG_A": "S"}
})json";

TEST(CDatabaseSourceTest, BuiltTextLoadsAsTheSourceSays)
{
    const CDatabaseSource source = CDatabaseSource::Parse(kSource);
    dbtest::Loader loader;
    const CDatabaseTables& t = loader.Load(source.BuildText(dbtest::Key()));
    ASSERT_TRUE(loader.Loaded());
    EXPECT_EQ(t.Version(), 0x00010203u);
    EXPECT_EQ(t.ChipType(), CHIP_MV220);
    EXPECT_EQ(t.BuildInfo(), "test build, with a comma");

    ASSERT_EQ(t.Records().size(), 2u);
    for (const EnumValsRecord& want : source.Messages()) {
        const auto got = t.GetRecord(want.MsgId);
        ASSERT_TRUE(got) << want.Name;
        EXPECT_EQ(got->ReportNo, want.ReportNo);
        EXPECT_EQ(got->Flag, want.Flag);
        EXPECT_EQ(got->Attr, want.Attr);
        EXPECT_EQ(got->Core, want.Core);
        EXPECT_EQ(got->Module, want.Module);
        EXPECT_EQ(got->Name, want.Name);
        EXPECT_EQ(got->PrintLevel, want.PrintLevel);
        EXPECT_EQ(got->Format, want.Format);
    }
    EXPECT_EQ(t.GetRecord(1)->ReportNo, 1) << "default report number: position from 1";
    EXPECT_EQ(t.GetRecord(0x1FFFFF)->PrintLevel, 5);

    // The entry comes back as JSON without blanks, and packed stays beside the struct's own
    // object. OsaCfgParam is not in the source, yet the loaded table has it.
    EXPECT_EQ(t.GetStructDataStr().at("S"), R"({"S":{"m":{"d":"UINT8","t":"unsigned char"}},"packed":1})");
    EXPECT_EQ(t.GetStructDataStr().count("OsaCfgParam"), 1u);
    EXPECT_EQ(t.GetUnionDataStr().at("U"), R"({"U":{"a":{"d":"int"}}})");
    // Values are kept as unsigned 32-bit numbers, so -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(t.Enums().at("E"), (CDatabaseTables::EnumMembers{{"A", 1}, {"B", 0xFFFFFFFFu}}));
    EXPECT_EQ(t.Enums().at("J"), (CDatabaseTables::EnumMembers{{"ONE", 1}}));
    EXPECT_EQ(t.Enums().at("K").size(), 2u);
    EXPECT_EQ(t.GetEnumDataStr().size(), 2u);
    // Both signal lists end in one map from value to member name; the enumeration names Sig and
    // Sig2 are not kept in it.
    EXPECT_EQ(t.SigEnums(), (std::map<uint32_t, std::string>{{4097, "SIG_A"}, {4098, "SIG_B"}}));
    EXPECT_EQ(t.SigStructs(), (std::map<std::string, std::string>{{"SIG_A", "S"}}));
}

TEST(CDatabaseSourceTest, EnciphersWhatTheFormatEnciphers)
{
    const std::string text = CDatabaseSource::Parse(kSource).BuildText(dbtest::Key());
    // Every line with its section; hex lines are the enciphered ones.
    std::map<std::string, std::vector<bool>> enciphered;
    std::string section;
    // rest is a view that shrinks with each line taken, so text must stay alive and unchanged
    // during the loop.
    std::string_view rest = text, line;
    while (CDbTextFile::NextLine(rest, line)) {
        if (line == "<end>") {
            section.clear();
        } else if (section.empty()) {
            section = line;
        } else {
            // A comma rules a line out, so plain lines such as E,A,1 are not taken for hex.
            const bool hex = !line.empty() && line.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
            enciphered[section].push_back(hex);
        }
    }
    EXPECT_EQ(enciphered["DbVersion"], std::vector<bool>{false});
    EXPECT_EQ(enciphered["BuildInfo"], std::vector<bool>{false});
    EXPECT_EQ(enciphered["EnumVals"], (std::vector<bool>{false, true})); // `");` keeps the first plain
    // The struct's JSON holds commas and is enciphered all the same, unlike the entry for K below.
    EXPECT_EQ(enciphered["Structs"], std::vector<bool>{true});
    EXPECT_EQ(enciphered["Unions"], std::vector<bool>{true});
    // Two lines come from E, then one each from J and K. Comparing whole vectors also checks the
    // number and order of the lines.
    EXPECT_EQ(enciphered["Enums"], (std::vector<bool>{false, false, true, false})); // J has no comma
    EXPECT_EQ(enciphered["SigEnums"], (std::vector<bool>{false, true}));
    EXPECT_EQ(enciphered["SigStructs"], std::vector<bool>{false});
}

TEST(CDatabaseSourceTest, FaultsNameTheEntry)
{
    struct Case {
        std::string json;
        // A part of the message that must appear, with the path to the entry where there is one;
        // list positions count from 0. Limits are tried one step outside: 2097152 for an id, 256
        // for a flag.
        const char* where;
    } cases[] = {
        {"{", "no valid JSON (line 1)"},
        {"[]", "must be a JSON object"},
        {R"({"chip_type": 0})", "\"version\" is missing"},
        {R"({"version": 1, "chip_type": 0, "colour": 1})", "unknown key \"colour\""},
        {R"({"version": "12x", "chip_type": 0})", "version: \"12x\" is no number"},
        {R"({"version": 1.5, "chip_type": 0})", "version: must be a whole number"},
        {R"({"version": -1, "chip_type": 0})", "version: -1 is outside"},
        {R"({"version": 1, "chip_type": 100, "messages": [{"id": 2097152, "module": "M", "name": "N",
            "level": "P_INFO", "format": "f"}]})", "messages[0].id: 2097152 is outside 0..2097151"},
        {R"({"version": 1, "chip_type": 0, "messages": [{"id": 1, "core": "PS", "module": "M", "name": "N",
            "level": "P_INFO", "format": "f"}]})", "messages[0].core: only chip types 100 and 200"},
        {R"({"version": 1, "chip_type": 0, "messages": [{"id": 1, "module": "M,X", "name": "N",
            "level": "P_INFO", "format": "f"}]})", "messages[0].module: must not hold a comma"},
        {R"({"version": 1, "chip_type": 0, "messages": [{"id": 1, "module": "M", "name": "N",
            "level": "P_INFO", "format": "a\nb"}]})", "messages[0].format: must be one line"},
        {R"({"version": 1, "chip_type": 0, "messages": [{"id": 1, "module": "M", "name": "N",
            "level": "P_INFO"}]})", "messages[0]: \"format\" is missing"},
        {R"({"version": 1, "chip_type": 0, "messages": [{"id": 1, "flag": 256, "module": "M", "name": "N",
            "level": "P_INFO", "format": "f"}]})", "messages[0].flag: 256 is outside 0..255"},
        {R"({"version": 1, "chip_type": 0, "structs": [{"S": {}}]})", "structs[0].S: must be an object with members"},
        {R"({"version": 1, "chip_type": 0, "unions": [{"packed": 1, "U": {"a": {}}}]})", "unions[0].packed"},
        {R"({"version": 1, "chip_type": 0, "enums": {"E": {"A,B": 1}}})", "enums.E.A,B: the name must not"},
        {R"({"version": 1, "chip_type": 0, "build_info": "<end>"})", "build_info: must be a text"},
    };
    for (const Case& c : cases) {
        try {
            CDatabaseSource::Parse(c.json);
            // Reached only when Parse did not throw. An exception of another type passes the
            // handler and fails the test too.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

TEST(CDatabaseSourceTest, MissingSourceFile)
{
    zirktest::TempDir dir;
    EXPECT_THROW(CDatabaseSource::LoadFile(dir / "none.json"), std::runtime_error);
    // This is valid JSON without chip_type, so the fault lies in the content, and the message must
    // still name the file.
    zirktest::WriteFile(dir / "bad.json", "{\"version\": 1}");
    try {
        CDatabaseSource::LoadFile(dir / "bad.json");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "bad.json"), std::string::npos) << e.what();
    }
}

} // namespace
