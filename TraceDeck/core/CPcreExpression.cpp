#include "CPcreExpression.h"

#include "core/CTextCase.h"
#include "platform/CTextCodec.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char32_t kNone = 0xFFFFFFFF;

bool IsDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char32_t c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsClassEscape(char32_t c)
{
    return c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W';
}

std::string Hex(char32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "\\x{%x}", static_cast<unsigned>(c));
    return text;
}

// What the rewriting gives.
struct Translation {
    std::string pcre;
    std::string whyNot; // empty when the rewriting keeps the hits
    std::string required;
    // Of a pattern that is an alternation at its top: a text each alternative's hits hold
    // (one per alternative), when every alternative has one.
    std::vector<std::string> requiredAny;
    bool backref = false;
    bool lineFeed = false; // some part can match a line feed
};

// Rewrites an ECMAScript pattern, read the way the standard library's scanner reads it, into
// PCRE2 syntax: every literal becomes \x{...}, "." a class, back references \g{n}. The pattern
// has already compiled as a std::wregex, so malformed input needs no exact error here.
class Translator {
public:
    Translator(std::u32string pattern, bool caseless) : m_p(std::move(pattern)), m_caseless(caseless) {}

    Translation Run()
    {
        while (m_at < m_p.size() && m_out.whyNot.empty())
            Term(m_p[m_at++]);
        if (m_out.whyNot.empty() && !m_groups.empty())
            Refuse("an unclosed group");
        if (m_out.backref && (m_captureRepeated || m_captureInLookahead))
            Refuse("a back reference where a group is repeated or inside a look-ahead");
        EndRun();
        if (!m_topAlternation) {
            m_out.required = m_best;
        } else {
            CloseAlternative();
            const auto none = [](const std::string& text) { return text.empty(); };
            if (std::none_of(m_alternatives.begin(), m_alternatives.end(), none))
                m_out.requiredAny = std::move(m_alternatives);
        }
        return m_out;
    }

private:
    enum class Last { kNothing, kAtom, kRepeated };
    struct Group {
        bool capture = false;
        bool lookahead = false;
        bool holdsCapture = false;
    };

    char32_t Peek(size_t ahead = 0) const { return m_at + ahead < m_p.size() ? m_p[m_at + ahead] : kNone; }
    char32_t Next() { return m_at < m_p.size() ? m_p[m_at++] : kNone; }

    // The standard library matches a look-ahead as a text of its own: "^", "\b" and "\B" at
    // its start see no character before.
    bool InLookahead() const
    {
        for (const Group& group : m_groups)
            if (group.lookahead)
                return true;
        return false;
    }

    void Refuse(const std::string& why)
    {
        if (m_out.whyNot.empty())
            m_out.whyNot = why;
    }

    void Term(char32_t c)
    {
        switch (c) {
        case '\\':
            Escape(Next());
            break;
        case '.':
            Atom("[^\\n\\r\\x{2028}\\x{2029}]", false);
            break;
        case '^':
            if (InLookahead())
                return Refuse("a start anchor inside a look-ahead");
            Assertion("^");
            break;
        case '$':
            Assertion("$");
            break;
        case '|': {
            const bool top = m_groups.empty();
            if (top)
                m_topAlternation = true;
            Assertion("|");
            if (top)
                CloseAlternative();
            break;
        }
        case '(':
            Open();
            break;
        case ')':
            Close();
            break;
        case '*':
        case '+':
        case '?':
        case '{':
            Repeat(c);
            break;
        case '[':
            Class();
            break;
        default:
            Literal(c);
            break;
        }
    }

    // A zero-width item or an alternation: nothing to repeat, no run of literals across it.
    void Assertion(const std::string& text)
    {
        m_out.pcre += text;
        m_last = Last::kNothing;
        EndRun();
    }

    void Atom(const std::string& text, bool holdsCapture)
    {
        m_out.pcre += text;
        m_last = Last::kAtom;
        m_lastHoldsCapture = holdsCapture;
        EndRun();
    }

