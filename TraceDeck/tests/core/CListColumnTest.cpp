/*
 * Checks how CListColumn turns PredefCols.json into a catalogue of columns, derives the visible
 * set from it and saves header changes back. Tests that load their own file call SetConfigFolders,
 * then InitColumns, then BuildCurrentColumns where the visible set matters. The header tests take
 * a ready instance from the test services and pass edited header items to ApplyHeader. The last
 * test covers the display row, whose fields are set by column name.
 */
#include "TraceDeckTestSupport.h"
#include "TraceLogCapture.h"
#include "core/CListColumn.h"
#include "core/OmnitraceMsgPkt.h"
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Cuts a CColItem down to the three values the file supplies, so whole lists can be compared with
// one EXPECT_EQ.
struct Shown {
    std::string name;
    int index;
    int width;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Shown. Failures then print readable values instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << "{" << s.name << ", " << s.index << ", " << s.width << "}";
}

// Keeps the catalogue's own order and its hidden columns, so the expected lists check order as
// well as content.
std::vector<Shown> Catalogue(const CListColumn& columns)
{
    std::vector<Shown> out;
    for (const CColItem& c : columns.Catalogue())
        out.push_back({c.Name, c.Index, c.Width});
    return out;
}

std::vector<std::string> CurrentNames(const CListColumn& columns)
{
    std::vector<std::string> names;
    for (const CColItem& c : *columns.CurrentColumns())
        names.push_back(c.Name);
    return names;
}

// Reads from the source tree, so the expected file does not depend on the directory the test runs
// in.
std::string Golden(const std::string& name)
{
    return zirktest::ReadFile(std::string(ZIRK_SOURCE_DIR) + "/TraceDeck/tests/core/golden/" + name);
}

} // namespace

TEST(CListColumnTest, LoadsWhatTheFileHoldsAndSkipsWhatItCannotRead)
{
    struct Case {
        const char* name;
        const char* file; // null: no file
        std::vector<Shown> catalogue;
        // Text that must appear somewhere in the log. Null skips the check and does not claim that
        // nothing was logged.
        const char* logged;
    };
    // In the numbers row "70px" gives 70, 3.7 gives 3, and true, null or a missing value give 0.
    // Equal positions, as with A, B and C at 3, are all kept at this stage. In the bad element row
    // the entry without a name, the bare 7 and the array as Index are dropped, while C after them
    // is still read.
    const Case cases[] = {
        {"no file", nullptr, {}, "open json file"},
        {"not JSON", "{\"Columns\": [", {}, "is not completed json format!"},
        {"an array at the root", "[{\"Name\": \"Index\"}]", {}, "string '"},
        {"the first of two columns of one name wins",
         R"({"Columns": [{"Name": "Index", "Index": 1, "Width": 80}, {"Name": "Index", "Index": 2, "Width": 90}]})",
         {{"Index", 1, 80}}, nullptr},
        {"numbers read from their leading digits",
         R"({"Columns": [{"Name": "A", "Index": "3", "Width": "70px"}, {"Name": "B", "Index": 3, "Width": 10},
                         {"Name": "C", "Index": 3.7, "Width": -5}, {"Name": "D", "Width": true},
                         {"Name": "E", "Index": "-2", "Width": null}]})",
         {{"A", 3, 70}, {"B", 3, 10}, {"C", 3, -5}, {"D", 0, 0}, {"E", -2, 0}}, nullptr},
        {"a bad element is skipped, the rest read",
         R"({"Columns": [{"Name": "A", "Index": 0}, {"Index": 1}, 7, {"Name": "B", "Index": [1]}, {"Name": "C", "Index": 1}]})",
         {{"A", 0, 0}, {"C", 1, 0}}, "error at setting 1"},
        {"UTF-8 names", R"({"Columns": [{"Name": "Größe", "Index": 0, "Width": 50}]})", {{"Größe", 0, 50}}, nullptr},
    };
    for (const Case& c : cases) {
        zirktest::TempDir dir;
        if (c.file)
            zirktest::WriteFile(dir / "config/PredefCols.json", c.file);
        // The capture has to exist before InitColumns runs, since loading is what writes the
        // expected messages.
        TraceLogCapture log;
        CListColumn columns;
        columns.SetConfigFolders({dir / "config"}, {});
        columns.InitColumns();
        EXPECT_EQ(Catalogue(columns), c.catalogue) << c.name;
        if (c.logged) {
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.name;
        }
    }
}

