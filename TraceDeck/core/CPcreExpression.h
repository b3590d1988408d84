#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

// A search expression of the ECMAScript grammar matched by PCRE2 (UTF-8, JIT) straight over
// UTF-8 text, with the hits std::wregex gives for the same pattern over code points in the
// classic locale: \d \s \w \b and case folding cover ASCII only, "." stops at CR, LF, U+2028
// and U+2029, "$" only at the end, a back reference to a group that took part in no match
// fails. The pattern is rewritten into PCRE2's own syntax on the way.
//
// Compile refuses, saying why, a pattern whose rewriting could change its hits (a repeat of
// a repeat, a dash the two read differently in a class, a letter outside ASCII in a class
// without match case, a back reference into a repeated group or a look-ahead). Search answers
// kUndecided for a text it cannot answer alike: not UTF-8, a case-insensitive search over a
// text with U+017F or U+212A (which PCRE2 folds to s and k), a case-insensitive back
// reference over letters outside ASCII, a match limit reached. The caller then asks
// std::wregex.
//
// Threading: unchanged after Compile; Search from any number of threads at once.
class CPcreExpression {
public:
    enum class Result { kHit, kMiss, kUndecided };
    struct Compiled {
        std::unique_ptr<const CPcreExpression> expression; // null when refused
        std::string whyNot;
    };

    // pattern: UTF-8, as the search dialog has it.
    static Compiled Compile(std::string_view pattern, bool matchCase);
    // The same expression for a text of lines joined by line feeds (none within a line): it
    // matches such a text when it matches one of its lines on its own. Refused when a part of
    // the pattern can match a line feed, so that no hit spans two lines.
    static Compiled CompileForLines(std::string_view pattern, bool matchCase);
    ~CPcreExpression();
    CPcreExpression(const CPcreExpression&) = delete;
    CPcreExpression& operator=(const CPcreExpression&) = delete;

    // Whether the expression matches any part of the text.
    Result Search(std::string_view text) const;
    // Whether the text lacks the required text (of an alternation without one: the text of
    // each alternative that every hit of it holds), so that neither it nor a part of it can
    // hold a hit (Search: kMiss).
    bool LacksRequiredText(std::string_view text) const;
    // An ASCII text that every hit holds (compared without regard to case when the expression
    // is case-insensitive); empty when none is known.
    const std::string& RequiredText() const { return m_required; }
    bool MatchCase() const { return !m_caseless; }

private:
    CPcreExpression() = default;
    static Compiled Compile(std::string_view pattern, bool matchCase, bool lines);
    // Takes what PCRE2 knows of every hit's first byte and shortest length.
    void ReadStart();
    // Whether an ASCII text can hold no hit, by what PCRE2 itself would check first: most
    // texts are told without starting a match, which costs more than a look at a short text.
    bool AsciiCannotHit(std::string_view text) const;
    // Whether the text holds an ASCII text, without regard to case when caseless.
    bool Holds(std::string_view text, const std::string& required) const;

    pcre2_real_code_8* m_code = nullptr;
    bool m_caseless = false;
    bool m_caselessBackref = false;
    std::string m_required;
    std::vector<std::string> m_requiredAny; // one per alternative; empty when not known
    bool m_startKnown = false; // every hit starts with an ASCII byte of m_start (or none is ASCII)
    std::string m_start;
    size_t m_minLength = 0; // characters
};