    void Literal(char32_t c)
    {
        if (c == '\n')
            m_out.lineFeed = true;
        const bool ascii = c < 0x80;
        if (ascii && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c)))
            m_out.pcre += static_cast<char>(c);
        else if (!ascii && m_caseless)
            // The reference folds ASCII letters only.
            m_out.pcre += "(?-i:" + Hex(c) + ")";
        else
            m_out.pcre += Hex(c);
        m_last = Last::kAtom;
        m_lastHoldsCapture = false;
        // Only ASCII: a character outside it may come from a stray byte of a text that is not
        // UTF-8, which the reference reads as that code point.
        if (!m_groups.empty() || !ascii) {
            EndRun();
            return;
        }
        const size_t before = m_run.size();
        CTextCodec::AppendUtf8(c, m_run);
        m_lastLiteral = m_run.size() - before;
    }

    void EndRun()
    {
        if (m_run.size() > m_best.size())
            m_best = m_run;
        if (m_run.size() > m_alternativeBest.size())
            m_alternativeBest = m_run;
        m_run.clear();
        m_lastLiteral = 0;
    }

    // A top-level alternative ends (its run ended): its longest run is what its hits hold.
    void CloseAlternative()
    {
        m_alternatives.push_back(std::move(m_alternativeBest));
        m_alternativeBest.clear();
    }

    void Escape(char32_t c)
    {
        switch (c) {
        case 'b':
        case 'B':
            if (InLookahead())
                return Refuse("a word boundary inside a look-ahead");
            Assertion(c == 'b' ? "\\b" : "\\B");
            return;
        case '0':
            Literal(0);
            return;
        case 'f':
            Literal('\f');
            return;
        case 'n':
            Literal('\n');
            return;
        case 'r':
            Literal('\r');
            return;
        case 't':
            Literal('\t');
            return;
        case 'v':
            Literal('\v');
            return;
        case 'c':
            // The standard library reads "\cX" as X itself.
            if (Peek() == kNone)
                return Refuse("an escape at the end");
            Literal(Next());
            return;
        case 'x':
        case 'u':
            Literal(HexValue(c == 'x' ? 2 : 4));
            return;
        case kNone:
            return Refuse("an escape at the end");
        default:
            break;
        }
        if (IsClassEscape(c)) {
            if (EscapeTakesLineFeed(static_cast<char>(c)))
                m_out.lineFeed = true;
            return Atom(std::string("\\") + static_cast<char>(c), false);
        }
        if (IsDigit(c)) {
            unsigned number = c - '0';
            while (IsDigit(Peek()) && number < 100000)
                number = number * 10 + (Next() - '0');
            m_out.backref = true;
            Atom("\\g{" + std::to_string(number) + "}", false);
            return;
        }
        Literal(c); // any other escaped character stands for itself
    }

    char32_t HexValue(int digits)
    {
        char32_t value = 0;
        for (int i = 0; i < digits; ++i) {
            const char32_t d = Next();
            if (!IsHex(d)) {
                Refuse("a short hexadecimal escape");
                return 0;
            }
            value = value * 16 + (IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        return value;
    }

    void Open()
    {
        Group group;
        if (Peek() == '?') {
            const char32_t kind = Peek(1);
            if (kind != ':' && kind != '=' && kind != '!')
                return Refuse("a group form other than (?: (?= (?!");
            m_at += 2;
            group.lookahead = kind != ':';
            m_out.pcre += kind == ':' ? "(?:" : kind == '=' ? "(?=" : "(?!";
        } else {
            group.capture = true;
            for (Group& outer : m_groups)
                outer.holdsCapture = true;
            m_out.pcre += '(';
        }
        m_groups.push_back(group);
        m_last = Last::kNothing;
        EndRun();
    }

    void Close()
    {
        if (m_groups.empty())
            return Refuse("an unopened group");
        const Group group = m_groups.back();
        m_groups.pop_back();
        const bool holds = group.capture || group.holdsCapture;
        if (group.lookahead) {
            m_captureInLookahead = m_captureInLookahead || holds;
            Assertion(")");
        } else {
            Atom(")", holds);
        }
    }

    void Repeat(char32_t c)
    {
        if (m_last == Last::kRepeated)
            return Refuse("a repeat of a repeat");
        if (m_last != Last::kAtom)
            return Refuse("nothing to repeat");
        unsigned least = c == '+' ? 1 : 0;
        std::string text(1, static_cast<char>(c));
        if (c == '{') {
            std::string body;
            while (IsDigit(Peek()) || Peek() == ',')
                body += static_cast<char>(Next());
            if (Next() != '}' || body.empty() || !IsDigit(static_cast<unsigned char>(body[0])))
                return Refuse("a malformed interval");
            least = static_cast<unsigned>(std::strtoul(body.c_str(), nullptr, 10));
            text += body + "}";
        }
        if (Peek() == '?') {
            ++m_at;
            text += '?';
        }
        m_out.pcre += text;
        m_last = Last::kRepeated;
        if (m_lastHoldsCapture)
            m_captureRepeated = true;
        // A literal repeated at least once is still in every hit; the run ends after it.
        if (least == 0 && m_lastLiteral > 0)
            m_run.resize(m_run.size() - m_lastLiteral);
        EndRun();
    }

    // One member of a class: a character, or a class escape (-1 in code, its letter in escape).
    struct Member {
        char32_t code = kNone;
        char escape = 0;
        bool rawDash = false;
    };

    Member ClassMember()
    {
        Member member;
        const char32_t c = Next();
        if (c == '[' && (Peek() == ':' || Peek() == '.' || Peek() == '=')) {
            Refuse("a named class, collating element or equivalence class");
            return member;
        }
        if (c != '\\') {
            member.code = c;
            member.rawDash = c == '-';
            return member;
        }
        const char32_t e = Next();
        if (IsClassEscape(e)) {
            member.escape = static_cast<char>(e);
            return member;
        }
        switch (e) {
        case 'b':
            member.code = '\b';
            break;
        case '0':
            member.code = 0;
            break;
        case 'f':
            member.code = '\f';
            break;
        case 'n':
            member.code = '\n';
            break;
        case 'r':
            member.code = '\r';
            break;
        case 't':
            member.code = '\t';
            break;
        case 'v':
            member.code = '\v';
            break;
        case 'c':
            member.code = Next();
            break;
        case 'x':
        case 'u':
            member.code = HexValue(e == 'x' ? 2 : 4);
            break;
        default:
            if (e == 'B' || IsDigit(e) || e == kNone)
                Refuse("an escape the standard library refuses in a class");
            else
                member.code = e;
            break;
        }
        return member;
    }

    bool Folds(char32_t c) const { return m_caseless && c >= 0x80; }

    static bool EscapeTakesLineFeed(char escape) { return escape == 's' || escape == 'D' || escape == 'W'; }

    void Class()
    {
        std::string text = "[";
        const bool negated = Peek() == '^';
        if (negated) {
            ++m_at;
            text += '^';
        }
        if (Peek() == ']') {
            ++m_at;
            // ECMAScript's empty class matches nothing, its negation any character.
            m_out.lineFeed = m_out.lineFeed || negated;
            Atom(text.size() == 2 ? "[\\x{0}-\\x{10ffff}]" : "[^\\x{0}-\\x{10ffff}]", false);
            return;
        }
        bool holdsLineFeed = false; // the members name a line feed
        while (m_out.whyNot.empty()) {
            if (Peek() == kNone)
                return Refuse("an unclosed class");
            if (Peek() == ']') {
                ++m_at;
                break;
            }
            const Member member = ClassMember();
            if (!m_out.whyNot.empty())
                return;
            if (!member.escape && member.code == kNone)
                return Refuse("an escape at the end");
            const bool dashFollows = Peek() == '-' && Peek(1) != ']' && Peek(1) != kNone;
            if (member.escape) {
                if (dashFollows)
                    return Refuse("a dash after a class escape in a class");
                holdsLineFeed = holdsLineFeed || EscapeTakesLineFeed(member.escape);
                text += std::string("\\") + member.escape;
                continue;
            }
            if (!dashFollows) {
                holdsLineFeed = holdsLineFeed || member.code == '\n';
                if (Folds(member.code))
                    return Refuse("a letter outside ASCII in a class without Match Case");
                text += Hex(member.code);
                continue;
            }
            if (member.rawDash)
                return Refuse("a range that starts with a dash");
            ++m_at; // the dash
            const Member last = ClassMember();
            if (!m_out.whyNot.empty())
                return;
            if (last.escape || last.code < member.code)
                return Refuse("a range the standard library refuses");
            if (Folds(last.code))
                return Refuse("a letter outside ASCII in a class without Match Case");
            if (Peek() == '-' && Peek(1) != ']')
                return Refuse("a dash right after a range in a class");
            holdsLineFeed = holdsLineFeed || (member.code <= '\n' && last.code >= '\n');
            text += Hex(member.code) + "-" + Hex(last.code);
        }
        if (holdsLineFeed != negated)
            m_out.lineFeed = true;
        Atom(text + "]", false);
    }

    std::u32string m_p;
    size_t m_at = 0;
    const bool m_caseless;
    Translation m_out;
    std::vector<Group> m_groups;
    Last m_last = Last::kNothing;
    bool m_lastHoldsCapture = false;
    bool m_captureRepeated = false;
    bool m_captureInLookahead = false;
    bool m_topAlternation = false;
    std::string m_run;  // literals in a row at the top level, as UTF-8
    std::string m_best; // the longest run so far
    std::string m_alternativeBest;          // the same within the current top-level alternative
    std::vector<std::string> m_alternatives; // the longest runs of the alternatives ended
    size_t m_lastLiteral = 0; // bytes of the run's last literal, 0 when the last item was none
};

// Letters outside ASCII whose Unicode folding reaches an ASCII letter: long s and the
// Kelvin sign, as UTF-8.
bool HoldsAsciiFoldingLetter(std::string_view text)
{
    return text.find("\xC5\xBF") != std::string_view::npos || text.find("\xE2\x84\xAA") != std::string_view::npos;
}

// Whether the text holds the ASCII needle, ASCII letters compared without regard to case.
bool HoldsIgnoringAsciiCase(std::string_view text, std::string_view needle)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const char first = lower(needle[0]);
    const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (text[i] != first && text[i] != firstUpper)
            continue;
        size_t k = 1;
        while (k < needle.size() && lower(text[i + k]) == lower(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

// The calling thread's match data, one pair of offsets (a hit is all that is asked), kept
// for the thread's life with the memory PCRE2 grew in it: making it per match costs more than
// a short match.
pcre2_match_data* ThreadMatchData()
{
    struct Free {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };
    thread_local const std::unique_ptr<pcre2_match_data, Free> data(pcre2_match_data_create(1, nullptr));
    return data.get();
}

} // namespace

CPcreExpression::Compiled CPcreExpression::Compile(std::string_view pattern, bool matchCase)
{
    return Compile(pattern, matchCase, false);
}

CPcreExpression::Compiled CPcreExpression::CompileForLines(std::string_view pattern, bool matchCase)
{
    return Compile(pattern, matchCase, true);
}

CPcreExpression::Compiled CPcreExpression::Compile(std::string_view pattern, bool matchCase, bool lines)
{
    Compiled result;
    if (!CTextCodec::IsValidUtf8(pattern)) {
        result.whyNot = "the pattern is not UTF-8";
        return result;
    }
    std::u32string points;
    for (size_t i = 0; i < pattern.size();)
        points += CTextCodec::NextCodePointOrByte(pattern, i);
    Translation translation = Translator(std::move(points), !matchCase).Run();
    if (!translation.whyNot.empty()) {
        result.whyNot = translation.whyNot;
        return result;
    }
    if (lines && translation.lineFeed) {
        result.whyNot = "a part of it can match a line feed";
        return result;
    }
    uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY;
    if (!matchCase)
        options |= PCRE2_CASELESS;
    // Over lines "^" and "$" stand at the ends of every line (an empty last one's included),
    // and lines end at line feeds alone.
    const std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> context(
        lines ? pcre2_compile_context_create(nullptr) : nullptr, pcre2_compile_context_free);
    if (lines) {
        if (!context) {
            result.whyNot = "no memory for PCRE2";
            return result;
        }
        options |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translation.pcre.data()), translation.pcre.size(),
                                     options, &error, &offset, context.get());
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        result.whyNot = "PCRE2 refuses it: " + std::string(reinterpret_cast<const char*>(message));
        return result;
    }
    // Without JIT (not built for this processor) the interpreter matches alike, only slower.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    std::unique_ptr<CPcreExpression> expression(new CPcreExpression);
    expression->m_code = code;
    expression->m_caseless = !matchCase;
    expression->m_caselessBackref = !matchCase && translation.backref;
    expression->m_required = std::move(translation.required);
    expression->m_requiredAny = std::move(translation.requiredAny);
    expression->ReadStart();
    result.expression = std::move(expression);
    return result;
}

