// Rows of a decoded structure: their shape for every kind of element, the values in decimal
// and hexadecimal, expanding and collapsing, tips, text lines and refused value texts.
#include <SueTreeTestSupport.h>

#include "Sue/CSueValueFormat.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

using namespace suetest;

namespace {

// Only 0, 1 and 2 have names here, so a byte of 7 matches nothing. MODE_OFF stands first, and it
// is the entry that an unmatched value falls back to.
const char* const kModeEnum = R"({"Mode_e":{"MODE_OFF":0,"MODE_ON":1,"MODE_AUTO":2}})";

// Vals: us @0, sc @2, nl @3, uc @4, i @8, ll @16, si @24 (2 bytes), f @26 (1 byte), m @27.
const Definitions kValueDefs = {
    {R"({"Vals":{"us":{"d":"UINT16","t":"unsigned short"},"sc":{"d":"CHAR","t":"char"},)"
     R"("nl":{"d":"CHAR","t":"char"},"uc":{"d":"UINT8","t":"unsigned char"},"i":{"d":"INT32","t":"int"},)"
     R"("ll":{"d":"INT64","t":"long long"},"si":{"d":"INT32","t":"short int"},"f":{"d":"FLOAT","t":"float"},)"
     R"("m":{"d":"Mode_e","t":"enum"}}})"},
    {},
    {kModeEnum}};

// Builds 32 bytes for Vals. Bytes 5 to 7 and 12 to 15 are padding, and the four bytes after m fill
// the structure up to a multiple of 8. Each value is chosen to tell a signed reading from an
// unsigned one, or a character from a plain number.
Bytes ValueBytes()
{
    Bytes bytes(32, 0);
    Put(bytes, 0, 4660, 2);
    bytes[2] = 65;
    // A line feed: its row shows the number and a blank, not the character itself.
    bytes[3] = 10;
    bytes[4] = 65;
    Put(bytes, 8, 0xFFFFFFFFu, 4);
    Put(bytes, 16, static_cast<uint64_t>(-2), 8);
    // 0x8001 is 32769, and read as a signed 2-byte number it is 32769 - 65536 = -32767. The width
    // has to come from the type text "short int", as the definition's other field says INT32.
    Put(bytes, 24, 0x8001, 2);
    bytes[26] = 7;
    bytes[27] = 1;
    return bytes;
}

// The name is the row's label in column 0, with an enumeration's type in brackets. The other two
// are the texts of column 2 in the two display modes.
struct Shown {
    const char* name;
    const char* decimal;
    const char* hexadecimal;
};
// Hexadecimal texts are padded to the width of the type: two digits for one byte, up to sixteen
// for a long long. A char adds its character after the number, an unsigned char does not.
const Shown kShown[] = {
    {"us", "4660", "0x1234"},
    {"sc", "65 A", "0x41 A"},
    {"nl", "10 ", "0x0a "},
    {"uc", "65", "0x41"},
    {"i", "-1", "0xffffffff"},
    {"ll", "-2", "0xfffffffffffffffe"},
    {"si", "-32767", "0x8001"}, // a C short: 2 bytes
    {"f", "7", "7"},               // no width for a float: shown as decoded
    {"m  (Mode_e)", "1", "0x01"},
};

class TreeValuesTest : public TreeRowsTest {
protected:
    void SetUp() override { LoadDefinitions(kValueDefs); }
};

// A mode switch works from the text a row already shows, so each text has to be readable again:
// "65 A" must give 65 and "0xffffffff" must come back as -1 for an int. The second pass in decimal
// proves that nothing is lost on the way.
TEST_F(TreeValuesTest, DecimalHexadecimalAndBackAgain)
{
    ASSERT_EQ(Open("Vals", ValueBytes()), 32);
    EXPECT_TRUE(m_rows.IsDecimalDisplay());
    for (const Shown& s : kShown)
        EXPECT_EQ(Value(s.name), s.decimal) << s.name;
    m_rows.SetHexDisplay(true);
    for (const Shown& s : kShown)
        EXPECT_EQ(Value(s.name), s.hexadecimal) << s.name;
    m_rows.SetHexDisplay(false);
    for (const Shown& s : kShown)
        EXPECT_EQ(Value(s.name), s.decimal) << s.name;
    // For an enumeration, column 1 holds the name of the value and column 2 its number.
    EXPECT_EQ(Row("m  (Mode_e)")->texts[1], "MODE_ON");
    // Column 3 is for notes about errors, so it has to stay empty after clean conversions.
    for (const auto& row : m_rows.Root()->children)
        EXPECT_EQ(row->texts[3], "") << row->texts[0];
}

TEST_F(TreeValuesTest, AFillInHexadecimalShowsHexadecimal)
{
    // The last argument selects hexadecimal for the fill itself, with no later switch of the mode.
    Open("Vals", ValueBytes(), true);
    EXPECT_FALSE(m_rows.IsDecimalDisplay());
    for (const Shown& s : kShown)
        EXPECT_EQ(Value(s.name), s.hexadecimal) << s.name;
}

TEST_F(TreeValuesTest, RowsOfTheStructure)
{
    Open("Vals", ValueBytes());
    const SLTreeItem* root = m_rows.Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->texts[0], "Vals");
    EXPECT_EQ(root->kind, CSueTreeRows::ROW_STRUCT);
    EXPECT_EQ(root->level, 1);
    EXPECT_TRUE(root->expanded);
    // The root and its direct children are listed; the rest only when opened.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Vals", "us", "sc", "nl", "uc", "i", "ll", "si", "f", "m  (Mode_e)"}));
    const SLTreeItem* i = Row("i");
    EXPECT_EQ(i->kind, CSueTreeRows::ROW_VALUE);
    EXPECT_EQ(i->level, 2);
    EXPECT_EQ(i->texts[1], "int");
    // Offsets count back from the end of the data: i starts at byte 8 of 32, so its row holds 24.
    EXPECT_EQ(i->offset, 32 - 8); // at the value, after its padding
    // Kind 0 is edited as text in column 2, kind 1 by a choice in column 1.
    EXPECT_EQ(i->editorKind, 0);
    const SLTreeItem* m = Row("m  (Mode_e)");
    EXPECT_EQ(m->kind, CSueTreeRows::ROW_ENUM);
    EXPECT_EQ(m->editorKind, 1);
    EXPECT_EQ(m->Choices(), (std::vector<std::string>{"MODE_OFF", "MODE_ON", "MODE_AUTO"}));
    EXPECT_EQ(m->offset, 32 - 27);
}

