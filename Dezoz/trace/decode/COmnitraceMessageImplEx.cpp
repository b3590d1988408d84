/*
 * Renders the text of a trace message from its definition record: the quoted format is cut out of
 * the record, parsed once, kept per record and then filled from the message payload. GetMainText
 * and AppendColumnText get the parsed form from FormatOf and pass it to RenderConversions for
 * traces or to RenderDump for dumps, which may also hand the payload to the bank's stores. Rebind
 * lets one object serve message after message while the kept formats stay. DataTextShape and
 * TextShape tell, without a payload, whether a searched text could occur in what a record renders,
 * so they must cover everything the renderers can write.
 */
#include "COmnitraceMessageImplEx.h"

#include "CBuiltInNames.h"
#include "CPrintfConversion.h"
#include "CMessageReaderEx.h"
#include "MessageAddons.h"
#include "trace/message/CZIRKMessage.h"
#include "core/CLog.h"
#include "core/CUtil.h"
#include "database/CBankWrapper.h"
#include "database/CPsSigIdPreInfoEx.h"
#include "database/EnumValsRecord.h"
#include "TextAppend.h"


#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr std::string_view kDumpKinds[] = {"MVTEL_DUMP", "HXNET_DUMP", "swLogDump", "swLogInternalDump"};
constexpr std::string_view kTraceKinds[] = {"MVTEL_TRACE", "MVTEL_STRING", "HXNET_TRACE",        "HXNET_STRING",
                                            "swLogPrintf", "swLogExcep",   "swLogInternalPrintf"};
// Definitions whose formats a formatter keeps; past that it starts again.
constexpr size_t kKeptFormats = 4096;
// The longest string argument taken when it has no terminating zero.
constexpr size_t kMaxUnterminated = 2048;
// The longest text an internal-message dump carries.
constexpr size_t kMaxInternalText = 32;

// Little-endian fields of a dump; bytes beyond what the dump holds read as 0.
uint32_t FieldLE(const uint8_t* data, int avail, int at, int size)
{
    // Built from the highest byte down: bytes 34 12 read with size 2 give 0x1234. If the dump
    // holds just the first of them, the missing one counts as 0 and the result is 0x34.
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | (at + i < avail ? data[at + i] : 0u);
    return v;
}

uint32_t WordAt(const uint8_t* p)
{
    // Needs four readable bytes, which NextWord has checked for the callers. Reading byte by byte
    // leaves the result independent of the pointer's alignment and the host's byte order.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool IsConversionChar(char c)
{
    // These may stand between '%' and the conversion letter; the first character not listed is
    // taken as the letter itself.
    return (c >= '0' && c <= '9') || c == 'h' || c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'L' ||
           c == ' ' || c == '+' || c == '-' || c == '#';
}

std::string_view TrimBlanks(std::string_view s)
{
    // Once a non-blank is found, the search for the last one must succeed too, so the length below
    // cannot wrap.
    const size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// An unsigned number as the C library reads one with base 0 ("0x" hex, leading 0 octal,
// else decimal); false when no digit is there.
bool ParseMask(std::string_view text, uint32_t& mask)
{
    // "0x1F" gives 31, "017" gives 15 and "17" gives 17. Text after the digits is ignored.
    text = TrimBlanks(text);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && CUtil::HexDigitValue(text[2]) >= 0) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
    }
    uint32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (result.ec == std::errc::invalid_argument)
        return false;
    // Too large a number becomes all ones, as the C library's unsigned conversion does for 32
    // bits.
    mask = result.ec == std::errc::result_out_of_range ? 0xFFFFFFFFu : value;
    return true;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

using GapKind = COmnitraceMessageImplEx::TextShape::GapKind;

// Whether key is a piece of some text literals[0] g literals[1] g ... literals[n-1], each g
// filled as kinds[i] says (before literal i; a run of gap characters where kinds is short);
// with beyond, a piece that has a character outside the string arguments. The states are the
// places in the literals (offset j of literal i, its end included) and the gaps before each
// literal but the first, twice: without and with a character matched outside a string
// argument. A piece may start at any.
bool PieceOf(const std::vector<std::string>& literals, const std::array<bool, 256>& gap,
             const std::vector<char>& kinds, std::string_view key, bool beyond)
{
    const size_t n = literals.size();
    std::vector<size_t> base(n); // first state of each literal; gap i follows literal i's end
    size_t states = 0;
    // Literals "ab" and "c" get bases 0 and 4: states 0-2 are the offsets in "ab", 3 its unused
    // gap, 4-5 the offsets in "c" and 6 the gap before it. That makes 7 states, which the vectors
    // below hold twice.
    for (size_t i = 0; i < n; ++i) {
        base[i] = states;
        states += literals[i].size() + 2;
    }
    const auto gapOf = [&](size_t i) { return base[i] + literals[i].size() + 1; }; // gap before literal i
    const auto kindOf = [&](size_t i) { return i < kinds.size() ? kinds[i] : static_cast<char>(GapKind::kRun); };
    std::vector<char> alive(2 * states, 0);
    std::vector<char> next(2 * states, 0);
    // A literal's end leads into the gap before the next literal and into its start.
    const auto close = [&](std::vector<char>& set) {
        // One pass in rising order is enough: the start of an empty literal is also its end, so a
        // mark set for literal i + 1 is followed further in the next round.
        for (const size_t at : {size_t{0}, states}) {
            for (size_t i = 0; i < n; ++i) {
                if (i > 0 && set[at + gapOf(i)])
                    set[at + base[i]] = 1;
                if (i + 1 < n && set[at + base[i] + literals[i].size()]) {
                    set[at + gapOf(i + 1)] = 1;
                    set[at + base[i + 1]] = 1;
                }
            }
        }
    };
    // All places of the first half are alive at the start, because the searched piece may begin in
    // the middle of a literal or a gap.
    std::fill(alive.begin(), alive.begin() + static_cast<std::ptrdiff_t>(states), 1);
    for (char c : key) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        const auto take = [&](size_t state) {
            next[state] = 1;
            any = true;
        };
        for (const size_t at : {size_t{0}, states}) {
            for (size_t i = 0; i < n; ++i) {
                const std::string& literal = literals[i];
                // A matched literal character leads into the second half from either half, as it
                // lies outside the string arguments.
                for (size_t j = 0; j < literal.size(); ++j)
                    if (alive[at + base[i] + j] && literal[j] == c)
                        take(states + base[i] + j + 1);
                if (i == 0 || !alive[at + gapOf(i)])
                    continue;
                switch (kindOf(i)) {
                case GapKind::kOneAny:
                    // The gap state itself is not kept, so at most one character fits here. The
                    // gap may also stay empty, since close leads from a literal's end straight to
                    // the next literal.
                    take(states + base[i]); // the one character taken: literal i follows
                    break;
                case GapKind::kString:
                    // A string argument takes any character and stays in its half: a match made up
                    // of string text alone never reaches the second half.
                    take(at + gapOf(i));
                    break;
                default:
                    if (gap[static_cast<unsigned char>(c)])
                        take(states + gapOf(i));
                    break;
                }
            }
        }
        // With no place left alive, no longer part of the key can match either.
        if (!any)
            return false;
        close(next);
        alive.swap(next);
    }
    // For beyond, some surviving place must lie in the second half, which means at least one
    // character matched a literal or a non-string gap.
    return !beyond || std::find(alive.begin() + static_cast<std::ptrdiff_t>(states), alive.end(), 1) != alive.end();
}