CPcreExpression::~CPcreExpression()
{
    pcre2_code_free(m_code);
}

void CPcreExpression::ReadStart()
{
    // More first bytes than this are in most texts: the look would cost without paying.
    constexpr size_t kMostStartBytes = 4;
    uint32_t minLength = 0;
    if (pcre2_pattern_info(m_code, PCRE2_INFO_MINLENGTH, &minLength) == 0)
        m_minLength = minLength;
    uint32_t type = 0;
    if (pcre2_pattern_info(m_code, PCRE2_INFO_FIRSTCODETYPE, &type) != 0)
        return;
    std::string start;
    if (type == 1) {
        uint32_t unit = 0;
        if (pcre2_pattern_info(m_code, PCRE2_INFO_FIRSTCODEUNIT, &unit) != 0)
            return;
        // PCRE2 does not say whether the first unit is compared without case: both are taken.
        if (unit < 0x80) {
            start += static_cast<char>(unit);
            const char c = static_cast<char>(unit);
            if (m_caseless && c >= 'a' && c <= 'z')
                start += static_cast<char>(c - 'a' + 'A');
            else if (m_caseless && c >= 'A' && c <= 'Z')
                start += static_cast<char>(c - 'A' + 'a');
        } else if (m_caseless) {
            return;
        }
    } else {
        const uint8_t* bitmap = nullptr;
        if (pcre2_pattern_info(m_code, PCRE2_INFO_FIRSTBITMAP, &bitmap) != 0 || !bitmap)
            return;
        // The bitmap already holds both cases where PCRE2 folds; bytes outside ASCII are in
        // no ASCII text.
        for (unsigned byte = 0; byte < 0x80; ++byte)
            if (bitmap[byte / 8] & (1u << (byte % 8)))
                start += static_cast<char>(byte);
    }
    if (start.size() > kMostStartBytes)
        return;
    m_start = std::move(start);
    m_startKnown = true;
}

