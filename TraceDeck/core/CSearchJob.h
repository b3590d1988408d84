#pragma once
#include "CPcreExpression.h"

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

class CSearchRow;

// The settings of the log viewer's current search and the test of one (column name, column
// text) pair against them. Texts are UTF-8.
//
// A pair is a hit when its column takes part and its text, stripped of leading and trailing
// white space, holds the keyword (or, with whole word, equals it; there is no test of word
// boundaries), or the compiled expression finds a match anywhere in it. Which columns take
// part: with an expression, "AllColumns" in any case means all, else the column named by
// the selector ("CurrentColumn" in any case: the current column name), names compared
// without regard to case; without one, "AllColumns" (exact) means all, "CurrentColumn" in
// any case the current column name without regard to case, else the selector's exact name.
// Without "Match Case" both texts are upper-cased (CTextCase::Upper; the signalling
// viewer's find lower-cases, so the two may disagree on a match).
//
// Expressions use the ECMAScript grammar over code points, as std::wregex reads it. PCRE2
// matches them straight over the UTF-8 text with the same hits (CPcreExpression); a pattern
// it would read otherwise, and a text it cannot answer alike, go to std::wregex. That
// matcher recurses per character: a text longer than kInlineRegexChars is matched on a
// thread of its own with a stack that holds the longest cell; a set stop flag ends a match
// at once (no hit).
//
// Threading: SetSearchParams and CheckRegexString only while no search runs; Match may then
// be called from any number of threads at once.
class CSearchJob {
public:
    static constexpr const char* kAllColumns = "AllColumns";
    static constexpr const char* kCurrentColumn = "CurrentColumn";
    static constexpr size_t kInlineRegexChars = 512;

    // The module's one object, for the place the module is put together.
    static CSearchJob& Instance();

    void SetSearchParams(std::string keyword, std::string selector, std::string currentColumn, int matchCase,
                         int wholeWord, int useExpression, int listMode);
    // Compiles the pattern (case-insensitive when matchCase is 0); false, logged, when it
    // does not compile, and the last good expression stays.
    bool CheckRegexString(const std::string& pattern, int matchCase);
    // Why the last good expression is matched by std::wregex alone; empty when PCRE2 takes it.
    const std::string& ReferenceOnlyReason() const { return m_referenceOnlyReason; }
    // A text that every hit of the expression holds, and whether it is compared with regard
    // to case; empty when none is known.
    std::string ExpressionRequiredText() const;
    bool ExpressionMatchCase() const;

    bool TakesPart(std::string_view column) const;
    bool Match(std::string_view column, std::string_view text, const std::atomic<bool>* stop = nullptr) const;
    // Match for a column known to take part.
    bool MatchText(std::string_view text, const std::atomic<bool>* stop = nullptr) const;
    // Whether a cell of the row (of columns known to take part) is a hit, as MatchText of each
    // would say. The whole row is matched in one call where that gives the same answer: a
    // plain search without whole word whose keyword holds no line feed (without match case,
    // over an ASCII row), or an expression no part of which can match a line feed (matched
    // line by line, CPcreExpression::CompileForLines) over cells without a line feed of
    // their own; else cell by cell.
    bool MatchRow(const CSearchRow& row, const std::atomic<bool>* stop = nullptr) const;

    const std::string& Keyword() const { return m_keyword; }
    const std::string& Selector() const { return m_selector; }
    const std::string& CurrentColumn() const { return m_currentColumn; }
    bool ListMode() const { return m_listMode != 0; }
    bool MatchCase() const { return m_matchCase != 0; }
    bool WholeWord() const { return m_wholeWord != 0; }
    bool UseExpression() const { return m_useExpression != 0; }

    static std::string_view Trim(std::string_view text);

private:
    bool Contains(std::string_view text) const;
    bool Search(std::string_view text, const std::atomic<bool>* stop) const;
    // The row's answer when one call over its text gives it; kUndecided when not.
    CPcreExpression::Result MatchRowAtOnce(const CSearchRow& row) const;

    std::string m_keyword;
    std::string m_keywordUpper;
    std::string m_selector;
    std::string m_currentColumn;
    int m_listMode = 0;
    int m_wholeWord = 0;
    int m_matchCase = 0;
    int m_useExpression = 0;
    std::shared_ptr<const std::wregex> m_expression;
    std::shared_ptr<const CPcreExpression> m_fastExpression; // of the same pattern, or null
    std::shared_ptr<const CPcreExpression> m_rowExpression;  // the same over lines, or null
    bool m_keywordLineFeed = false;                          // the keyword holds a line feed
    std::string m_referenceOnlyReason;
};