TEST(CListColumnTest, TheUsersCopyWinsOverTheShippedOne)
{
    zirktest::TempDir data, program;
    zirktest::WriteFile(program / "config/PredefCols.json", R"({"Columns": [{"Name": "Index", "Index": 0}]})");
    zirktest::WriteFile(data / "config/PredefCols.json", R"({"Columns": [{"Name": "Message", "Index": 0}]})");
    CListColumn columns;
    // Folders are tried in the order listed and the first file found is used alone. The result
    // holds only Message, so the two files are not merged.
    columns.SetConfigFolders({data / "config", program / "config"}, data / "config");
    columns.InitColumns();
    EXPECT_EQ(Catalogue(columns), (std::vector<Shown>{{"Message", 0, 0}}));
    EXPECT_EQ(columns.GetColsFile(), data / "config/PredefCols.json");
}

TEST(CListColumnTest, TheCurrentSetClosesGapsAndHidesNegativePositions)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "config/PredefCols.json",
                        R"({"Columns": [{"Name": "A", "Index": 4}, {"Name": "B", "Index": 9}, {"Name": "C", "Index": -1},
                                        {"Name": "D", "Index": -7}, {"Name": "E", "Index": 4}, {"Name": "F", "Index": 1}]})");
    CListColumn columns;
    columns.SetConfigFolders({dir / "config"}, {});
    columns.InitColumns();
    // Negative positions drop out, leaving F at 1, A and E at 4, and B at 9. E displaces A at the
    // shared position, and the three that remain are renumbered F 0, E 1, B 2.
    columns.BuildCurrentColumns();
    // E is later in name order than A and keeps position 4.
    EXPECT_EQ(CurrentNames(columns), (std::vector<std::string>{"F", "E", "B"}));
    for (size_t i = 0; i < columns.CurrentColumns()->size(); ++i)
        EXPECT_EQ((*columns.CurrentColumns())[i].Index, static_cast<int>(i));
    EXPECT_EQ(columns.ColumnOf("E"), 1);
    // A hidden column has no list column, which is reported as -1.
    EXPECT_EQ(columns.ColumnOf("C"), -1);
    // The menu lists the whole catalogue in name order, including hidden columns, and Position is
    // the place in that order rather than on screen. A shows as hidden because E took its
    // position.
    std::vector<std::string> menu;
    for (const DefMenu& m : columns.Menu())
        menu.push_back(m.Name + (m.Shown ? "+" : "-") + std::to_string(m.Position));
    EXPECT_EQ(menu, (std::vector<std::string>{"A-0", "B+1", "C-2", "D-3", "E+4", "F+5"}));
}

// A window closed without a change leaves no file of its own: the shipped default still
// applies next time. The first change is saved.
TEST(CListColumnTest, AnUnchangedHeaderSavesNothing)
{
    tdtest::Services services;
    CListColumn& columns = services.Columns();
    std::vector<HeaderItem> header;
    // Building the header from the current set itself gives ApplyHeader nothing that differs.
    for (const CColItem& c : *columns.CurrentColumns())
        header.push_back({c.Name, c.Index, c.Width});
    ASSERT_FALSE(header.empty());
    const std::string saved = services.Dir() / "config/PredefCols.json";
    // The result is true whether or not anything was written, so only the file's existence tells
    // the two cases apart.
    EXPECT_TRUE(columns.ApplyHeader(header));
    EXPECT_FALSE(std::filesystem::exists(saved));
    // A width change alone is enough to count as a change, with names and order left as they were.
    header.front().Width += 20;
    EXPECT_TRUE(columns.ApplyHeader(header));
    EXPECT_TRUE(std::filesystem::exists(saved));
}

