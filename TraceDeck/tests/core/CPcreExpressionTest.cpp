/*
 * Holds a PCRE2 matcher to the answers of std::wregex, which is the reference here. Each pattern
 * goes to the reference, to the compiled expression and, in the first two tests, to the search job
 * that combines both. The expression may say hit, miss or undecided, and a pattern may be refused
 * with a reason; in both of the latter cases the job must still give the reference's answer. The
 * remaining tests cover the shortcuts that rule a text out before matching, which must not lose a
 * hit.
 */
#include "TraceLogCapture.h"
#include "core/CPcreExpression.h"
#include "core/CSearchJob.h"
#include "platform/CTextCodec.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using PcreResult = CPcreExpression::Result;

// The reference: std::wregex over code points, ECMAScript, ignoring case without match case.
bool ReferenceHit(const std::string& pattern, bool matchCase, std::string_view text)
{
    // Makes one wchar_t of each code point, so that a dot or a class in the reference sees whole
    // characters. NextCodePointOrByte moves i forward itself, and gives a single byte where the
    // text is not UTF-8.
    const auto widen = [](std::string_view utf8) {
        std::wstring out;
        for (size_t i = 0; i < utf8.size();)
            out += static_cast<wchar_t>(CTextCodec::NextCodePointOrByte(utf8, i));
        return out;
    };
    auto flags = std::regex_constants::ECMAScript;
    if (!matchCase)
        flags |= std::regex_constants::icase;
    // Finds a hit anywhere in the text, not only over the whole of it. An invalid pattern makes
    // std::wregex throw, so the tables hold only patterns it accepts.
    return std::regex_search(widen(text), std::wregex(widen(pattern), flags));
}

// The hit holds for the reference and the search job in every row. Where decided is false, the
// expression itself must answer undecided, whatever hit says.
struct ExpressionRow {
    const char* what;
    std::string pattern;
    bool matchCase;
    std::string text;
    bool hit;
    bool decided; // PCRE2 answers the text itself
};

// Built by count, because a NUL inside a plain string literal would end the text there when it is
// turned into a std::string.
const std::string kNul(1, '\0');

} // namespace