TEST_F(TreeValuesTest, EnumerationValuesThatMatchNothingOrLieBeyondTheData)
{
    Bytes bytes = ValueBytes();
    // 7 has no name, so the row falls back to the first entry, MODE_OFF with 0, and the note keeps
    // the number really found.
    bytes[27] = 7;
    Open("Vals", bytes);
    const SLTreeItem* m = Row("m  (Mode_e)");
    EXPECT_EQ(m->texts[1], "MODE_OFF");
    EXPECT_EQ(m->texts[2], "0");
    EXPECT_EQ(m->texts[3], "Wrong Value, real value: 7");
    // Decoded again with a value that matches: no note left from before.
    bytes[27] = 2;
    Open("Vals", bytes);
    EXPECT_EQ(Row("m  (Mode_e)")->texts[1], "MODE_AUTO");
    EXPECT_EQ(Row("m  (Mode_e)")->texts[3], "");

    // Bytes 0 to 26 remain, so m at 27 lies just past the end. Its row still appears, with an
    // empty value and a note.
    bytes.resize(27);
    Open("Vals", bytes);
    m = Row("m  (Mode_e)");
    EXPECT_EQ(m->texts[2], "");
    EXPECT_EQ(m->texts[3], "Fields error or missing in enumparm m  (Mode_e)!");
}