TEST(CListColumnTest, AHiddenAndADraggedColumnAreSavedAsTheFileShouldRead)
{
    tdtest::Services services;
    CListColumn& columns = services.Columns();
    // The header below is worked out from this starting order, so a change to the shipped columns
    // must stop the test here.
    ASSERT_EQ(CurrentNames(columns), (std::vector<std::string>{"Index", "PC Time", "UE Time", "Device", "ModuleName",
                                                               "SubName", "Debug Level", "Message"}));
    // Held across ApplyHeader to show that a change builds a new set and leaves one already handed
    // out alone.
    const auto before = columns.CurrentColumns();
    // Device hidden (its list column gone), then Message dragged to the front and widened.
    std::vector<HeaderItem> header = {{"Index", 1, 80},      {"PC Time", 2, 170}, {"UE Time", 3, 110},
                                      {"ModuleName", 4, 130}, {"SubName", 5, 160}, {"Debug Level", 6, 70},
                                      {"Message", 0, 640}};
    // Leaving Device out of the header is what hides it. That leaves seven columns, and moving
    // Message from the end to 0 pushes the other six up by one, so Index goes from 0 to 1 and
    // Debug Level from 5 to 6.
    ASSERT_TRUE(columns.ApplyHeader(header));
    EXPECT_EQ(CurrentNames(columns), (std::vector<std::string>{"Message", "Index", "PC Time", "UE Time", "ModuleName",
                                                               "SubName", "Debug Level"}));
    EXPECT_EQ(before->size(), 8u) << "a renderer's set stays as it was";
    // Dragging alters the display order but not the list column number. Message was last of the
    // seven, so it stays list column 6, and display position 0 maps back to 6.
    EXPECT_EQ(columns.ColumnOf("Message"), 6);
    EXPECT_EQ(columns.ColumnAtOrder(0), 6);
    EXPECT_EQ((*columns.CurrentColumns())[0].Ordinal, 5) << "Message keeps its ordinal";

    const std::string saved = services.Dir() / "config/PredefCols.json";
    EXPECT_EQ(zirktest::ReadFile(saved), Golden("PredefCols-hidden-dragged.json"));

    // Another program reads it as JSON.
    ProcessRequest python;
    // The script receives the saved path as its first argument. A failed assertion gives a
    // non-zero exit, which the check on Succeeded picks up. It also confirms that a hidden column
    // keeps its width, with Device at -1 and 60.
    python.argv = {"python3", "-c",
                   "import json, sys\n"
                   "cols = json.load(open(sys.argv[1], encoding='utf-8'))['Columns']\n"
                   "names = [c['Name'] for c in cols]\n"
                   "shown = sorted((c['Index'], c['Name']) for c in cols if c['Index'] >= 0)\n"
                   "assert names == sorted(names), names\n"
                   "assert shown[0] == (0, 'Message'), shown\n"
                   "assert [c for c in cols if c['Name'] == 'Device'][0] == {'Name': 'Device', 'Index': -1, 'Width': 60}\n",
                   saved};
    const ProcessResult r = CProcessRunner::Run(python);
    EXPECT_TRUE(r.Succeeded()) << r.error << r.err;

    // Read again, the layout is the one saved.
    CListColumn again;
    // The folder with the saved file stands ahead of the shipped one. In the reverse order the
    // default layout would load, which starts with Index instead of Message.
    again.SetConfigFolders({services.Dir() / "config", tdtest::ShippedConfig()}, {});
    again.InitColumns();
    again.BuildCurrentColumns();
    EXPECT_EQ(CurrentNames(again), CurrentNames(columns));
}

TEST(CListColumnTest, ADisplayRowTakesItsFieldsByColumnName)
{
    // Names match without regard to case, and "UE Time" finds its field despite the space. "Index"
    // does not feed m_nMsgNumber, which stays 0 although 17 was given.
    OmnitraceMsgPkt row;
    row.SetField("message", "a,b,c");
    row.SetField("MODULENAME", "RRC");
    row.SetField("UE Time", "12.5");
    row.SetField("Index", "17");
    row.SetField("Color", "255");
    EXPECT_EQ(row.Message, "a;b;c") << "a comma would split the CSV field";
    EXPECT_EQ(row.ModuleName, "RRC");
    EXPECT_EQ(row.UETime, "12.5");
    EXPECT_EQ(row.m_nMsgNumber, 0u);
    // The joined text is empty only if all three fields are, so one check shows that no value
    // landed in a field that was not named.
    EXPECT_EQ(row.SubName + row.PCTime + row.Length, "");
}