bool CPcreExpression::AsciiCannotHit(std::string_view text) const
{
    // ASCII: a character a byte.
    if (text.size() < m_minLength)
        return true;
    if (!m_startKnown)
        return false;
    if (text.empty())
        return true; // every hit starts with a byte
    for (const char c : m_start)
        if (std::memchr(text.data(), c, text.size()))
            return false;
    return true;
}

bool CPcreExpression::Holds(std::string_view text, const std::string& required) const
{
    return m_caseless ? HoldsIgnoringAsciiCase(text, required) : text.find(required) != std::string_view::npos;
}

bool CPcreExpression::LacksRequiredText(std::string_view text) const
{
    if (!m_required.empty())
        return !Holds(text, m_required);
    // An alternation's hits hold the text of one alternative or another.
    if (m_requiredAny.empty())
        return false;
    for (const std::string& required : m_requiredAny)
        if (Holds(text, required))
            return false;
    return true;
}

CPcreExpression::Result CPcreExpression::Search(std::string_view text) const
{
    // Most texts lack the required text: no match is started for them.
    if (LacksRequiredText(text))
        return Result::kMiss;
    const bool ascii = CTextCase::IsAscii(text);
    if (m_caseless && !ascii && (m_caselessBackref || HoldsAsciiFoldingLetter(text)))
        return Result::kUndecided;
    if (ascii && AsciiCannotHit(text))
        return Result::kMiss;
    pcre2_match_data* match = ThreadMatchData();
    if (!match)
        return Result::kUndecided;
    const char* subject = text.empty() ? "" : text.data();
    // ASCII is UTF-8: PCRE2's own check of the text, a second pass over it, is left out.
    const uint32_t options = ascii ? PCRE2_NO_UTF_CHECK : 0;
    const int rc =
        pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, options, match, nullptr);
    if (rc >= 0)
        return Result::kHit; // 0: a hit whose groups did not fit
    return rc == PCRE2_ERROR_NOMATCH ? Result::kMiss : Result::kUndecided;
}