TEST_F(TreeValuesTest, ARefusedValueTextLeavesTheValueAndTheBytes)
{
    Open("Vals", ValueBytes());
    // Each text fails for its own reason: no digits, 2^32 for a 4-byte int, 2^64 for an 8-byte
    // one, and a type that has no width to write.
    struct Case {
        const char* row;
        const char* text;
        const char* logged;
    } const cases[] = {
        {"us", "abc", "stoi error : invalid"},
        {"i", "4294967296", "stoi error : stoul argument out of range"},
        {"ll", "18446744073709551616", "stoi error : stoull argument out of range"},
        {"f", "3", "Can't write a value of type float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string before = Value(c.row);
        // The capture is made anew in each round, so a message found in it belongs to this edit.
        TraceLogCapture log;
        Edit(c.row, 2, c.text);
        EXPECT_EQ(Value(c.row), before);
        EXPECT_EQ(Row(c.row)->texts[3], std::string("wrong value:") + c.text);
        const std::string text = log.Text();
        EXPECT_NE(text.find("CSueTreeCtrl::SetItemData"), std::string::npos) << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        // The whole buffer is compared, so a partial write or one at a wrong offset would show as
        // well.
        EXPECT_EQ(Cached(), ValueBytes());
    }
    // A good value afterwards clears the note.
    Edit("us", 2, "7");
    EXPECT_EQ(Value("us"), "7");
    EXPECT_EQ(Row("us")->texts[3], "");
}

TEST_F(TreeValuesTest, AValueTextOfLettersIsReportedWhenRenderedAgain)
{
    Open("Vals", ValueBytes());
    // Set directly in the row, past the checks of an edit, so that the mode switch is the first to
    // parse the text.
    Row("uc")->texts[2] = "abc";
    TraceLogCapture log;
    m_rows.SetHexDisplay(true);
    EXPECT_EQ(Value("uc"), "abc");
    EXPECT_EQ(Row("uc")->texts[3], "wrong value:abc");
    // One unreadable row must not stop the others: us is still converted.
    EXPECT_EQ(Value("us"), "0x1234");
    const std::string text = log.Text();
    EXPECT_NE(text.find("CSueTreeCtrl::UpdateModeData"), std::string::npos) << text;
    EXPECT_NE(text.find("stoi error : invalid stoull argument"), std::string::npos) << text;
}

TEST_F(TreeValuesTest, AnEditPastTheCachedBufferWritesNothing)
{
    Open("Vals", ValueBytes());
    // The cached buffer is replaced by a shorter one: the value's bytes no longer fit.
    const Bytes shorter(10, 0);
    // The rows stay as they were filled from 32 bytes, while the buffer behind them now has 10.
    // Writing ll would need bytes 16 to 23.
    m_manager.SetListsAndData(&m_list, shorter.data(), 10);
    TraceLogCapture log;
    Edit("ll", 2, "5");
    EXPECT_EQ(Value("ll"), "-2");
    EXPECT_EQ(Row("ll")->texts[3], "wrong value:5");
    EXPECT_EQ(Cached(), shorter);
    EXPECT_NE(log.Text().find("exceed total data len"), std::string::npos);
}

TEST_F(TreeValuesTest, HexadecimalOnAnEmptyTreeChangesNothing)
{
    // Without rows the switch is ignored: decimal is asked for, yet IsDecimalDisplay stays false.
    m_rows.SetHexDisplay(false);
    EXPECT_FALSE(m_rows.IsDecimalDisplay());
    EXPECT_EQ(m_rows.Count(), 0);
    EXPECT_EQ(m_rows.Root(), nullptr);
    // The next fill takes the mode it is given.
    Open("Vals", ValueBytes(), false);
    EXPECT_EQ(Value("us"), "4660");
    // An empty list removes the rows of the fill before, and the switch after it is ignored again.
    m_rows.FillTree({}, "Vals", true);
    EXPECT_EQ(m_rows.Count(), 0);
    m_rows.SetHexDisplay(false);
    EXPECT_FALSE(m_rows.IsDecimalDisplay());
}

// Arr: x unsigned char [3], text char [6], samples unsigned short [4], cells Cell [2],
// modes Mode_e [2], u U, bits (two bit fields), rest unsigned char [0].
const Definitions kShapeDefs = {
    {R"({"Cell":{"v":{"d":"UINT16","t":"unsigned short"}}})",
     R"({"Pair":{"p":{"d":"UINT8","t":"unsigned char"},"q":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Arr":{"x":{"d":"UINT8","t":"unsigned char","b":[3]},"text":{"d":"CHAR","t":"char","b":[6]},)"
     R"("samples":{"d":"UINT16","t":"unsigned short","b":[4]},"cells":{"d":"Cell","t":"struct","b":[2]},)"
     R"("modes":{"d":"Mode_e","t":"enum","b":[2]},"u":{"d":"U","t":"union"},)"
     R"("lo":{"d":"UINT8","t":"unsigned char","f":3},"hi":{"d":"UINT8","t":"unsigned char","f":5},)"
     R"("rest":{"d":"UINT8","t":"unsigned char","b":[0]}}})"},
    {R"({"U":{"a":{"d":"unsigned char","t":"basic"},"s":{"d":"Pair","t":"struct"}}})"},
    {kModeEnum}};

// x @0..2, text @3..8, samples @10..17, cells @18..21, modes @22..23, u @24..25, bits @26,
// rest @27..31.
Bytes ShapeBytes()
{
    // The zero at byte 6 ends the shown text, so 'y' and 'z' must not appear in it. 0xEE is the
    // padding byte that brings samples to the even offset 10.
    Bytes bytes = {'a', 'b', 'c', 'H', 'i', '!', 0, 'y', 'z', 0xEE};
    // Each number takes two bytes, low byte first: four samples, then the v of both cells, 0x10
    // and 0x20.
    for (int v : {1, 2, 3, 4, 0x10, 0x20})
        bytes.insert(bytes.end(), {static_cast<uint8_t>(v), 0});
    // 0x2B is 00101 011 in binary: lo takes the lowest three bits, 3, and hi the upper five, 5.
    // The two bytes before it belong to the union, and the last five to rest.
    bytes.insert(bytes.end(), {1, 2, 0x41, 0x42, 0x2B, 1, 2, 3, 4, 5});
    return bytes;
}

class TreeShapeTest : public TreeRowsTest {
protected:
    void SetUp() override { LoadDefinitions(kShapeDefs); }
};

TEST_F(TreeShapeTest, ArraysUnionsAndBitFields)
{
    // The definition gives rest a dimension of 0, and it takes what is left of the data: 32 - 27 =
    // 5 elements. The union's row is labelled with its type U, not with its member name u.
    Open("Arr", ShapeBytes());
    EXPECT_EQ(ChildNames("Arr"), (std::vector<std::string>{"x [3]", "text [6]", "samples [4]", "cells [2]",
                                                             "modes[2]", "U", "lo", "hi", "rest [5]"}));
    // Arrays of char show their characters, up to the first zero.
    EXPECT_EQ(Value("x [3]"), "abc");
    EXPECT_EQ(Value("text [6]"), "Hi!");
    EXPECT_EQ(ChildNames("x [3]"), (std::vector<std::string>{"x [0]", "x [1]", "x [2]"}));
    // The array row shows characters even for unsigned char, but its elements show plain numbers:
    // 'b' is 98. An element of a char array has both, as in "72 H".
    EXPECT_EQ(Value("x [1]"), "98");
    EXPECT_EQ(Value("text [0]"), "72 H");
    EXPECT_EQ(Row("samples [4]")->kind, CSueTreeRows::ROW_ARRAY);
    EXPECT_EQ(Row("samples [4]")->texts[1], "unsigned short");
    EXPECT_EQ(Value("samples [3]"), "4");
    // samples starts at 10 with 2 bytes an element, so element 3 lies at 10 + 3 * 2 = 16.
    EXPECT_EQ(Row("samples [3]")->offset, 32 - 16);

    EXPECT_EQ(ChildNames("cells [2]"), (std::vector<std::string>{"cells [0]", "cells [1]"}));
    EXPECT_EQ(Row("cells [1]")->texts[1], "Cell");
    // Both cells have a row named v; this is the one of cells [0], 0x10.
    EXPECT_EQ(Value("v"), "16");
    EXPECT_EQ(ChildNames("modes[2]"), (std::vector<std::string>{"modes [0]  (Mode_e)", "modes [1]  (Mode_e)"}));
    EXPECT_EQ(Row("modes [1]  (Mode_e)")->texts[1], "MODE_AUTO");

    const SLTreeItem* u = Row("U");
    EXPECT_EQ(u->kind, CSueTreeRows::ROW_UNION);
    // A union shows the chosen member in column 1 and has a row for that member alone. The first
    // one, a, is chosen after a fill, and it reads 0x41.
    EXPECT_EQ(u->texts[1], "a");
    EXPECT_EQ(u->editorKind, 1);
    EXPECT_EQ(u->Choices(), (std::vector<std::string>{"a", "s"}));
    EXPECT_EQ(ChildNames("U"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Value("a"), "65");

    // Bit fields share their bytes: they show but are not edited.
    EXPECT_EQ(Value("lo"), "3");
    EXPECT_EQ(Value("hi"), "5");
    EXPECT_EQ(Row("hi")->editorKind, CSueTreeRows::kNoEditor);
    EXPECT_EQ(ChildNames("rest [5]"), (std::vector<std::string>{"rest [0]", "rest [1]", "rest [2]", "rest [3]", "rest [4]"}));
}

TEST_F(TreeShapeTest, AnArrayNamedWithoutDimensionGetsIt)
{
    Open("Arr", ShapeBytes());
    auto& arr = static_cast<CSueStruct&>(*m_list.front());
    // Member 2 is samples. Its decoded name is replaced by one without a dimension, and the tree
    // then adds "[4]" with no blank before it.
    static_cast<CSueArray&>(*arr.m_listMembers.at(2)).m_strName = "samples";
    m_rows.FillTree(m_list, "Arr", false);
    EXPECT_EQ(ChildNames("samples[4]"), (std::vector<std::string>{"samples[0]", "samples[1]", "samples[2]", "samples[3]"}));
}

TEST_F(TreeShapeTest, TopRowsByTheNameTheyAreOpenedWith)
{
    Open("Arr", ShapeBytes());
    // A name that differs from the type becomes the label, and the type moves to column 1.
    m_rows.FillTree(m_list, "Something", false);
    EXPECT_EQ(m_rows.Root()->texts[0], "Something");
    EXPECT_EQ(m_rows.Root()->texts[1], "Arr");

    auto& arr = static_cast<CSueStruct&>(*m_list.front());
    const std::string type = arr.m_strTypeName;
    // With this type name the top row turns into a union row, although the element is still a
    // structure, and it keeps all nine members instead of one chosen member.
    arr.m_strTypeName = "Signal";
    m_rows.FillTree(m_list, "Arr", false);
    // Put back before the checks, as the rows hold their own texts by now.
    arr.m_strTypeName = type;
    EXPECT_EQ(m_rows.Root()->texts[0], "Signal");
    EXPECT_EQ(m_rows.Root()->texts[1], "union");
    EXPECT_EQ(m_rows.Root()->kind, CSueTreeRows::ROW_UNION);
    EXPECT_EQ(m_rows.Root()->children.size(), 9u);
}

TEST_F(TreeShapeTest, ExpandingListsChildrenCollapsed)
{
    Open("Arr", ShapeBytes());
    const int cells = m_rows.FindItemIndex(Row("cells [2]"));
    // The root is 0, followed by x, text and samples, so cells has index 4. The indexes below are
    // counted from it.
    ASSERT_EQ(cells, 4);
    // Opening cells lists its two elements, and opening cells [0] puts v between them: 10 + 2 + 1
    // = 13 rows.
    m_rows.ToggleItem(Row("cells [2]"), cells, 0);
    m_rows.ToggleItem(Row("cells [0]"), cells + 1, 0);
    EXPECT_EQ(m_rows.Count(), 10 + 2 + 1);
    EXPECT_EQ(m_rows.ItemAt(cells + 2)->texts[0], "v");
    EXPECT_EQ(m_rows.ItemAt(cells + 3)->texts[0], "cells [1]");

    // Collapsing unlists the whole subtree and collapses it.
    m_rows.ToggleItem(Row("cells [2]"), cells, 0);
    EXPECT_EQ(m_rows.Count(), 10);
    EXPECT_EQ(m_rows.ItemAt(cells + 1)->texts[0], "modes[2]");
    EXPECT_FALSE(Row("cells [0]")->expanded);
    // Opened again, only the two elements return. cells [0] was collapsed along with its parent,
    // so v has no index.
    m_rows.ToggleItem(Row("cells [2]"), cells, 0);
    EXPECT_EQ(m_rows.Count(), 12);
    EXPECT_EQ(m_rows.FindItemIndex(Row("v")), -1);

    // Mode 2 only expands; a row without children does nothing.
    m_rows.ToggleItem(Row("cells [2]"), cells, 2);
    EXPECT_EQ(m_rows.Count(), 12);
    m_rows.ToggleItem(Row("lo"), m_rows.FindItemIndex(Row("lo")), 0);
    EXPECT_EQ(m_rows.Count(), 12);

    // Hiding takes away the row itself and its two listed children: 12 - 3 = 9.
    m_rows.HideItem(Row("cells [2]"));
    EXPECT_EQ(m_rows.Count(), 9);
    EXPECT_FALSE(Row("cells [2]")->expanded);
}

TEST_F(TreeShapeTest, SelectedTextTipsAndLines)
{
    Open("Arr", ShapeBytes());
    EXPECT_EQ(m_rows.GetSelectedText(-1), "");
    const int x = m_rows.FindItemIndex(Row("x [3]"));
    // The four columns are joined with blanks, so the empty note leaves one at the end.
    EXPECT_EQ(m_rows.GetSelectedText(x), "x [3] unsigned char abc ");
    EXPECT_EQ(m_rows.GetCellText(x, 1), "unsigned char");
    // Columns run from 0 to 3; asking for another gives an empty text.
    EXPECT_EQ(m_rows.GetCellText(x, 4), "");

    // The key of an array element starts with a dot, the key of a direct member does not.
    m_manager.SetTips({{"x [3]", "0..255"}, {".x [0]", "0..9"}});
    EXPECT_EQ(m_rows.GetTipKey(x), "x [3]");
    EXPECT_EQ(m_rows.TipText(x), "Value Range: 0..255");
    m_rows.ToggleItem(Row("x [3]"), x, 0);
    EXPECT_EQ(m_rows.GetTipKey(x + 1), ".x [0]");
    EXPECT_EQ(m_rows.TipText(x + 1), "Value Range: 0..9");
    EXPECT_EQ(m_rows.TipText(x + 2), "");
    EXPECT_EQ(m_rows.TipText(-1), "");
    m_manager.SetTips({});
}

TEST_F(TreeShapeTest, LinesOfAStructureWithAMemberStructure)
{
    // Replaces the definitions that SetUp loaded.
    LoadDefinitions({{R"({"In":{"v":{"d":"UINT8","t":"unsigned char"},"w":{"d":"UINT8","t":"unsigned char"}}})",
                      R"({"Top":{"a":{"d":"UINT8","t":"unsigned char"},"in":{"d":"In","t":"struct"}}})"},
                     {},
                     {}});
    Open("Top", {1, 2, 3});
    std::vector<std::string> lines;
    // Lines come from the whole tree, not from the listed rows: v and w are included although "in"
    // is collapsed. Each level below the root adds a tab.
    m_rows.CollectLines(m_rows.Root(), lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Top, , , ", "\ta, unsigned char, 1, ", "\tin, In, , ",
                                               "\t\tv, unsigned char, 2, ", "\t\tw, unsigned char, 3, "}));
    // Ending the edit empties the tree, so row pointers must not be used after it.
    m_rows.EndEdit();
    EXPECT_EQ(m_rows.Count(), 0);
    EXPECT_EQ(m_rows.Root(), nullptr);
}

