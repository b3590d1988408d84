// The message text of an omnitrace message rendered from its database format line.
#include "RenderTestSupport.h"

#include "trace/decode/CMessageReaderEx.h"
#include "trace/decode/COmnitraceMessageImplEx.h"

#include <gtest/gtest.h>

using rendertest::Def;
using rendertest::FloatWord;
using rendertest::Omni;
using rendertest::TestDb;
using rendertest::Words;

namespace {

// One row of the format table: a definition, the payload sent against it, and what GetMainText
// must return and leave in its output string. The two members with defaults stand last, so a row
// names them only when it expects a failure or needs another chip type.
struct FormatCase {
    const char* what;
    std::string format; // the whole format text of the definition
    std::string payload;
    std::string text;   // expected main text
    // A row expecting false still checks the text: "untouched" means the caller's string was left
    // alone, while the row without a kind keyword expects it replaced by kNotUnderstandable.
    bool result = true;
    // The chip type matters for string arguments. With the payload ab\0\0cd\0, chip 0 starts the
    // second string right after the first terminator, at offset 3, and finds it empty; chip 100
    // moves on to offset 4 and reads "cd".
    int chip = CHIP_MV210;
};

// The argument names a and b are fixed whatever the literal holds: rows with seven conversions use
// them too, since the values come from the payload. The literal goes in unescaped, so a quote
// inside it would end it early.
std::string Trace(const std::string& literal)
{
    return "MVTEL_TRACE(\"" + literal + "\", a, b);";
}

// The explicit length keeps embedded zero bytes, at which building a std::string from a plain
// literal would stop. n must not exceed the size of the literal's array.
std::string Z(const char* s, size_t n)
{
    return std::string(s, n);
}

// A row's position gives its message id, and both fixture tests index this table, so rows may be
// added or moved freely as long as nothing relies on a fixed id.
const std::vector<FormatCase>& Cases()
{
    // Some results need tracing. "%5.2f!" gives "2f!" because the conversion ends at the dot,
    // printing and reading nothing, and the rest is plain text. "%I64d" likewise ends at the I, so
    // the 5 is left for the next %d. "%hd" keeps the low 16 bits: 0x12345678 becomes 0x5678, or
    // 22136. The mask 0xF turns 0x13 into 3, which is looked up as the member, and the unmasked
    // value follows it. A missing argument leaves its place empty, but a wholly empty payload
    // returns the format text unconverted.
    static const std::vector<FormatCase> cases = {
        {"two conversions", Trace("a=%d b=%x"), Words({1, 0xFF}), "a=1 b=ff"},
        {"second argument missing", Trace("a=%d b=%x"), Words({1}), "a=1 b="},
        {"argument cut short", Trace("a=%d b=%x"), Words({1}) + "\x02\x00", "a=1 b="},
        {"empty payload", Trace("a=%d b=%x"), "", "a=%d b=%x"},
        {"doubled percent", Trace("100%% full, %d left"), Words({3}), "100% full, 3 left"},
        {"percent last", Trace("at 50%"), Words({3}), "at 50%"},
        {"signed and unsigned", Trace("%d %i %u %u"), Words({0xFFFFFFFB, 0x80000000, 0xFFFFFFFF, 7}),
         "-5 -2147483648 4294967295 7"},
        {"octal and hex", Trace("%o %x %X"), Words({8, 0xABCDEF, 0xABCDEF}), "10 abcdef ABCDEF"},
        {"widths and flags", Trace("[%5d][%-5d][%05d][%+d][% d][%-05d][%+ d]"), Words({42, 42, 42, 42, 42, 42, 42}),
         "[   42][42   ][00042][+42][ 42][42   ][+42]"},
        {"negative zero-padded", Trace("[%06d][%+6d]"), Words({0xFFFFFFF9, 0xFFFFFFF9}), "[-00007][    -7]"},
        {"alternate forms", Trace("%#x %#X %#o %#x %#o"), Words({255, 255, 8, 0, 0}), "0xff 0XFF 010 0 0"},
        {"zero-padded hex", Trace("0x%08X 0x%04x"), Words({0xBEEF, 0x1A}), "0x0000BEEF 0x001a"},
        {"pointer", Trace("%p|%12p|%-10p|"), Words({0x12ABCD, 0, 0xDEADBEEF}), "0012ABCD|    00000000|DEADBEEF  |"},
        {"characters", Trace("[%c][%3c][%-3c]"), Z("A\0\0\0B\0\0\0C\0\0\0", 12), "[A][  B][C  ]"},
        {"character takes four bytes", Trace("%c%d"), std::string("Q\x01\x02\x03", 4) + Words({9}), "Q9"},
        {"character from the last byte", Trace("%c%c"), "Q", "Q"},
        {"zero character", Trace("[%c][%2c]"), Z("\0\0\0\0\0\0\0\0", 8), "[][ ]"},
        {"floats", Trace("%f|%12f|%+f|%-10f|"), FloatWord(1.5f) + FloatWord(-2.25f) + FloatWord(0.5f) + FloatWord(3),
         "1.500000|   -2.250000|+0.500000|3.000000  |"},
        {"precision ends the conversion", Trace("x=%5.2f!"), FloatWord(1.5f), "x=2f!"},
        {"64-bit modifiers read 4 bytes", Trace("%lld %llu %lu %jd %zu"),
         Words({0xFFFFFFF9, 0xFFFFFFFF, 7, 0xFFFFFFFF, 5}), "-7 4294967295 7 -1 5"},
        {"I64 is no modifier", Trace("v=%I64d w=%d"), Words({5}), "v=64d w=5"},
        {"short modifiers narrow", Trace("%hd %hu %hhx %hhd"), Words({0x12345678, 0xFFFFFFFF, 0x1FF, 0x80}),
         "22136 65535 ff -128"},
        {"unknown conversions print and read nothing", Trace("%g%n%a|%d"), Words({9}), "|9"},
        {"huge width is capped", Trace("%99999999999d"), Words({1}), std::string(1023, ' ') + "1"},
        {"enumeration member", Trace("state %e<RrcState_e>"), Words({3}), "state RRC_INACTIVE(0x3)"},
        {"enumeration with mask", Trace("cause %e<EstCause_e, 0xF>"), Words({0x13}), "cause MO_SIGNALLING(0x3), 0x13"},
        {"masked value no member", Trace("cause %e<EstCause_e,0xF>"), Words({0x1F}), "cause 0xF, 0x1F"},
        {"unmasked after masked", Trace("%e<EstCause_e,0xF> %e<EstCause_e>"), Words({0x13, 0x13}),
         "MO_SIGNALLING(0x3), 0x13 0x13"},
        {"octal mask", Trace("%e<RrcState_e, 03>"), Words({0x1A}), "RRC_CONNECTED(0x2), 0x1A"},
        {"mask that is no number", Trace("%e<RrcState_e, mask>"), Words({2}), "RRC_CONNECTED(0x2)"},
        {"unknown enumeration", Trace("%E<Nope_e>!"), Words({2}), "0x2!"},
        {"enumeration without reference", Trace("%e end"), Words({3}), "0x3 end"},
        {"enumeration value missing", Trace("%d %e<RrcState_e>."), Words({1}), "1 ."},
        {"joined literals", "HXNET_STRING(\"boot: \" \"%s, \"\t\"reason %d\", banner, reason);",
         std::string("abc\0", 4) + Words({3}), "boot: abc, reason 3"},
        {"literal after an argument is not joined", "MVTEL_TRACE(\"a%d\", x, \"b\");", Words({1}), "a1"},
        {"string without terminator", "MVTEL_STRING(\"<%s>\", s);", "xyz", "<xyz>"},
        {"string unaligned on chip 0", Trace("%s|%s"), Z("ab\0\0cd\0", 7), "ab|"},
        {"string aligned on chip 100", Trace("%s|%s"), Z("ab\0\0cd\0", 7), "ab|cd", true, CHIP_MV220},
        {"string after a character on chip 100", Trace("%c%s"), Z("Zxx\0hi\0", 7), "Zhi", true, CHIP_MV220},
        {"string after the consumed payload on chip 100", Trace("%d%d[%s]"), Words({1, 2}), "12[]", true,
         CHIP_MV220},
        {"string without terminator on chip 200", Trace("%d%s"), Words({4}) + "rest", "4rest", true, CHIP_MV400},
        {"UTF-8 string", Trace("%s"), "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"no closing quote", "MVTEL_TRACE(\"abc %d", Words({1}), "untouched", false},
        {"no literal", "MVTEL_TRACE(x);", Words({1}), "untouched", false},
        {"no kind keyword", "printf(\"x %d\", x);", Words({1}), COmnitraceMessageImplEx::kNotUnderstandable, false},
        {"every trace kind: swLogInternalPrintf", "swLogInternalPrintf(\"heap %u\", h);", Words({7}), "heap 7"},
        {"every trace kind: swLogExcep", "swLogExcep(\"pc=%X\", pc);", Words({0xA0}), "pc=A0"},
    };
    return cases;
}

class MessageFormatTest : public ::testing::Test {
protected:
    // Loads every case of the chip type as its own definition; the case's id is its position.
    void LoadCases(int chip)
    {
        std::vector<Def> defs;
        // Rows of other chip types are loaded as well. Skipping them here would be wrong for the
        // shape test, which renders each row under all three chip types.
        for (size_t i = 0; i < Cases().size(); ++i)
            defs.push_back({Id(i), "MOD", "case" + std::to_string(i), Cases()[i].format, "P_INFO", "PS"});
        m_db.Load(chip, defs);
    }
    // LoadCases and the tests must both take ids from here, or a message would not meet its
    // definition. Row 0 gets 0x100, row 1 gets 0x101.
    static uint32_t Id(size_t i) { return 0x100 + static_cast<uint32_t>(i); }

    TestDb m_db;
};

TEST_F(MessageFormatTest, FormatCases)
{
    // The chip type is the outer loop, so the database is loaded once per chip type and not once
    // per row.
    for (int chip : {CHIP_MV210, CHIP_MV220, CHIP_MV400}) {
        LoadCases(chip);
        for (size_t i = 0; i < Cases().size(); ++i) {
            const FormatCase& c = Cases()[i];
            // Each row runs only under its own chip type, as its expected text may not hold under
            // another.
            if (c.chip != chip)
                continue;
            CMessageReaderEx reader(Omni(chip, Id(i), c.payload));
            // GetMainText is called on the concrete class, so the formatter is cast down. A
            // formatter of another class gives null, and the assertion then ends the whole test
            // before the pointer is used.
            auto* formatter = dynamic_cast<COmnitraceMessageImplEx*>(reader.GetFormatter());
            ASSERT_NE(formatter, nullptr) << c.what;
            // A marker no successful row expects, so a call that fails without writing can be told
            // from one that writes an empty text.
            std::string text = "untouched";
            EXPECT_EQ(formatter->GetMainText(text), c.result) << c.what;
            EXPECT_EQ(text, c.text) << c.what;
        }
    }
}

// Every data text rendered fits the shape its definition tells, with its payload and without.
TEST_F(MessageFormatTest, EveryDataTextFitsItsDefinitionsShape)
{
    // Counts the texts really compared, because definitions that yield no shape are skipped below.
    int shaped = 0;
    for (int chip : {CHIP_MV210, CHIP_MV220, CHIP_MV400}) {
        LoadCases(chip);
        for (size_t i = 0; i < Cases().size(); ++i) {
            // The empty payload takes the path where conversions are not filled in, so the shape
            // has to admit that text as well as the converted one.
            for (const std::string& payload : {Cases()[i].payload, std::string()}) {
                CMessageReaderEx reader(Omni(chip, Id(i), payload));
                auto* formatter = dynamic_cast<COmnitraceMessageImplEx*>(reader.GetFormatter());
                ASSERT_NE(formatter, nullptr) << Cases()[i].what;
                std::string text;
                // The result is not checked here: whatever text comes out, an error text included,
                // is what the shape has to admit.
                reader.GetDataStr(text);
                COmnitraceMessageImplEx::TextShape shape;
                if (!COmnitraceMessageImplEx::DataTextShape(*formatter->GetRecord(), CBankWrapper::Instance(0), shape))
                    continue;
                ++shaped;
                // The second argument is false because the text is compared in its own case, not
                // upper-cased.
                EXPECT_TRUE(shape.MayHold(text, false)) << Cases()[i].what << ", chip " << chip << ": " << text;
                // Longer than any run of characters of any value a shape here allows, but for
                // a string argument's.
                const std::string longer = text + std::string(16, '\x01');
                // A string argument can take in text of any length and any characters, so the
                // lengthened text must be accepted exactly when the shape has strings. This
                // catches shapes that are too loose, where the check above catches those too
                // strict.
                EXPECT_EQ(shape.MayHold(longer, false), shape.HasStrings()) << Cases()[i].what;
            }
        }
    }
    // Without this the test would pass even if DataTextShape refused every definition and nothing
    // was compared.
    EXPECT_GT(shaped, 0);
}

using Shape = COmnitraceMessageImplEx::TextShape;

// MayHold asks whether the key can occur somewhere in a text of the shape, not whether it is the
// whole text. "=42 d" fits "id=", digits, " done": the first literal's end, a gap holding 42, then
// the second literal's start.
TEST(TextShapeTest, MayHoldFollowsLiteralsAndGaps)
{
    const std::string digits = "0123456789";
    // A shape lists alternatives, each a row of literals with a gap between neighbours, then the
    // characters a gap may hold, then optional gap kinds. Kinds run parallel to the literals, each
    // describing the gap before its literal, so the first entry, 0, has no gap to describe. Kind 1
    // is at most one character of any value: "=ab!" fails with one such gap and passes with two.
    struct {
        const char* what;
        Shape shape;
        std::string key;
        bool upper;
        bool may;
    } cases[] = {
        {"inside a literal", {{{"cell search"}}, ""}, "l sea", false, true},
        {"in no literal", {{{"cell search"}}, ""}, "cells", false, false},
        {"across a gap of digits", {{{"id=", " done"}}, digits}, "=42 d", false, true},
        {"across an empty gap", {{{"id=", " done"}}, digits}, "= d", false, true},
        {"a gap cannot hold a letter", {{{"id=", " done"}}, digits}, "=4x d", false, false},
        {"within a gap", {{{"a", "b"}}, digits}, "907", false, true},
        {"a gap only between literals", {{{"a", "b"}}, digits}, "b7", false, false},
        {"through two gaps", {{{"x", "-", "y"}}, digits}, "x1-2y", false, true},
        {"the second alternative", {{{"no"}, {"yes"}}, ""}, "yes", false, true},
        {"case kept", {{{"Cache hit"}}, ""}, "CACHE", false, false},
        {"upper-cased", {{{"Cache hit"}}, ""}, "CACHE", true, true},
        {"upper-cased gap", {{{"0x", ""}}, "abcdef"}, "0XFF", true, true},
        {"a text not ASCII may hold anything without case", {{{"caf\xC3\xA9"}}, ""}, "SS", true, true},
        {"a gap not ASCII too", {{{"a", "b"}}, "\xC4\xB1"}, "I", true, true},
        {"an empty key is in every text", {{{"a"}}, ""}, "", false, true},
        {"one character of any value", {{{"m=", "!"}}, "", {{0, 1}}}, "=\xFE!", false, true},
        {"no character there", {{{"m=", "!"}}, "", {{0, 1}}}, "m=!", false, true},
        {"not two characters", {{{"m=", "!"}}, "", {{0, 1}}}, "=ab!", false, false},
        {"two of them in a row", {{{"m=", "", "!"}}, "", {{0, 1, 1}}}, "=ab!", false, true},
        {"a character of any value upper-cased may be anything", {{{"m=", "!"}}, "", {{0, 1}}}, "=AB!", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shape.MayHold(c.key, c.upper), c.may) << c.what;
}

// A piece with no character outside the string arguments can only lie within one of them.
TEST(TextShapeTest, PiecesBeyondStringArguments)
{
    using K = Shape::GapKind;
    // The kString entry belongs to the gap before ".", so "e=ab" uses the literal's end and then
    // runs into the string.
    const Shape named{{{"name=", "."}}, "", {{K::kRun, K::kString}}};
    // The empty literals at both ends let a string open and close the text, since gaps exist only
    // between literals.
    const Shape pair{{{"", ":", ""}}, "", {{K::kRun, K::kString, K::kString}}};
    // Mixes both kinds: in "7 x" the 7 falls in the digit gap, the space is the literal, and x
    // falls in the string.
    const Shape numbered{{{"n=", " ", ""}}, "0123456789", {{K::kRun, K::kRun, K::kString}}};
    struct {
        const char* what;
        // Held by reference, so the shapes are named objects declared before the table and outlive
        // it.
        const Shape& shape;
        std::string key;
        bool upper;
        bool beyond;
    } cases[] = {
        {"into a string from a literal", named, "e=ab", false, true},
        {"out of a string into a literal", named, "ab.", false, true},
        {"within the string", named, "zqx", false, false},
        {"a literal alone", named, "name", false, true},
        {"two strings across a literal", pair, "ab:cd", false, true},
        {"within either string", pair, "abcd", false, false},
        {"from a number's digits into a string", numbered, "7 x", false, true},
        {"upper-cased", named, "E=AB", true, true},
        {"upper-cased within the string", named, "ZQX", true, false},
    };
    for (const auto& c : cases) {
        // MayHold has to be true in each row, so a false from MayHoldBeyondStrings means the key
        // fits only inside a string argument, not that it fits nowhere.
        EXPECT_TRUE(c.shape.MayHold(c.key, c.upper)) << c.what;
        EXPECT_EQ(c.shape.MayHoldBeyondStrings(c.key, c.upper), c.beyond) << c.what;
    }
}

// The data column shows the error text for a main text that fails, never an empty cell.
TEST_F(MessageFormatTest, DataColumnOfAFailingFormat)
{
    // Two different failures: the first format has no closing quote, the second no kind keyword.
    // GetMainText treats its output differently in the two, yet the column must read the same.
    m_db.Load(CHIP_MV210, {{0x10, "MOD", "open", "MVTEL_TRACE(\"abc %d"}, {0x11, "MOD", "bad", "printf(\"x\");"}});
    for (uint32_t id : {0x10u, 0x11u}) {
        CMessageReaderEx reader(Omni(CHIP_MV210, id, Words({1})));
        std::string text;
        // GetDataStr reports success even though the main text failed, because the error text
        // counts as a cell's content.
        EXPECT_TRUE(reader.GetDataStr(text));
        EXPECT_EQ(text, "Error in Data");
    }
}

TEST_F(MessageFormatTest, RawTextIsThePayloadInHex)
{
    m_db.Load(CHIP_MV210, {{0x10, "MOD", "m", Trace("%d")}});
    // Three bytes are fewer than the four %d reads, which shows that the raw text follows the
    // payload and not the format.
    CMessageReaderEx reader(Omni(CHIP_MV210, 0x10, "\x01\xAB\xFF"));
    std::string raw;
    EXPECT_TRUE(reader.GetFormatter()->GetRawText(raw));
    // Each byte gives two upper-case digits and a space, the last byte included, hence the
    // trailing space.
    EXPECT_EQ(raw, "01 AB FF ");
}

} // namespace
