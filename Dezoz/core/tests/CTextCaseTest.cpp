/*
 * Checks upper and lower folding of UTF-8 text, and a test for pure ASCII, against tables of
 * expected results. Folding is tried first as the base of a search that ignores case, then on
 * whole texts including bytes that are not valid UTF-8.
 */
#include "core/CTextCase.h"

#include <CaseRuleCases.h>
#include <gtest/gtest.h>

#include <string>

TEST(CTextCaseTest, BothRulesOverTheViewersTable)
{
    for (const casetest::CaseRuleCase& c : casetest::kCaseRuleCases) {
        SCOPED_TRACE(c.what);
        const auto finds = [&](std::string (*fold)(std::string_view)) {
            return fold(c.text).find(fold(c.keyword)) != std::string::npos;
        };
        EXPECT_EQ(finds(&CTextCase::Upper), c.upperFinds);
        EXPECT_EQ(finds(&CTextCase::Lower), c.lowerFinds);
    }
}

TEST(CTextCaseTest, WholeTextsAndBytesThatAreNoUtf8)
{
    // A byte that fits no UTF-8 sequence is taken as the code point of the same value. So \xE9 is
    // U+00E9; its capital U+00C9 is written as \xC3\x89. In the cut sequence, \xE2 becomes U+00C2
    // in upper case, while \x82 has no case and turns into \xC2\x82.
    const struct {
        const char* what;
        std::string text;
        std::string upper;
        std::string lower;
    } cases[] = {
        {"ASCII", "Attach 5!", "ATTACH 5!", "attach 5!"},
        {"mixed", "\xC3\x84rger \xC3\xA9t\xC3\xA9 Straße", "\xC3\x84RGER \xC3\x89T\xC3\x89 STRAßE",
         "\xC3\xA4rger \xC3\xA9t\xC3\xA9 straße"},
        {"four-byte letters", "\U00010428", "\U00010400", "\U00010428"},
        {"a stray byte reads as Latin-1", "a\xE9", "A\xC3\x89", "a\xC3\xA9"},
        {"a lead byte without its continuation", "\xC3", "\xC3\x83", "\xC3\xA3"},
        {"a cut sequence at the end", "x\xE2\x82", "X\xC3\x82\xC2\x82", "x\xC3\xA2\xC2\x82"},
        {"0xF8 leads nothing", "\xF8", "\xC3\x98", "\xC3\xB8"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CTextCase::Upper(c.text), c.upper);
        EXPECT_EQ(CTextCase::Lower(c.text), c.lower);
    }
}

// Read eight bytes at a time: a byte above ASCII in the first word, the last whole word and
// the bytes after it.
TEST(CTextCaseTest, AsciiWherever)
{
    // With 15 letters in front, \xC3 is the last byte of the second word and \xA9 falls in the
    // tail.
    const struct {
        std::string text;
        bool ascii;
    } cases[] = {
        {"", true},
        {"plain text of more than one word, \x7F at its end \x7F", true},
        {"\xC3\xA9", false},
        {"abcdefg\x80", false},
        {"abcdefgh\xFF", false},
        {"abcdefghijklmno\xC3\xA9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTextCase::IsAscii(c.text), c.ascii) << c.text;
}