TEST(SLTreeRowsTest, EditorsAndTheExpandButton)
{
    using E = CSLTreeRows::EEditor;
    CSLTreeRows rows;
    SLTreeItem* top = rows.AddItem(nullptr, "top", 1);
    top->editorKind = 1;
    SLTreeItem* value = rows.AddItem(nullptr, "value", 0);
    rows.AddItem(nullptr, "none", 0)->editorKind = 2;
    // A drop-down opens in column 1 for kind 1, without edit mode, unless one is open already. An
    // edit box needs kind 0, column 2 and edit mode, and opens even while another editor is open.
    // Kind 2 gets neither, and index 3 is past the last row.
    struct Case {
        int index, column;
        bool editMode, open;
        E expected;
    } const cases[] = {
        {0, 1, false, false, E::DropDown}, {0, 1, false, true, E::None}, {0, 2, true, false, E::None},
        {1, 2, true, false, E::EditBox},   {1, 2, true, true, E::EditBox}, {1, 2, false, false, E::None},
        {1, 1, true, false, E::None},      {2, 2, true, false, E::None},   {3, 1, true, false, E::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows.EditorForClick(c.index, c.column, c.editMode, c.open), c.expected) << c.index << c.column;

    using C = CSLTreeRows::ECommit;
    // The order of the checks counts: an empty first text closes the box, an empty second one
    // keeps it open, and equal texts close it. Only two different texts that are both filled
    // notify.
    EXPECT_EQ(CSLTreeRows::CommitOfEditBox("", "5"), C::Close);
    EXPECT_EQ(CSLTreeRows::CommitOfEditBox("4", ""), C::StayOpen);
    EXPECT_EQ(CSLTreeRows::CommitOfEditBox("4", "4"), C::Close);
    EXPECT_EQ(CSLTreeRows::CommitOfEditBox("4", "5"), C::Notify);

    const auto button = CSLTreeRows::ExpandButton(2, 0, 100, 24);
    EXPECT_EQ(button.left, 29);
    EXPECT_EQ(button.right, 49);
    EXPECT_EQ(button.top, 105);
    EXPECT_EQ(button.bottom, 124);
    EXPECT_EQ(CSLTreeRows::LabelLeft(2, 0), 46);
    EXPECT_EQ(rows.SetCellText(value, 4, "x"), false);
    EXPECT_EQ(rows.SetCellText(value, 3, "note"), true);
    SLTreeItem* child = rows.AddItem(value, "child", 0);
    // False does not mean refused here: the child is not listed, but its text is stored all the
    // same.
    EXPECT_EQ(rows.SetCellText(child, 3, "unlisted"), false);
    EXPECT_EQ(child->texts[3], "unlisted");
    EXPECT_EQ(value->children.front()->nextSibling, nullptr);
    EXPECT_EQ(top->nextSibling, value);
}

TEST(SueValueFormatTest, ValueTextsReadBack)
{
    // The number is read from the start and the rest is ignored, so "65 A" gives 65. A leading 0
    // means octal: "010" is 8. 2^63 in decimal is refused for a signed type, while hexadecimal may
    // use all 64 bits.
    struct Case {
        const char* text;
        bool isSigned;
        bool ok;
        uint64_t bits;
    } const cases[] = {
        {"65 A", true, true, 65},
        {"0x41 A", true, true, 65},
        {"  -12", true, true, static_cast<uint64_t>(-12)},
        {"010", false, true, 8},
        {"0xffffffffffffffff", true, true, ~uint64_t{0}}, // the hexadecimal display's own text
        {"-1", false, true, ~uint64_t{0}},
        {"9223372036854775808", true, false, 0},
        {"abc", false, false, 0},
        {"", true, false, 0},
    };
    for (const Case& c : cases) {
        uint64_t bits = 0;
        std::string error;
        EXPECT_EQ(CSueValueFormat::ParseValue(c.text, c.isSigned, bits, error), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(bits, c.bits) << c.text;
        else
            EXPECT_FALSE(error.empty()) << c.text;
    }
    uint64_t bits = 0;
    std::string error;
    // Below 8 bytes a value is checked against 32 bits, not against its own width: 300 passes for
    // one byte and is returned uncut, while 2^32 is refused even for two bytes.
    EXPECT_TRUE(CSueValueFormat::ParseTyped("-1", 4, bits, error));
    EXPECT_EQ(bits, 0xFFFFFFFFu);
    EXPECT_TRUE(CSueValueFormat::ParseTyped("300", 1, bits, error));
    EXPECT_EQ(bits, 300u);
    EXPECT_FALSE(CSueValueFormat::ParseTyped("0x100000000", 2, bits, error));
    EXPECT_TRUE(CSueValueFormat::ParseTyped("0x100000000", 8, bits, error));
    // These are the widths in the decoded data, 4 for a long and for a pointer, whatever the
    // machine running the test uses. 0 means the type has no width.
    EXPECT_EQ(CSueValueFormat::ValueWidth("unsigned long"), 4);
    EXPECT_EQ(CSueValueFormat::ValueWidth("char *"), 4);
    EXPECT_EQ(CSueValueFormat::ValueWidth("double"), 0);
}

} // namespace
