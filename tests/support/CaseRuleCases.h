#pragma once
// One table of case-insensitive finds for both viewers: the log viewer's search upper-cases
// keyword and text, the signalling viewer's find lower-cases them (CTextCase::Upper, Lower).
// Each row says whether the keyword is found in the text under each rule; the rows where the
// two columns differ are the letters whose simple case mappings go one way only. The case
// helper's own test and each viewer's find test run the table.

namespace casetest {

struct CaseRuleCase {
    const char* what;
    const char* keyword;
    const char* text;
    bool upperFinds; // the log viewer's search
    bool lowerFinds; // the signalling viewer's find
};

inline constexpr CaseRuleCase kCaseRuleCases[] = {
    // Where the rules agree.
    {"ASCII letters", "attach", "ATTACH REQUEST", true, true},
    {"Latin-1 letters", "ärger", "ÄRGER", true, true},
    {"Cyrillic", "сигнал", "СИГНАЛ", true, true},
    {"ß is no SS to either rule", "straße", "STRASSE", false, false},
    {"other letters stay apart", "attach", "ATTACK", false, false},
    {"a non-ASCII text holds an ASCII keyword", "cell", "信号 CELL", true, true},
    // Where they differ.
    {"ß and capital ẞ: only lower-casing joins them", "ß", "GROẞ", false, true},
    {"the Kelvin sign lower-cases to k", "k", "5 \u212A", false, true},
    {"the Ohm sign lower-cases to omega", "ω", "10 \u2126", false, true},
    {"capital I with dot lower-cases to i", "i", "\u0130STANBUL", false, true},
    {"final sigma upper-cases like sigma", "σ", "λόγος", true, false},
    {"dotless i upper-cases to I", "i", "\u0131", true, false},
    {"the micro sign upper-cases to capital mu", "μ", "5 \u00B5s", true, false},
    {"long s upper-cases to S", "s", "\u017F", true, false},
};

} // namespace casetest