// What an enumeration can write: the characters of every member name of the type its
// reference names (as rendering takes the type), and of its hexadecimal values; false
// without a bank.
bool AppendEnumChars(const CBankWrapper* bank, std::string_view enumRef, bool hasRef, std::string& out)
{
    // Without a bank the member names are unknown, so no limit can be put on the characters.
    if (!bank)
        return false;
    // The type name ends at the comma before the mask: "STATE,0x0F" gives "STATE".
    const std::string type(hasRef ? TrimBlanks(enumRef.substr(0, enumRef.find(','))) : std::string_view{});
    CDatabaseTables::EnumMembers members;
    if (!type.empty() && bank->GetEnumByName(type, members))
        for (const auto& member : members)
            out.append(member.first);
    // Covers the forms of RenderEnumeration, such as "NAME(0x2), 0x12"; a change to its formats
    // must be repeated here.
    out.append("0123456789ABCDEFx(), ");
    return true;
}

// Walks a format text as rendering reads it: onText(text) for literal text ("%%" gives "%"),
// onConversion(conversion, letter, enumRef, hasRef) for each conversion.
template <class OnText, class OnConversion>
void WalkFormat(const std::string& format, OnText onText, OnConversion onConversion)
{
    const size_t size = format.size();
    size_t p = 0;
    while (p < size) {
        const size_t percent = format.find('%', p);
        if (percent == std::string::npos)
            break;
        onText(std::string_view(format).substr(p, percent - p));
        p = percent;
        // A lone '%' at the end is no conversion: p still points at it, so the tail after the loop
        // hands it over as literal text.
        if (percent + 1 >= size)
            break;
        if (format[percent + 1] == '%') {
            onText(std::string_view(format).substr(percent + 1, 1)); // "%", within the format
            p = percent + 2;
            continue;
        }
        size_t q = percent + 1;
        while (q < size && IsConversionChar(format[q]))
            ++q;
        const char letter = q < size ? format[q] : '\0';
        const std::string_view conversion(format.data() + percent, std::min(q + 1, size) - percent);
        // This can lie one past the end when the format stops inside a conversion; the loop
        // condition and the tail test both allow for that.
        p = q + 1;
        std::string_view enumRef;
        bool hasRef = false;
        if (letter == 'e' || letter == 'E') {
            const size_t close = format.find('>', q - 1);
            if (close != std::string::npos) {
                // In "%e<STATE,0x0F>" q stands on the 'e', so the reference starts two further on,
                // and reading goes on behind the '>'. Without a '>' the conversion has no
                // reference and what follows the letter is literal text.
                const size_t from = q + 2;
                enumRef = from < close ? std::string_view(format).substr(from, close - from) : std::string_view{};
                hasRef = true;
                p = close + 1;
            }
        }
        onConversion(conversion, letter, enumRef, hasRef);
    }
    if (p < size)
        onText(std::string_view(format).substr(p));
}

} // namespace

COmnitraceMessageImplEx::COmnitraceMessageImplEx(std::shared_ptr<CZIRKMessage> message, RecordPtr record)
    : COmnitraceMessageEx(std::move(message)), m_pRecord(std::move(record))
{
}

COmnitraceMessageImplEx::~COmnitraceMessageImplEx() = default;

void COmnitraceMessageImplEx::Rebind(std::shared_ptr<CZIRKMessage> message, RecordPtr record)
{
    // The kept formats are left alone here, as FormatOf notices by itself when the new record has
    // another owner. The addons are dropped, so SetAddons has to follow each Rebind that needs
    // them.
    m_pMsg = std::move(message);
    m_pAddons = nullptr;
    m_pRecord = std::move(record);
    m_args = nullptr;
    m_argEnd = 0;
    m_argPos = 0;
    m_consumed = 0;
}