// Each row's hit is the reference's, and the search job's, and PCRE2's wherever it answers.
TEST(CPcreExpressionTest, HitsAreThoseOfTheReference)
{
    // The pairs pin down one reading of an escape by a text that hits and one that misses: a\01
    // finds "a", NUL, "1" but not "a" followed by byte 1. Without match case, the Kelvin sign is a
    // plain miss for "k" but undecided for the class [j-l]. A long s beside a hit also makes the
    // text undecided, although the A after it does match.
    const ExpressionRow rows[] = {
        // escapes
        {"\\x and \\u", "\\x41\\u00e9", true, "xAé", true, true},
        {"\\v is vertical tab only", "a\\vb", true, "a\nb", false, true},
        {"\\v", "a\\vb", true, "a\vb", true, true},
        {"\\cX is X itself", "\\cJ", true, "J", true, true},
        {"\\cX is no control character", "\\cJ", true, "\n", false, true},
        {"\\0 then a digit", "a\\01", true, "a" + kNul + "1", true, true},
        {"\\01 is no octal escape", "a\\01", true, "a\x01", false, true},
        {"other escaped letters stand for themselves", "\\q\\k\\e", true, "qke", true, true},
        {"escaped punctuation", "\\.\\*\\(", true, ".*(", true, true},
        {"\\d is ASCII", "\\d", true, "\u0663", false, true},
        {"\\w is ASCII", "\\w", true, "é", false, true},
        {"\\s has no no-break space", "\\s", true, "a\u00a0b", false, true},
        {"\\s has the vertical tab", "a\\sb", true, "a\vb", true, true},
        {"\\b after a letter outside ASCII", "\\bx", true, "éx", true, true},
        {"\\B", "a\\Bb", true, "ab", true, true},
        // classes
        {"empty class", "a[]b", true, "ab", false, true},
        {"negated empty class is any character", "a[^]b", true, "a\nb", true, true},
        {"\\b in a class is backspace", "[\\b]", true, "\b", true, true},
        {"class escape and a last dash", "[\\w-]", true, "-", true, true},
        {"first dash", "[-.]", true, "x", false, true},
        {"range from escapes", "[\\x41-\\x43]+$", true, "xABC", true, true},
        {"a letter outside ASCII with match case", "[é]", true, "é", true, true},
        {"negated class over a letter outside ASCII", "[^a]", false, "É", true, true},
        {"an open bracket in a class", "[[]", true, "[", true, true},
        {"close brackets outside a class", "]}", true, "]}", true, true},
        // anchors and the dot
        {"^ is the text's start only", "^c", true, "ab\nc", false, true},
        {"$ is the text's end only", "b$", true, "ab\nc", false, true},
        {". and CR", "a.c", true, "a\rc", false, true},
        {". and U+2028", "a.c", true, "a\u2028c", false, true},
        {". and a letter outside ASCII", "^a.c$", true, "aéc", true, true},
        {". is a code point", "^.$", true, "信", true, true},
        // case
        {"ASCII letters fold", "AbC", false, "xaBcx", true, true},
        {"class range folds", "^[A-Z]+$", false, "abc", true, true},
        {"letters outside ASCII do not fold", "é", false, "É", false, true},
        {"nor in a repeat", "xé+", false, "XÉ", false, true},
        {"but match themselves", "É+", false, "ÉÉ", true, true},
        {"nor sharp s", "straße", false, "STRASSE", false, true},
        {"nor sigma", "σ", false, "ς", false, true},
        {"no k for the Kelvin sign", "k", false, "\u212a", false, true},
        {"nor in a class", "[j-l]", false, "\u212a", false, false},
        {"no s for the long s", "[a-z]", false, "\u017f", false, false},
        {"long s beside a hit", "a", false, "\u017fA", true, false},
        // back references
        {"back reference", "(a)\\1", true, "aa", true, true},
        {"back reference with case", "(a)\\1", true, "aA", false, true},
        {"back reference without case", "(a)\\1", false, "aA", true, true},
        {"back reference over letters outside ASCII", "(é)\\1", false, "éÉ", false, false},
        {"an unset group's reference fails", "(a)|\\1b", true, "b", false, true},
        {"two-digit back reference", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", true, "abcdefghijj", true, true},
        // repeats
        {"interval", "^a{2,3}b", true, "aab", true, true},
        {"interval too short", "^a{2}b", true, "ab", false, true},
        {"lazy", "x*?y", true, "xy", true, true},
        {"look-ahead", "a(?=b)", true, "ac", false, true},
        {"negative look-ahead", "a(?!b)", true, "ab", false, true},
        // texts that are not UTF-8 are read byte by byte
        {"a stray byte is a character", "a.b", true, "a\xff" "b", true, false},
    };
    for (const ExpressionRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ReferenceHit(row.pattern, row.matchCase, row.text), row.hit) << "reference";
        CSearchJob job;
        // The pattern enters the job here and the other search parameters in the next call. Both
        // get the same match case, so the pattern and the parameters agree on it.
        ASSERT_TRUE(job.CheckRegexString(row.pattern, row.matchCase));
        job.SetSearchParams("", "AllColumns", "", row.matchCase, 0, 1, 0);
        // Must hold for the undecided rows too, so the job cannot take undecided for a miss.
        EXPECT_EQ(job.Match("Message", row.text), row.hit) << "search job";
        const CPcreExpression::Compiled fast = CPcreExpression::Compile(row.pattern, row.matchCase);
        // Stops the test on a refused pattern, since the expression is used two lines further
        // down.
        ASSERT_TRUE(fast.expression) << fast.whyNot;
        // The undecided case is tested first: the stray byte row is a hit for the reference, yet
        // kUndecided is expected from the expression.
        const PcreResult expected = !row.decided ? PcreResult::kUndecided : row.hit ? PcreResult::kHit : PcreResult::kMiss;
        EXPECT_EQ(fast.expression->Search(row.text), expected) << "PCRE2";
    }
}

