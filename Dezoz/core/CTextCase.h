#pragma once
#include <string>
#include <string_view>

// Case folding of UTF-8 text by Unicode's simple (one code point to one) mappings, as the C
// library's UTF-8 locale carries them, in two rules that do not always agree:
//   Upper: every code point to its upper case (the log viewer's search);
//   Lower: every code point to its lower case (the signalling viewer's find).
// They differ where a letter has no simple mapping one way: "ß" has no upper case (so Upper
// keeps "ß" and "ẞ" apart, Lower makes both "ß"), the Kelvin sign lower-cases to "k" but "k"
// upper-cases to "K", final sigma upper-cases like sigma but lower-cases to itself.
//
// A byte that begins no whole UTF-8 sequence is read as the code point of its own value (as
// Latin-1) and written back in UTF-8. ASCII text keeps its length and takes a short cut.
// Without the C.UTF-8 locale (logged once) only ASCII letters change.
//
// Stateless; any thread.
class CTextCase {
public:
    static std::string Upper(std::string_view text);
    static std::string Lower(std::string_view text);
    static bool IsAscii(std::string_view text);
};