COmnitraceMessageImplEx::RecordPtr COmnitraceMessageImplEx::Unbind()
{
    // The rendering state is set afresh by Rebind and by every rendering before it is read.
    m_pMsg.reset();
    m_pAddons = nullptr;
    // The record goes back to the caller by move and this object no longer holds it. The owner of
    // the kept formats stays held, so these remain usable after the next Rebind.
    RecordPtr record = std::move(m_pRecord);
    return record;
}

// ---- the format text ----

bool COmnitraceMessageImplEx::ExtractFormatString(std::string_view text, bool joinLiterals, std::string& out)
{
    // The text before the first quotation mark, such as the macro name, is skipped. The next
    // quotation mark closes the literal, and escapes are not interpreted.
    size_t open = text.find('"');
    if (open == std::string_view::npos)
        return false;
    size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos)
        return false;
    std::string format(text.substr(open + 1, close - open - 1));
    while (joinLiterals) {
        // Literals separated by blanks or tabs alone are joined, as C does: "a=%d, " "b=%d" gives
        // "a=%d, b=%d". Anything else after a literal, such as a comma, ends the format.
        const size_t next = text.find_first_not_of(" \t", close + 1);
        if (next == std::string_view::npos || text[next] != '"')
            break;
        const size_t end = text.find('"', next + 1);
        if (end == std::string_view::npos)
            break; // an unclosed literal ends the list
        format.append(text.substr(next + 1, end - next - 1));
        close = end;
    }
    // Set on success alone; on failure the caller's string is untouched.
    out = std::move(format);
    return true;
}

bool COmnitraceMessageImplEx::IsDumpKind(std::string_view text)
{
    // Matched as a prefix, so a longer macro name beginning with one of these counts as well.
    for (std::string_view k : kDumpKinds)
        if (text.starts_with(k))
            return true;
    return false;
}

bool COmnitraceMessageImplEx::IsTraceKind(std::string_view text)
{
    for (std::string_view k : kTraceKinds)
        if (text.starts_with(k))
            return true;
    return false;
}

const COmnitraceMessageImplEx::FormatOfRecord& COmnitraceMessageImplEx::FormatOf(const EnumValsRecord& record)
{
    // Records of one set of tables share their owner; another owner is another database.
    const bool sameOwner = !m_formatsOwner.owner_before(m_pRecord) && !m_pRecord.owner_before(m_formatsOwner);
    // Neither owner ordering before the other means both pointers share one owner. A full store is
    // emptied as a whole, which costs parsing again but needs no record of use.
    if (!sameOwner || !m_formatsOwner || m_formats.size() >= kKeptFormats) {
        m_formats.clear();
        // The recent slots point into m_formats, so they have to be emptied along with it.
        m_recentFormats.fill({});
        // Holding the owner keeps the records alive. Their addresses are the keys, and a freed
        // address could otherwise come back as a different definition.
        m_formatsOwner = m_pRecord;
    }
    // A multiplicative hash spreads the records of one array, whatever their size, over the slots.
    const uint64_t bits = reinterpret_cast<uintptr_t>(&record) * uint64_t{0x9E3779B97F4A7C15};
    // The slot is the top 8 bits of the 64-bit product, 0 to 255, so the table size and the shift
    // by 56 must change together.
    static_assert(std::tuple_size_v<decltype(m_recentFormats)> == 256);
    RecentFormat& recent = m_recentFormats[bits >> 56];
    if (recent.record == &record)
        return *recent.format;
    // Records are never changed in place: a definition's format stays what it was.
    const auto [at, added] = m_formats.try_emplace(&record);
    // The recent slot keeps a pointer to this entry, so m_formats must be a map whose values stay
    // in place when it grows.
    FormatOfRecord& known = at->second;
    recent = {&record, &known};
    if (!added)
        return known;
    // A record without a closed quoted literal has no text at all. One with a literal but an
    // unlisted macro name becomes kOther, which GetMainText also answers with false.
    if (!ExtractFormatString(record.Format, true, known.format)) {
        known.kind = FormatKind::kNone;
    } else if (IsDumpKind(record.Format)) {
        known.kind = FormatKind::kDump;
        ReadDump(record, known);
    } else if (IsTraceKind(record.Format)) {
        known.kind = FormatKind::kTrace;
        ReadPieces(known);
        ResolveEnumerations(known);
    } else {
        known.kind = FormatKind::kOther;
    }
    return known;
}

bool COmnitraceMessageImplEx::GetMainText(std::string& out)
{
    if (!m_pRecord || !m_pMsg)
        return false;
    // The reference points into the kept formats and holds until a later FormatOf call empties
    // them.
    const FormatOfRecord& format = FormatOf(*m_pRecord);
    switch (format.kind) {
    case FormatKind::kNone: return false;
    case FormatKind::kDump:
        out.clear();
        return RenderDump(format, out);
    // The text is set although the answer is false: a direct caller can show it, while GetDataStr
    // replaces it with the error text.
    case FormatKind::kOther: out = kNotUnderstandable; return false;
    case FormatKind::kTrace: break;
    }
    out.clear();
    RenderConversions(format, out);
    return true;
}

void COmnitraceMessageImplEx::ReadPieces(FormatOfRecord& format)
{
    // Pieces are stored as offsets into this string, not as views, so they do not depend on where
    // its characters lie in memory.
    const std::string& text = format.format;
    // Every piece WalkFormat hands over lies within the text.
    const auto offset = [&](std::string_view piece) {
        // An empty view may have no data pointer to subtract from, so it gets offset 0.
        return piece.empty() ? 0 : static_cast<uint32_t>(piece.data() - text.data());
    };
    WalkFormat(
        text,
        [&](std::string_view literal) {
            if (literal.empty())
                return;
            FormatPiece& piece = format.pieces.emplace_back();
            piece.at = offset(literal);
            piece.size = static_cast<uint32_t>(literal.size());
        },
        [&](std::string_view conversion, char letter, std::string_view enumRef, bool hasRef) {
            // A conversion of any other letter writes and takes nothing.
            if (letter == '\0' || std::string_view("dioupxXcfeEs").find(letter) == std::string_view::npos)
                return;
            // RenderConversions tells literals from conversions by a zero letter, so a conversion
            // without a letter must not get this far.
            FormatPiece& piece = format.pieces.emplace_back();
            piece.at = offset(enumRef);
            piece.size = static_cast<uint32_t>(enumRef.size());
            piece.letter = letter;
            piece.hasRef = hasRef;
            // Parsed here once, so that rendering a message does not read flags and width again.
            piece.spec = CPrintfConversion(conversion);
            if (letter == 'e' || letter == 'E')
                ReadEnumReference(enumRef, hasRef, piece);
        });
}