// Patterns PCRE2 could read otherwise are left to the reference, which then decides alone.
TEST(CPcreExpressionTest, PatternsReadOtherwiseAreLeftToTheReference)
{
    // The why column is only a part of the reason that must occur in whyNot, so several rows can
    // share "back reference". The hit column is what the reference says, and so what the job must
    // say without PCRE2.
    const struct {
        std::string pattern;
        bool matchCase;
        const char* why;
        std::string text;
        bool hit;
    } rows[] = {
        {"ab**", true, "a repeat of a repeat", "a", true},
        {"a{2}{3}", true, "a repeat of a repeat", "aaaaaa", true},
        {"[a-c-e]", true, "a dash right after a range", "-", true},
        {"[é]", false, "a letter outside ASCII in a class", "É", false},
        {"((a)|b)+\\2", true, "back reference", "ab", false},
        {"(a)?\\1b", true, "back reference", "b", false}, // an optional group's reference fails
        {"(?=(a))\\1", true, "back reference", "a", true},
        {"[[:digit:]]", true, "named class", "5", true},
        {"\\s(?!^)", true, "start anchor inside a look-ahead", "\t-", false},
        {"k(?=\\BS)", false, "word boundary inside a look-ahead", "kS", false},
        {"\xff", true, "not UTF-8", "\xff", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        const CPcreExpression::Compiled fast = CPcreExpression::Compile(row.pattern, row.matchCase);
        // A refused pattern gives no expression at all, unlike an undecided text, which is found
        // out only while searching.
        EXPECT_FALSE(fast.expression);
        EXPECT_NE(fast.whyNot.find(row.why), std::string::npos) << fast.whyNot;

        // Has to exist before CheckRegexString, because the line looked for below is logged during
        // that call.
        TraceLogCapture log;
        CSearchJob job;
        ASSERT_TRUE(job.CheckRegexString(row.pattern, row.matchCase));
        // The job passes on the reason exactly as Compile gave it.
        EXPECT_EQ(job.ReferenceOnlyReason(), fast.whyNot);
        EXPECT_NE(log.Text().find("matched by std::wregex alone: " + fast.whyNot), std::string::npos) << log.Text();
        job.SetSearchParams("", "AllColumns", "", row.matchCase, 0, 1, 0);
        EXPECT_EQ(job.Match("Message", row.text), row.hit);
        EXPECT_EQ(ReferenceHit(row.pattern, row.matchCase, row.text), row.hit);
    }
    // A later pattern PCRE2 takes clears the reason.
    CSearchJob job;
    // The same job takes both patterns in turn: the first leaves a reason behind, which the second
    // must empty.
    ASSERT_TRUE(job.CheckRegexString("a**", 1));
    ASSERT_TRUE(job.CheckRegexString("ab", 1));
    EXPECT_EQ(job.ReferenceOnlyReason(), "");
}

// The text every hit holds, which lets a search skip messages that cannot show it.
TEST(CPcreExpressionTest, RequiredTextIsInEveryHit)
{
    // The rows show the longest run of plain ASCII characters that no hit can do without. In
    // "abc?d" the c may be missing, which leaves "ab" and "d", so "ab" is taken. Groups are not
    // looked into: "(abc)de" gives "de" although "abc" is longer. At equal length the first run
    // stays, as in "a(?:b|c)d". A top-level alternation such as "abc|d" shares no text, so the
    // result is empty.
    const struct {
        std::string pattern;
        bool matchCase;
        std::string required;
    } rows[] = {
        {"zq+xjkv", true, "xjkv"},
        {"abc?d", true, "ab"},
        {"x{2}yz", true, "yz"},
        {"(abc)de", true, "de"},
        {"abc|d", true, ""},
        {"a(?:b|c)d", true, "a"},
        {"Timer\\.T3412", false, "Timer.T3412"},
        {"ab信号cde", true, "cde"}, // ASCII only
        {"abé", false, "ab"},
        {"\\d+ms", true, "ms"},
    };
    for (const auto& row : rows) {
        const CPcreExpression::Compiled fast = CPcreExpression::Compile(row.pattern, row.matchCase);
        ASSERT_TRUE(fast.expression) << row.pattern << ": " << fast.whyNot;
        // The text keeps the pattern's spelling even without match case, as "Timer.T3412" does.
        // Whoever looks for it in a message then has to ignore case as well.
        EXPECT_EQ(fast.expression->RequiredText(), row.required) << row.pattern;
    }
}

// A text is ruled out before a match by the bytes every hit starts with, the shortest hit and
// the texts the hits hold (one of an alternation's alternatives): no hit may be lost that
// way, alone or over lines, with anchors, classes, case folding and alternations.
TEST(CPcreExpressionTest, LookBeforeMatchingKeepsEveryHit)
{
    const struct {
        std::string pattern;
        bool matchCase;
    } patterns[] = {
        {"zq+xjkv|qz+vkjx", true}, {"zq+xjkv|qz+vkjx", false}, {"^abc", true}, {"abc$", false},
        {"[qz]x", false},          {"(?=q)qu", true},          {"\\bqu", false}, {"(cat|cow)", false},
        {"x?yz", true},            {"a|B|c|D|e", false},       {"\\d+ms", true}, {"é|q", true},
        {"é", true},               {"é", false},               {"k", false},     {"", true},
        {"abc|d", true},           {"err|FAIL", false},        {"^ab|cd$", true}, {"(a|b)c|de", true},
        {"a*|b", true},            {"xy+z|q\\d", true},        {"Qu|é", false},   {"cat|co(w|t)", false},
    };
    const std::string texts[] = {"",      "q",         "Q",   "zqqxjkv", "ZQXJKV", "x QZZVKJX", "abc", "ABC def",
                                 "the quick cat", "COW", "yz", "xyz",   "12ms",   "abe",       "é",   "\u212a",
                                 "d",     "an Error",  "fail", "xcd",     "ab cd",  "bc",        "de",  "xyyz",
                                 "q1",    "b",         "Cot",  "\u212at"};
    // A line put in front of each text. It can hit by itself: "a|B|c|D|e" without match case finds
    // the e in "here".
    const std::string before = "no hit here";
    for (const auto& p : patterns) {
        const CPcreExpression::Compiled fast = CPcreExpression::Compile(p.pattern, p.matchCase);
        // Compiled for texts of several lines, where the anchors apply to each line: "^abc" must
        // hit in "no hit here", line break, "abc".
        const CPcreExpression::Compiled lines = CPcreExpression::CompileForLines(p.pattern, p.matchCase);
        ASSERT_TRUE(fast.expression && lines.expression) << p.pattern;
        const bool beforeHit = ReferenceHit(p.pattern, p.matchCase, before);
        for (const std::string& text : texts) {
            SCOPED_TRACE(p.pattern + (p.matchCase ? "" : " (no case) ") + " over " + text);
            const bool hit = ReferenceHit(p.pattern, p.matchCase, text);
            const PcreResult alone = fast.expression->Search(text);
            // Undecided loses nothing, since the reference is then asked. Only a definite answer
            // can be wrong.
            if (alone != PcreResult::kUndecided) {
                EXPECT_EQ(alone == PcreResult::kHit, hit);
            }
            const PcreResult joined = lines.expression->Search(before + "\n" + text);
            if (joined != PcreResult::kUndecided) {
                // The joined text must hit exactly when one of its two lines hits alone, so a hit
                // may neither vanish nor arise across the line break.
                EXPECT_EQ(joined == PcreResult::kHit, hit || beforeHit);
            }
        }
    }
}