void COmnitraceMessageImplEx::ResolveEnumerations(FormatOfRecord& format) const
{
    const auto enumeration = [](const FormatPiece& piece) { return piece.letter == 'e' || piece.letter == 'E'; };
    // Spares formats without enumerations the bank lookup and the snapshot.
    if (std::none_of(format.pieces.begin(), format.pieces.end(), enumeration))
        return;
    const CBankWrapper* bank = CBankWrapper::Instance(m_pMsg ? m_pMsg->GetDevice() : -1);
    if (!bank)
        return;
    // Only the tables the definition came from stay as long as the formats kept; after a
    // reload the bank's may be newer ones.
    const std::shared_ptr<const CDatabaseTables> tables = bank->Snapshot();
    // With other tables the pieces stay unresolved and RenderEnumeration asks the bank by name for
    // each value. Resolving them anyway would leave name pointers into tables that m_formatsOwner
    // does not keep alive.
    if (!tables || tables.owner_before(m_pRecord) || m_pRecord.owner_before(tables))
        return;
    for (FormatPiece& piece : format.pieces) {
        if (!enumeration(piece))
            continue;
        // Set before the lookup, so an unknown type also counts as resolved, with an empty list,
        // and its values render as plain hexadecimal numbers.
        piece.enumResolved = true;
        const auto found = piece.enumType.empty() ? tables->Enums().end() : tables->Enums().find(piece.enumType);
        if (found == tables->Enums().end())
            continue;
        // Members come in name order: of two with the same value the first name wins.
        for (const auto& [name, value] : found->second)
            piece.enumByValue.emplace_back(value, &name);
        // RenderEnumeration does a binary search by value, so the list must be sorted. The stable
        // sort keeps equal values in name order, and the search lands on the first of them.
        std::stable_sort(piece.enumByValue.begin(), piece.enumByValue.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
}

bool COmnitraceMessageImplEx::GetRawText(std::string& out)
{
    // Needs no record: the payload is written as raw data. The answer is true even without a
    // message, with out empty.
    out.clear();
    if (m_pMsg)
        CMessageReaderEx::FormatData(m_pMsg->GetData(0), m_pMsg->GetDataLen(), out);
    return true;
}

// ---- conversions ----

void COmnitraceMessageImplEx::RenderConversions(const FormatOfRecord& format, std::string& out)
{
    // The position in the payload lives in members that each conversion moves on, so the pieces
    // must be rendered in format order and one object cannot render two messages at once.
    m_args = m_pMsg->GetData(0);
    m_argEnd = m_args ? m_pMsg->GetDataLen() : 0;
    m_argPos = 0;
    m_consumed = 0;
    // Without a payload the format text stays as it is, "%%" included.
    if (m_argEnd == 0) {
        out.append(format.format);
        return;
    }
    const std::string_view text = format.format;
    for (const FormatPiece& piece : format.pieces) {
        // Literal pieces are copied straight from the format; "%%" was already cut down to one '%'
        // when the pieces were read.
        if (piece.letter == '\0')
            out.append(text.substr(piece.at, piece.size));
        else
            RenderConversion(piece, out);
    }
}

bool COmnitraceMessageImplEx::DataTextShape(const EnumValsRecord& record, const CBankWrapper* bank, TextShape& shape)
{
    shape = {};
    std::string format;
    // Follows the choice FormatOf makes: records it classes as kNone or kOther show the fixed
    // error text in the data column, which is then the one alternative.
    const bool known = IsDumpKind(record.Format) || IsTraceKind(record.Format);
    if (!ExtractFormatString(record.Format, true, format) || !known) {
        shape.alternatives.push_back({kDataError});
        return true;
    }
    if (IsDumpKind(record.Format))
        return DumpTextShape(record, format, bank, shape);
    // What RenderConversion writes for each letter; the others write nothing.
    static constexpr std::string_view kIntegerChars = "0123456789abcdefABCDEFxX+- ";
    static constexpr std::string_view kFloatChars = "0123456789.+- infa";
    std::vector<std::string> literals(1);
    std::vector<char> kinds(1, TextShape::kRun);
    bool bounded = true;
    WalkFormat(
        format, [&](std::string_view text) { literals.back().append(text); },
        [&](std::string_view conversion, char letter, std::string_view enumRef, bool hasRef) {
            // Each set must hold all that the matching renderer can write, padding and signs
            // included. A character missing here makes a search pass over messages that do contain
            // it.
            if (std::string_view("diouxpX").find(letter) != std::string_view::npos && letter != '\0')
                shape.gap.append(kIntegerChars);
            else if (letter == 'f')
                shape.gap.append(kFloatChars);
            else if (letter == 'e' || letter == 'E')
                bounded = bounded && AppendEnumChars(bank, enumRef, hasRef, shape.gap);
            if (letter != 'c') {
                literals.emplace_back();
                kinds.push_back(letter == 's' ? TextShape::kString : TextShape::kRun);
                return;
            }
            // One byte and its padding, or nothing once the payload is used up: at most
            // width characters, each taken as any.
            const int width = std::max(1, CPrintfConversion(conversion).Width());
            for (int k = 0; k < width; ++k) {
                literals.emplace_back();
                kinds.push_back(TextShape::kOneAny);
            }
        });
    // False tells the caller that no limit is known, so the record cannot be ruled out for any
    // search text.
    if (!bounded)
        return false;
    shape.alternatives.push_back({format}); // an empty payload
    shape.alternatives.push_back(std::move(literals));
    // Runs parallel to alternatives. The first entry is empty because a single literal has no gap.
    shape.kinds = {{}, std::move(kinds)};
    return true;
}

bool COmnitraceMessageImplEx::DumpTextShape(const EnumValsRecord& record, const std::string& format,
                                            const CBankWrapper* bank, TextShape& shape)
{
    if (!bank)
        return false;
    // A dump handed to a store shows its format text alone.
    const size_t open = format.find("<<");
    const size_t close = format.find(">>");
    if (bank->IsAsn1Message(record.Module) ||
        (open != std::string::npos && close != std::string::npos && open < close && close > open + 2)) {
        shape.alternatives = {{format}};
        return true;
    }
    // Of the others only those RenderDump prints in hexadecimal.
    if (ClassifyModule(record.Module) != DumpModule::Other)
        return false;
    // An empty payload leaves no text at all; otherwise the format is followed by a run of
    // hexadecimal digits and blanks.
    shape.alternatives = {{""}, {format, ""}};
    shape.gap = "0123456789ABCDEF ";
    return true;
}

void COmnitraceMessageImplEx::ReadEnumReference(std::string_view ref, bool present, FormatPiece& piece)
{
    piece.enumType.clear();
    piece.enumMask = 0xFFFFFFFFu;
    piece.hasMask = false;
    if (!present)
        return;
    // "STATE, 0x0F" gives the type "STATE" and the mask 15. Without a comma the whole reference is
    // the type.
    const size_t comma = ref.find(',');
    piece.enumType = TrimBlanks(ref.substr(0, comma));
    if (comma != std::string_view::npos)
        piece.hasMask = ParseMask(ref.substr(comma + 1), piece.enumMask);
    // A mask that cannot be read is treated as absent, so the value renders unmasked and is
    // written once.
    if (!piece.hasMask)
        piece.enumMask = 0xFFFFFFFFu;
}

bool COmnitraceMessageImplEx::NextWord(size_t& at) const
{
    // Words start at multiples of 4 from the payload's start: position 5 moves up to 8. The first
    // comparison keeps the unsigned subtraction from wrapping when the position lies past the end.
    // The position itself is left for the caller to move.
    at = (m_argPos + 3) & ~size_t{3};
    return at <= m_argEnd && m_argEnd - at >= 4;
}

void COmnitraceMessageImplEx::RenderConversion(const FormatPiece& piece, std::string& out)
{
    const CPrintfConversion& spec = piece.spec;
    const char letter = piece.letter;
    try {
        size_t at = 0;
        switch (letter) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'p':
        case 'X':
            // With too few bytes left the conversion writes nothing and takes nothing, while the
            // literals after it still appear.
            if (!NextWord(at))
                return;
            // The position moves before the text is written, so a failure while writing does not
            // shift the arguments that follow.
            m_argPos = at + 4;
            m_consumed += 4;
            spec.AppendInteger(WordAt(m_args + at), out);
            return;
        case 'c':
            if (m_argPos >= m_argEnd)
                return;
            at = m_argPos;
            // One byte is read at the current position, but a whole 4-byte slot is taken. This may
            // carry the position past the end, which NextWord and RenderString both allow for.
            m_argPos += 4;
            m_consumed += 4;
            spec.AppendChar(static_cast<int8_t>(m_args[at]), out);
            return;
        case 'f': {
            if (!NextWord(at))
                return;
            m_argPos = at + 4;
            m_consumed += 4;
            float value = 0;
            // The argument is a 4-byte float, not the 8-byte double of a C call; copying the bytes
            // avoids reading through a misaligned pointer.
            std::memcpy(&value, m_args + at, sizeof value);
            spec.AppendFloat(static_cast<double>(value), out);
            return;
        }
        case 'e':
        case 'E':
            if (!NextWord(at))
                return;
            m_argPos = at + 4;
            m_consumed += 4;
            RenderEnumeration(piece, WordAt(m_args + at), out);
            return;
        case 's':
            RenderString(out);
            return;
        default:
            return;
        }
    } catch (const std::bad_alloc& e) {
        // The error stays within this conversion: RenderConversions goes on with the next piece.
        ZLOG_DEBUG("Convertparam memory error: %s", e.what());
    } catch (...) {
        ZLOG_DEBUG("Convertparam error:%d", errno);
    }
}

void COmnitraceMessageImplEx::RenderEnumeration(const FormatPiece& piece, uint32_t value, std::string& out)
{
    const bool hasMask = piece.hasMask;
    // The lookup uses the masked bits, while the full value is still printed after them. For value
    // 0x12, mask 0x0F and a member IDLE = 2 the text is "IDLE(0x2), 0x12", or "0x2, 0x12" if no
    // member has that value. Without a mask the second number is left out.
    const uint32_t masked = hasMask ? value & piece.enumMask : value;
    // The name pointer below refers either to this string or into the kept tables, so the string
    // must live until the text is written.
    std::string member;
    const std::string* name = nullptr;
    const CBankWrapper* bank = CBankWrapper::Instance(m_pMsg->GetDevice());
    if (bank && piece.enumResolved) {
        const auto& byValue = piece.enumByValue;
        const auto at = std::lower_bound(byValue.begin(), byValue.end(), masked,
                                         [](const auto& entry, uint32_t v) { return entry.first < v; });
        // lower_bound gives the first entry not below the value, which may belong to a larger one,
        // so equality has to be checked.
        if (at != byValue.end() && at->first == masked)
            name = at->second;
    } else if (bank && !piece.enumType.empty() && bank->GetEnumValue(piece.enumType, masked, member)) {
        name = &member;
    }
    const bool found = name != nullptr;
    if (found && hasMask)
        texts::Append(out, FMT_COMPILE("{}(0x{:X}), 0x{:X}"), *name, masked, value);
    else if (found)
        texts::Append(out, FMT_COMPILE("{}(0x{:X})"), *name, masked);
    else if (hasMask)
        texts::Append(out, FMT_COMPILE("0x{:X}, 0x{:X}"), masked, value);
    else
        texts::Append(out, FMT_COMPILE("0x{:X}"), masked);
}

// Text arguments are taken as they are: the system's 8-bit text is UTF-8, so device text
// in UTF-8 and plain 8-bit text read the same.
void COmnitraceMessageImplEx::RenderString(std::string& out)
{
    // Chips with a core align each string to a 4-byte boundary; the others read it at the current
    // position.
    const auto chip = static_cast<EChipType>(ChipType());
    if (ChipHasCore(chip)) {
        if (static_cast<size_t>(m_consumed) >= m_argEnd)
            return;
        // Clamped to the end because rounding up may pass it, and the length given to memchr would
        // then wrap.
        const size_t start = std::min((m_argPos + 3) & ~size_t{3}, m_argEnd);
        const auto* zero = static_cast<const uint8_t*>(std::memchr(m_args + start, 0, m_argEnd - start));
        if (zero) {
            const size_t length = static_cast<size_t>(zero - m_args) - start;
            out.append(reinterpret_cast<const char*>(m_args + start), length);
            // Skips the terminator: a string "ab" at offset 8 leaves the position at 11, and the
            // next word is read at 12.
            m_argPos = start + length + 1;
            m_consumed += static_cast<int>(length);
        } else {
            // Text without a terminator is cut at kMaxUnterminated, and the position stops there,
            // so what follows is left to later conversions.
            const size_t length = std::min(m_argEnd - start, kMaxUnterminated);
            out.append(reinterpret_cast<const char*>(m_args + start), length);
            m_argPos = start + length;
            m_consumed += static_cast<int>(length) + 1;
        }
        return;
    }
    if (m_argPos >= m_argEnd)
        return;
    const auto* zero = static_cast<const uint8_t*>(std::memchr(m_args + m_argPos, 0, m_argEnd - m_argPos));
    // Without a terminator the text reaches to the end of the payload.
    const size_t length = (zero ? static_cast<size_t>(zero - m_args) : m_argEnd) - m_argPos;
    out.append(reinterpret_cast<const char*>(m_args + m_argPos), length);
    m_argPos += length + (zero ? 1 : 0);
}

// ---- dumps ----

COmnitraceMessageImplEx::DumpModule COmnitraceMessageImplEx::ClassifyModule(std::string_view module)
{
    // Whole names are compared, not prefixes. DumpTextShape relies on this split too: a module
    // moved out of Other loses its search shape.
    if (module == "PS_SIG_DUMP" || module == "OMNITRACE_PS_SIG_DUMP" || module == "SIG_DUMP")
        return DumpModule::SignalDump;
    if (module == "PS_INTER_MSG" || module == "OMNITRACE_PS_INTER_MSG")
        return DumpModule::InternalMessage;
    return DumpModule::Other;
}

void COmnitraceMessageImplEx::ReadDump(const EnumValsRecord& record, FormatOfRecord& format)
{
    // The dissector table never changes, and one bank serves every device.
    const CBankWrapper* bank = CBankWrapper::Instance(0);
    format.asn1 = bank && bank->IsAsn1Message(record.Module);
    const size_t open = format.format.find("<<");
    const size_t close = format.format.find(">>");
    format.structure = open != std::string::npos && close != std::string::npos && open < close && close > open + 2;
    // For "cfg <<ABC>>" open is 4 and close is 9, so three characters are taken from offset 6.
    if (format.structure)
        format.structName = format.format.substr(open + 2, close - open - 2);
    format.module = ClassifyModule(record.Module);
}

bool COmnitraceMessageImplEx::RenderDump(const FormatOfRecord& format, std::string& out)
{
    // Appended: a search writes the text straight into its row.
    const size_t start = out.size();
    const EnumValsRecord& def = *m_pRecord;
    CBankWrapper* bank = CBankWrapper::Instance(m_pMsg->GetDevice());
    const uint8_t* payload = m_pMsg->GetData(0);
    const int payloadLen = payload ? m_pMsg->GetDataLen() : 0;
    const int argLen = GetArgLen();
    // The stores copy what they are given: never more than the payload holds.
    const int n = std::min(argLen, payloadLen);
    out.append(format.format);

    // An ASN.1 message and a named structure show the format text alone, and their bytes go to a
    // store. The answer is true whether or not the payload was kept.
    if (bank && format.asn1) {
        if (KeepsPayload(*bank, true))
            bank->SetASN1Data(m_pMsg->GetMessageNumber(), std::string(def.Module), payload, n, std::string(def.Name));
        return true;
    }
    if (format.structure) {
        if (bank && KeepsPayload(*bank, false))
            bank->SetNVMData(m_pMsg->GetMessageNumber(), format.structName, payload, n);
        return true;
    }
    if (argLen == 0 || payloadLen == 0) {
        // With nothing to dump, the format text appended above is taken back and the column is
        // empty but valid.
        out.resize(start);
        return true;
    }
    switch (format.module) {
    case DumpModule::SignalDump:
        if (def.Name == "DUMP_SIG_HEADER")
            AppendSignalHeader(payload, payloadLen, out);
        else if (def.Name.starts_with("DUMP_FULL_SIGNAL"))
            AppendSignalBody(payload, payloadLen, n, true, out);
        break;
    case DumpModule::InternalMessage:
        // The text form needs the 8 bytes of fixed fields and allows up to 32 characters after
        // them, hence the limits 8 and 40.
        if (def.Name == "DUMP_INTERNAL_MSG")
            AppendInternalMessage(payload, payloadLen, n, n >= 8 && n <= 40 && payloadLen <= 40, out);
        break;
    case DumpModule::Other:
        AppendHexBytes(payload, n, out);
        break;
    }
    return true;
}

bool COmnitraceMessageImplEx::KeepsPayload(CBankWrapper& bank, bool asn1) const
{
    if (!StoresPayloads())
        return false;
    // The bank is asked just when the addons request it; if it lets the payload of this message
    // number go, the payload is not stored.
    if (!m_pAddons || !m_pAddons->m_letPayloadsGo)
        return true;
    const uint64_t number = m_pMsg->GetMessageNumber();
    return !(asn1 ? bank.LetASN1DataGo(number) : bank.LetNVMDataGo(number));
}

void COmnitraceMessageImplEx::AppendHexBytes(const uint8_t* data, int n, std::string& out)
{
    if (n > 0)
        FormatHexBytes(data, n, out);
}

void COmnitraceMessageImplEx::AppendInternalMessage(const uint8_t* data, int avail, int n, bool textForm,
                                                    std::string& out)
{
    // Fixed layout: one byte, one byte, two bytes, four bytes, then text from offset 8. Bytes 01
    // 02 34 12 FF FF FF FF give 1, 2, 4660 and -1, as the last field is signed.
    const uint32_t srcId = FieldLE(data, avail, 0, 1);
    const uint32_t argvUint8 = FieldLE(data, avail, 1, 1);
    const uint32_t argvUint16 = FieldLE(data, avail, 2, 2);
    const auto argvUint32 = static_cast<int32_t>(FieldLE(data, avail, 4, 4));
    if (textForm) {
        const auto* text = reinterpret_cast<const char*>(data + 8);
        // n must be at least 8, which textForm guarantees; a smaller one would turn into a huge
        // size. strnlen keeps to the room given, because the text need not end in a zero.
        const size_t room = std::min(static_cast<size_t>(n - 8), kMaxInternalText);
        out.append(text, strnlen(text, room));
        out += ',';
    }
    texts::Append(out, FMT_COMPILE("srcId:{}, argvUint8:{}, argvUint16:{}, argvUint32:{}"), srcId, argvUint8,
                  argvUint16, argvUint32);
}

std::string COmnitraceMessageImplEx::SignalName(uint16_t id)
{
    // The sources are tried in order: the database, the pre-info names, then the built-in ones,
    // whose answer is final.
    std::string name;
    const CBankWrapper* bank = CBankWrapper::Instance(0);
    // The database answers "Unknown" for an id its signal enumeration lacks: not a name.
    if (bank && bank->GetSigEnumValue(id, name) && name != "Unknown")
        return name;
    if (CPsSigIdPreInfoEx::Instance().GetName(id, name))
        return name;
    return CBuiltInNames::GetSignalName(id);
}

void COmnitraceMessageImplEx::AppendSignalHeader(const uint8_t* data, int avail, std::string& out)
{
    // Task id and signal id are two bytes each. Bytes 05 00 10 02 give task 0x5 and signal 0x210;
    // bytes the payload lacks count as 0.
    const auto task = static_cast<uint16_t>(FieldLE(data, avail, 0, 2));
    const auto signal = static_cast<uint16_t>(FieldLE(data, avail, 2, 2));
    texts::Append(out, FMT_COMPILE("Task Id:{}(0x{:x}), sigId:{}(0x{:x})"), CBuiltInNames::GetTaskName(task),
                  task, SignalName(signal), signal);
}

void COmnitraceMessageImplEx::AppendSignalBody(const uint8_t* data, int avail, int n, bool storeStructure,
                                               std::string& out)
{
    // Two bytes of signal id and two of body length come before the body at offset 4. The length
    // is printed as the message states it, while the bytes shown depend on n.
    const auto signal = static_cast<uint16_t>(FieldLE(data, avail, 0, 2));
    const auto bodyLen = static_cast<uint16_t>(FieldLE(data, avail, 2, 2));
    const std::string name = SignalName(signal);
    if (storeStructure && n > 4 && StoresPayloads()) {
        CBankWrapper* bank = CBankWrapper::Instance(m_pMsg->GetDevice());
        std::string structName;
        // KeepsPayload comes last so that the bank is not asked about letting data go for a signal
        // without a structure.
        if (bank && bank->GetNvmStructName(name, structName) && KeepsPayload(*bank, false))
            bank->SetNVMData(m_pMsg->GetMessageNumber(), structName, data + 4, n - 4);
    }
    texts::Append(out, FMT_COMPILE("{}(0x{:x}),body len:{}, body data:"), name, signal, bodyLen);
    if (n > 4)
        AppendHexBytes(data + 4, n - 4, out);
}

// ---- columns ----

uint16_t COmnitraceMessageImplEx::GetDebugLevel() const
{
    // The record's level wins. Without a record the message's own level is used for MV210, and
    // other chips get 0xFFFF.
    if (m_pRecord)
        return static_cast<uint16_t>(m_pRecord->PrintLevel);
    if (ChipType() != CHIP_MV210)
        return 0xFFFF;
    return m_pMsg ? m_pMsg->GetDebugLevel() : 0;
}

bool COmnitraceMessageImplEx::GetOwnerNameStr(std::string& out)
{
    // Without a record the column is emptied and the answer is false, as in the two methods below.
    out = m_pRecord ? std::string_view(m_pRecord->Core) : std::string_view();
    return m_pRecord != nullptr;
}

bool COmnitraceMessageImplEx::GetModuleNameStr(std::string& out)
{
    out = m_pRecord ? std::string_view(m_pRecord->Module) : std::string_view();
    return m_pRecord != nullptr;
}

bool COmnitraceMessageImplEx::GetSubNameStr(std::string& out)
{
    out = m_pRecord ? std::string_view(m_pRecord->Name) : std::string_view();
    return m_pRecord != nullptr;
}

bool COmnitraceMessageImplEx::GetMsgIdStr(std::string& out)
{
    out.clear();
    // Printed as a signed number, so an id of 0xFFFFFFFF shows as -1.
    texts::AppendNumber(out, static_cast<int32_t>(m_pMsg ? m_pMsg->GetMsgId() : 0));
    return true;
}

bool COmnitraceMessageImplEx::GetTypeStr(std::string& out)
{
    out.clear();
    if (!m_pRecord || !ChipHasCore(static_cast<EChipType>(ChipType())))
        return false;
    static constexpr std::pair<std::string_view, std::string_view> kCoreTypes[] = {
        {"PHY", "PHY"},         {"PS", "PS"},           {"PLAT_AP", "P/A"}, {"PLAT_CP", "P/C"},
        {"PLAT_BP", "P/B"},     {"PLAT_DP", "P/D"},     {"PCU", "PCU"},
    };
    for (const auto& [part, text] : kCoreTypes) {
        // The part may stand anywhere in the Core text, and the first matching row decides, so the
        // order of the table matters. With no match the answer is still true and out is empty.
        if (m_pRecord->Core.find(part) != std::string::npos) {
            out = text;
            break;
        }
    }
    return true;
}

bool COmnitraceMessageImplEx::TextShape::MayHold(std::string_view piece, bool upperCase) const
{
    // False rules the piece out; true means it may occur, so the rendered text still has to be
    // checked.
    return Holds(piece, upperCase, false);
}

bool COmnitraceMessageImplEx::TextShape::MayHoldBeyondStrings(std::string_view piece, bool upperCase) const
{
    // Asks for a match with at least one character outside the string arguments, since a string
    // gap alone would accept any piece.
    return Holds(piece, upperCase, true);
}

bool COmnitraceMessageImplEx::TextShape::HasStrings() const
{
    return std::any_of(kinds.begin(), kinds.end(), [](const std::vector<char>& of) {
        return std::find(of.begin(), of.end(), kString) != of.end();
    });
}

bool COmnitraceMessageImplEx::TextShape::Holds(std::string_view piece, bool upperCase, bool beyond) const
{
    // The empty piece occurs in every text. With upperCase set, the caller passes the piece
    // already in upper case: just the literals and the gap characters are converted here.
    if (piece.empty())
        return true;
    const bool anyByte = std::any_of(kinds.begin(), kinds.end(), [](const std::vector<char>& of) {
        return std::find(of.begin(), of.end(), kOneAny) != of.end();
    });
    // Upper-casing by Unicode rules may change a byte of any value and its neighbours.
    if (upperCase && (anyByte || !IsAscii(gap)))
        return true;
    // A table by byte value, so PieceOf tests a gap character with one lookup.
    std::array<bool, 256> inGap{};
    for (char c : gap)
        inGap[static_cast<unsigned char>(upperCase ? AsciiUpper(c) : c)] = true;
    static const std::vector<char> runs;
    for (size_t a = 0; a < alternatives.size(); ++a) {
        std::vector<std::string> literals = alternatives[a];
        if (upperCase) {
            for (std::string& literal : literals) {
                // A literal outside ASCII cannot be upper-cased byte by byte, so the answer falls
                // back to "may occur".
                if (!IsAscii(literal))
                    return true;
                std::transform(literal.begin(), literal.end(), literal.begin(), AsciiUpper);
            }
        }
        // An alternative without an entry in kinds uses the empty list, which PieceOf reads as
        // runs of gap characters.
        if (PieceOf(literals, inGap, a < kinds.size() ? kinds[a] : runs, piece, beyond))
            return true;
    }
    return false;
}

bool COmnitraceMessageImplEx::AppendColumnText(int kind, std::string& out)
{
    switch (kind) {
    case 0:
    case 1:
    case 3:
    case 8:
    case 11:
        // These kinds read the debug level through the virtual getter, so the record's level is
        // used here too.
        return AppendCommonColumn(kind, out);
    case 5:
        // A trace format's text as GetDataStr writes it; the other kinds as that does.
        if (m_pRecord && m_pMsg) {
            const FormatOfRecord& format = FormatOf(*m_pRecord);
            // Rendered straight into out, which spares the copy through the base class's own
            // string; unlike GetMainText, nothing is cleared first.
            if (format.kind == FormatKind::kTrace) {
                RenderConversions(format, out);
                return true;
            }
            if (format.kind == FormatKind::kDump)
                return RenderDump(format, out);
        }
        // Reached without a record or message and for formats that are neither trace nor dump; the
        // base then goes through GetDataStr, which gives the error text.
        return COmnitraceMessageEx::AppendColumnText(kind, out);
    case 6:
    case 7:
    case 10:
        // Without a record nothing is appended and the caller's text stays as it was.
        if (!m_pRecord)
            return false;
        out.append(std::string_view(kind == 6 ? m_pRecord->Module : kind == 7 ? m_pRecord->Core : m_pRecord->Name));
        return true;
    default:
        return COmnitraceMessageEx::AppendColumnText(kind, out);
    }
}
