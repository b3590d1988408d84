/*
 * Turns the text of a signal database into one CDatabaseTables. Parse() moves the text into the
 * tables' store and walks its lines; a line that is a section's name hands over to ReadSection(),
 * which reads up to "<end>" or the end of the text. EnumVals, Structs and Unions lines are
 * deciphered in place by several threads, the other sections are read line by line. EnumVals
 * plaintexts are packed at the front of the text, the rest is given up. Finish() comes last, as it
 * gives the tables away; Report() reads only the parser's own counters and section marks.
 */
#include "CDatabaseParser.h"

#include "CDatabaseKey.h"
#include "CDbTextFile.h"
#include "CLineCipher.h"
#include "CParallelRun.h"
#include "core/CLog.h"
#include "platform/CPageAdvice.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Skipped lines are logged one by one up to this many; the rest only as a count.
constexpr uint32_t kLoggedSkips = 10;

// EnumVals lines get a thread of their own per this many, up to kMaxReaders threads.
constexpr size_t kLinesPerReader = 8192;
constexpr size_t kMaxReaders = 8;

// A thread per block of lines, at most one per core and kMaxReaders.
size_t ReadersFor(size_t blockCount)
{
    // hardware_concurrency() may return 0 when the count is unknown. At least 1 is needed here,
    // since std::clamp requires its upper bound not to lie below the lower one. On 16 cores 3
    // blocks get 3 threads and 100 blocks get 8.
    const size_t cores = std::max<size_t>(std::thread::hardware_concurrency(), 1);
    return std::clamp<size_t>(blockCount, 1, std::min(cores, kMaxReaders));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, whatever the locale; bytes outside ASCII must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The text up to the next comma, after which rest continues. Without a comma the column is
// empty and rest keeps all of its text for the next column.
std::string_view TakeColumn(std::string_view& rest)
{
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
        return {};
    const std::string_view column = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return column;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading blanks, an optional sign and the digits that follow; the magnitude saturates.
struct LenientDigits {
    bool negative = false;
    bool anyDigit = false;
    uint64_t magnitude = 0;

    explicit LenientDigits(std::string_view text)
    {
        size_t i = 0;
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        // The sign is stepped over whether it is plus or minus; only a minus sets negative.
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            anyDigit = true;
            const unsigned digit = static_cast<unsigned>(text[i] - '0');
            // The test comes before the multiplication, so magnitude cannot wrap. Once it is
            // UINT64_MAX it stays there for all further digits, and the callers' range checks see
            // a number that is too large.
            magnitude = magnitude > (UINT64_MAX - digit) / 10 ? UINT64_MAX : magnitude * 10 + digit;
        }
    }
};

// The part of a line before a JSON definition's `":{"`, from its third character on.
std::string JsonTextName(std::string_view line, size_t marker)
{
    // For `{"Foo":{"a":1}}` the marker is found at 5, so 3 characters from index 2 give "Foo". A
    // marker at 2 or earlier leaves no name.
    return marker > 2 ? std::string(line.substr(2, marker - 2)) : std::string();
}

uint32_t JsonNumber(const cJSON* item)
{
    if (!cJSON_IsNumber(item))
        return 0;
    const double d = item->valuedouble;
    // Converting a double outside the range of int64_t is undefined, hence the bounds just inside
    // it. Going through int64_t lets negative numbers wrap: -1 becomes 4294967295. Larger values
    // use valueint, which cJSON limits to the range of int.
    if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18)
        return static_cast<uint32_t>(static_cast<int64_t>(d));
    return static_cast<uint32_t>(item->valueint);
}

constexpr std::string_view kJsonMarker = "\":{\"";

} // namespace

// A definition supplied by the code, in the same JSON form as a deciphered Structs line.
// ReadSection() adds it whenever a Structs section begins.
const char* const CDatabaseParser::kOsaCfgParam =
    R"({"OsaCfgParam":{"paramId":{"d":"UINT16","t":"unsigned short","f":12},)"
    R"("rsvd":{"d":"UINT16","t":"unsigned short","f":3},"lf":{"d":"UINT16","t":"unsigned short","f":1},)"
    R"("valOrLen":{"d":"UINT16","t":"unsigned short"}}})";

CDatabaseParser::CDatabaseParser(const CDatabaseKey& key, const CDatabaseTables& previous)
    : m_tables(std::make_unique<CDatabaseTables>()), m_key(key), m_cipher(std::make_unique<CLineCipher>(key))
{
    // A text without a DbVersion or BuildInfo section keeps the previous values. The chip type
    // also decides how EnumVals lines are read, so the one carried over applies until a DbVersion
    // line changes it.
    m_tables->m_version = previous.m_version;
    m_tables->m_chipType = previous.m_chipType;
    m_tables->m_buildInfo = previous.m_buildInfo;
}

CDatabaseParser::~CDatabaseParser() = default;

// The whole line must equal the name, in any case of letters; a trailing blank makes it no
// section. Parse() passes over lines that give None.
CDatabaseParser::ESection CDatabaseParser::SectionOf(std::string_view line)
{
    static constexpr std::array<std::pair<std::string_view, ESection>, 8> kSections{{
        {"DbVersion", ESection::DbVersion},
        {"BuildInfo", ESection::BuildInfo},
        {"EnumVals", ESection::EnumVals},
        {"Structs", ESection::Structs},
        {"Unions", ESection::Unions},
        {"Enums", ESection::Enums},
        {"SigEnums", ESection::SigEnums},
        {"SigStructs", ESection::SigStructs},
    }};
    for (const auto& [name, section] : kSections)
        if (EqualsNoCase(line, name))
            return section;
    return ESection::None;
}

const char* CDatabaseParser::SectionName(ESection section)
{
    switch (section) {
    case ESection::None:
        break;
    case ESection::DbVersion:
        return "DbVersion";
    case ESection::BuildInfo:
        return "BuildInfo";
    case ESection::EnumVals:
        return "EnumVals";
    case ESection::Structs:
        return "Structs";
    case ESection::Unions:
        return "Unions";
    case ESection::Enums:
        return "Enums";
    case ESection::SigEnums:
        return "SigEnums";
    case ESection::SigStructs:
        return "SigStructs";
    }
    return "";
}

bool CDatabaseParser::IsEndLine(std::string_view line)
{
    return EqualsNoCase(line, "<end>");
}

// Reading stops at the first character that is no digit, and text without digits gives 0. A
// negative number wraps, so "-1" gives 4294967295, but a magnitude above UINT32_MAX gives
// UINT32_MAX whatever the sign.
uint32_t CDatabaseParser::LenientU32(std::string_view text)
{
    const LenientDigits d(text);
    if (d.magnitude > UINT32_MAX)
        return UINT32_MAX;
    const auto value = static_cast<uint32_t>(d.magnitude);
    return d.negative ? 0u - value : value;
}

int32_t CDatabaseParser::LenientI32(std::string_view text)
{
    const LenientDigits d(text);
    // The negative side reaches one further than the positive: "-2147483648" is still exact,
    // "-2147483649" is held at INT32_MIN. The negation is done in 64 bits, where it cannot
    // overflow.
    if (d.negative)
        return d.magnitude > uint64_t(INT32_MAX) + 1 ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(d.magnitude));
    return d.magnitude > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(d.magnitude);
}

int64_t CDatabaseParser::LenientI64(std::string_view text)
{
    const LenientDigits d(text);
    // A magnitude of 2^63 already takes the INT64_MIN branch, which is its exact value; negating
    // it as an int64_t would overflow.
    if (d.negative)
        return d.magnitude > uint64_t(INT64_MAX) ? INT64_MIN : -static_cast<int64_t>(d.magnitude);
    return d.magnitude > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(d.magnitude);
}

// Unlike the lenient forms this refuses text without digits and magnitudes over 32 bits, leaving
// value untouched. Text after the digits is still ignored, and a minus sign wraps as in
// LenientU32().
bool CDatabaseParser::StrictU32(std::string_view text, uint32_t& value)
{
    const LenientDigits d(text);
    if (!d.anyDigit || d.magnitude > UINT32_MAX)
        return false;
    value = d.negative ? 0u - static_cast<uint32_t>(d.magnitude) : static_cast<uint32_t>(d.magnitude);
    return true;
}

// For "305,2" the version is 305, as its digits end at the comma, and the chip type is 2. Without
// a comma chip keeps the value the caller gave it.
void CDatabaseParser::ReadVersionLine(std::string_view line, uint32_t& version, EChipType& chip)
{
    version = LenientU32(line);
    const size_t comma = line.find(',');
    if (comma != std::string_view::npos)
        chip = static_cast<EChipType>(LenientU32(line.substr(comma + 1)));
}

int CDatabaseParser::GetPrintLevel(std::string_view word)
{
    static constexpr std::array<std::pair<std::string_view, int>, 5> kLevels{{
        {"P_ERROR", 5}, {"P_WARNING", 4}, {"P_SIG", 3}, {"P_VALUE", 2}, {"P_INFO", 1},
    }};
    for (const auto& [name, level] : kLevels)
        if (EqualsNoCase(word, name))
            return level;
    return 0;
}

void CDatabaseParser::Parse(CTextBuffer source)
{
    // The text goes into the tables' store before any line is read, so what is kept of it lives as
    // long as the tables do and not just as long as the parser.
    m_text = &m_tables->m_store->text;
    *m_text = std::move(source);
    std::string_view text = m_text->View();
    std::string_view line;
    while (CDbTextFile::NextLine(text, line)) {
        ++m_lineNo;
        const ESection section = SectionOf(line);
        // text is passed by reference: the section moves it past its own lines, and the loop goes
        // on behind "<end>". A section name inside an open section is therefore content, not a new
        // section.
        if (section != ESection::None)
            ReadSection(section, text);
    }
}

void CDatabaseParser::ReadSection(ESection section, std::string_view& text)
{
    if (section == ESection::Structs)
        m_tables->m_structs.emplace("OsaCfgParam", kOsaCfgParam);
    // The two bulk readers return false only when the text has run out, so the loop below then
    // finds no line either. After their "<end>" it does not run at all.
    bool ended = false;
    if (section == ESection::EnumVals)
        ended = ReadEnumValsSection(text);
    else if (section == ESection::Structs || section == ESection::Unions)
        ended = ReadJsonSection(section == ESection::Structs ? m_tables->m_structs : m_tables->m_unions, text);
    std::string_view line;
    while (!ended && CDbTextFile::NextLine(text, line)) {
        ++m_lineNo;
        if (IsEndLine(line))
            ended = true;
        else if (!line.empty())
            ReadContent(section, line);
    }
    // Only the end of the text can leave a section open. What was read of a cut section stays in
    // the tables; Report() names it.
    if (ended)
        m_lastComplete = section;
    else
        m_cut = section;
}

void CDatabaseParser::ReadContent(ESection section, std::string_view line)
{
    switch (section) {
    case ESection::DbVersion:
        ReadVersionLine(line, m_tables->m_version, m_tables->m_chipType);
        m_versionFound = true;
        break;
    case ESection::BuildInfo:
        // Each line replaces the one before, so the section's last non-empty line remains.
        m_tables->m_buildInfo = line;
        break;
    case ESection::Enums:
        ReadEnums(line);
        break;
    case ESection::SigEnums:
        ReadSigEnums(line);
        break;
    case ESection::SigStructs:
        ReadSigStructs(line);
        break;
    case ESection::EnumVals: // read by ReadEnumValsSection
    case ESection::Structs:  // and these two by ReadJsonSection
    case ESection::Unions:
    case ESection::None:
        break;
    }
}

// The result is a view of m_plain and holds only until the next call. The single cipher and buffer
// serve the sections read line by line; the threads use ciphers of their own.
std::string_view CDatabaseParser::Decipher(std::string_view line)
{
    m_cipher->Decipher(line, m_plain);
    return m_plain;
}

DbLoadReport CDatabaseParser::Report() const
{
    DbLoadReport report;
    report.versionFound = m_versionFound;
    report.skippedLines = m_skipped;
    report.undecipheredLines = m_undeciphered;
    report.lastCompleteSection = SectionName(m_lastComplete);
    report.cutSection = SectionName(m_cut);
    return report;
}

bool CDatabaseParser::ReadEnumValsSection(std::string_view& text)
{
    LineBlocks blocks;
    blocks.firstLineNo = m_lineNo + 1;
    const char* base = m_text->data();
    bool ended = false;
    std::string_view line;
    for (;;) {
        // Taken before NextLine() moves text on, so it is the offset at which the coming line
        // starts.
        const auto start = static_cast<size_t>(text.data() - base);
        if (!CDbTextFile::NextLine(text, line))
            break;
        ++m_lineNo;
        if (IsEndLine(line)) {
            ended = true;
            break;
        }
        if (blocks.lines % kLinesPerReader == 0)
            blocks.starts.push_back(start);
        ++blocks.lines;
        blocks.end = static_cast<size_t>(line.data() + line.size() - base);
    }
    if (blocks.lines > 0)
        ReadEnumValsLines(blocks);
    return ended;
}

std::string_view CDatabaseParser::Plaintext(char* line, size_t size, CLineCipher& cipher, ELine& kind)
{
    const std::string_view text(line, size);
    // A line with either of these two pieces of text is taken as plain; one with neither is
    // deciphered over itself. The kind is remembered so that a line that later fails to parse can
    // be counted as undeciphered.
    const bool enciphered =
        text.find("0,0,") == std::string_view::npos && text.find("\");") == std::string_view::npos;
    kind = enciphered ? ELine::Enciphered : ELine::Plain;
    return enciphered ? std::string_view(line, cipher.DecipherInPlace(line, size)) : text;
}

// Cuts the columns in their fixed order: report number, id, flag, attribute, core (only for chips
// that have one), module, name, print level. Whatever follows is the format, commas included. Id
// and attribute must be numbers, which also catches lines deciphered into nonsense. A refused line
// may leave its record partly filled; the caller drops that record.
CDatabaseParser::ELine CDatabaseParser::ParseEnumVals(std::string_view line, ELine kind, EChipType chip,
                                                      EnumValsRecord& record)
{
    std::string_view rest = line;
    record.ReportNo = LenientI32(TakeColumn(rest));
    const std::string_view idColumn = TakeColumn(rest);
    record.Flag = static_cast<uint8_t>(LenientI32(TakeColumn(rest)) & 0xFF);
    const std::string_view attrColumn = TakeColumn(rest);
    uint32_t id = 0;
    if (!StrictU32(idColumn, id) || !StrictU32(attrColumn, record.Attr))
        return kind == ELine::Enciphered ? ELine::SkippedEnciphered : ELine::Skipped;
    // For chips other than CHIP_MV210 the message id sits above the low 11 bits: a column of 10240
    // gives 10240 / 2048 = 5.
    record.MsgId = chip != CHIP_MV210 ? id >> 11 : id;
    if (ChipHasCore(chip))
        record.Core = TakeColumn(rest);
    record.Module = TakeColumn(rest);
    record.Name = TakeColumn(rest);
    record.PrintLevel = GetPrintLevel(TakeColumn(rest));
    record.Format = rest;
    return ELine::Record;
}

// Works in four steps: decipher in parallel, pack the plaintexts, parse in parallel, then close
// the gaps on this thread. Packing must stand between the two parallel steps, since it moves text
// that the first writes and the second reads. Slot base + i belongs to line i, so the readers need
// no lock for lines, kinds or records.
void CDatabaseParser::ReadEnumValsLines(const LineBlocks& blocks)
{
    std::vector<EnumValsRecord>& records = m_tables->m_store->records;
    const size_t base = records.size();
    // Record numbers must stay below kNone, which the index keeps for itself.
    if (base + blocks.lines >= CRecordIndex<CDatabaseTables::IdKey>::kNone)
        throw std::length_error("more EnumVals lines than the tables can number");
    std::vector<std::string_view> lines;
    CPageAdvice::Assign(lines, blocks.lines, std::string_view());
    std::vector<ELine> kinds(blocks.lines, ELine::Empty);
    const EChipType chip = m_tables->m_chipType;
    char* text = m_text->data();
    const size_t blockCount = blocks.starts.size();
    const size_t readers = ReadersFor(blockCount);
    // Each reader takes the next block of lines; a line is written only by its reader.
    std::atomic<size_t> nextBlock{0};
    // Every reader runs a copy of this function, but the captures are references, so all draw from
    // the same nextBlock and no block is taken twice.
    const auto decipher = [&] {
        CLineCipher cipher(m_key);
        for (size_t b; (b = nextBlock.fetch_add(1)) < blockCount;) {
            std::string_view rest(text + blocks.starts[b], blocks.end - blocks.starts[b]);
            const size_t last = std::min((b + 1) * kLinesPerReader, blocks.lines);
            std::string_view line;
            for (size_t i = b * kLinesPerReader; i < last && CDbTextFile::NextLine(rest, line); ++i)
                if (!line.empty())
                    lines[i] = Plaintext(text + (line.data() - text), line.size(), cipher, kinds[i]);
        }
    };
    CParallelRun::Run(std::vector<std::function<void()>>(readers, decipher), "db-read-");
    // The records are made only now, once the text has given back what it no longer needs.
    KeepPlaintexts(lines, kinds, blocks.end);
    records.reserve(base + blocks.lines);
    // The advice comes between reserve() and resize(), because resize() is what first writes to
    // the memory.
    if (records.capacity() * sizeof(EnumValsRecord) >= CPageAdvice::kLarge)
        CPageAdvice::PreferHugePages(records.data(), records.capacity() * sizeof(EnumValsRecord));
    records.resize(base + blocks.lines);
    // The first pass left the counter at or past blockCount; without the reset the second would
    // find no blocks.
    nextBlock = 0;
    const auto read = [&] {
        for (size_t b; (b = nextBlock.fetch_add(1)) < blockCount;) {
            const size_t last = std::min((b + 1) * kLinesPerReader, blocks.lines);
            for (size_t i = b * kLinesPerReader; i < last; ++i)
                if (kinds[i] != ELine::Empty)
                    kinds[i] = ParseEnumVals(lines[i], kinds[i], chip, records[base + i]);
        }
    };
    CParallelRun::Run(std::vector<std::function<void()>>(readers, read), "db-read-");
    // Skipped lines leave no gap: the records stay in file order.
    size_t kept = base;
    // With three lines of which the second is skipped, the third record moves from base + 2 to
    // base + 1 and kept ends at base + 2. Running on one thread in file order, it also lets
    // CountSkipped() count without a lock and log the earliest lines.
    for (size_t i = 0; i < blocks.lines; ++i) {
        if (kinds[i] == ELine::Record) {
            if (kept != base + i)
                records[kept] = records[base + i];
            ++kept;
        } else if (kinds[i] != ELine::Empty) {
            CountSkipped(kinds[i], blocks.firstLineNo + i);
        }
    }
    records.resize(kept);
}

// Packs the plaintexts end to end without separators and points each view at its new place, as
// ParseEnumVals() reads them next. m_kept runs on across sections, so a second EnumVals section is
// added behind the first instead of over it.
void CDatabaseParser::KeepPlaintexts(std::vector<std::string_view>& lines, const std::vector<ELine>& kinds,
                                     size_t sectionEnd)
{
    // Every plaintext starts where its line did and is no longer, so the kept text never
    // catches up with a line not yet moved.
    char* text = m_text->data();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (kinds[i] == ELine::Empty)
            continue;
        // memmove, since source and target overlap when a line moves by less than its own length.
        std::memmove(text + m_kept, lines[i].data(), lines[i].size());
        lines[i] = std::string_view(text + m_kept, lines[i].size());
        m_kept += lines[i].size();
    }
    CPageAdvice::Release(text + m_kept, sectionEnd - m_kept);
}

void CDatabaseParser::CountSkipped(ELine line, uint64_t lineNo)
{
    // An undeciphered line counts in both totals, a plain one only in m_skipped.
    if (line == ELine::SkippedEnciphered)
        ++m_undeciphered;
    // Told under the name readers of the trace log know it by.
    if (++m_skipped <= kLoggedSkips)
        ZLOG_AS(LL_WARNING, "CDatabaseParser::ReadEnumVals",
                "EnumVals line %llu skipped: its message id or attribute is no 32-bit decimal number",
                static_cast<unsigned long long>(lineNo));
}

// Gathers the section's lines first, so they can be deciphered together on several threads. The
// texts are then added on this thread in file order, as the map is shared.
bool CDatabaseParser::ReadJsonSection(CDatabaseTables::TextMap& texts, std::string_view& text)
{
    std::vector<std::string_view> lines; // the section's lines that are not empty
    bool ended = false;
    std::string_view line;
    while (CDbTextFile::NextLine(text, line)) {
        ++m_lineNo;
        if (IsEndLine(line)) {
            ended = true;
            break;
        }
        if (!line.empty())
            lines.push_back(line);
    }
    DecipherInPlace(lines);
    for (std::string_view plain : lines)
        ReadJsonText(texts, plain);
    return ended;
}

void CDatabaseParser::DecipherInPlace(std::vector<std::string_view>& lines)
{
    // Lines are independent: blocks of them on several threads, each with its own cipher.
    const size_t blockCount = (lines.size() + kLinesPerReader - 1) / kLinesPerReader;
    // The block count is rounded up: 8193 lines make two blocks. No lines make none, and the one
    // reader then ends at once.
    const size_t readers = ReadersFor(blockCount);
    char* const base = m_text->data();
    std::atomic<size_t> nextBlock{0};
    const auto decipher = [&] {
        CLineCipher cipher(m_key);
        for (size_t b; (b = nextBlock.fetch_add(1)) < blockCount;) {
            for (size_t i = b * kLinesPerReader; i < std::min((b + 1) * kLinesPerReader, lines.size()); ++i) {
                // The views are read-only; going through the offset from base gives a writable
                // pointer to the same bytes. The plaintext starts where the line did, so only its
                // length can change.
                char* line = base + (lines[i].data() - base);
                lines[i] = std::string_view(line, cipher.DecipherInPlace(line, lines[i].size()));
            }
        }
    };
    CParallelRun::Run(std::vector<std::function<void()>>(readers, decipher), "db-read-");
}

void CDatabaseParser::ReadJsonText(CDatabaseTables::TextMap& texts, std::string_view line)
{
    const size_t marker = line.find(kJsonMarker);
    if (marker != std::string_view::npos)
        texts.emplace(JsonTextName(line, marker), std::string(line));
    else
        ++m_undeciphered; // Structs and Unions lines are always enciphered
}

// Calls visit for each member of the first definition in the object; further definitions are not
// looked at. The strings passed on are copies, so they outlast the cJSON tree, which is deleted
// before returning.
template <class Visit>
bool CDatabaseParser::VisitJsonEnum(std::string_view line, Visit&& visit)
{
    const char* end = nullptr;
    cJSON* root = cJSON_ParseWithLengthOpts(line.data(), line.size(), &end, 0);
    if (!root) {
        // cJSON's error position is used only if it lies within the line; otherwise the log shows
        // an empty remainder.
        const size_t at = end && end >= line.data() && end <= line.data() + line.size()
                              ? static_cast<size_t>(end - line.data())
                              : line.size();
        ZLOG_WARNING("Error parser json before:%s\n%s", std::string(line).c_str(),
                     std::string(line.substr(at)).c_str());
        return false;
    }
    const cJSON* definition = cJSON_IsObject(root) ? root->child : nullptr;
    if (definition && definition->string) {
        for (const cJSON* member = definition->child; member; member = member->next)
            if (member->string)
                visit(std::string(definition->string), std::string(member->string), JsonNumber(member));
    }
    cJSON_Delete(root);
    return true;
}

// A line without a comma is taken as enciphered. The plaintext is either a JSON definition, kept
// whole and also split into members, or a row such as "Color,Red,3", which adds member Red with
// value 3 to Color.
void CDatabaseParser::ReadEnums(std::string_view line)
{
    if (line.find(',') == std::string_view::npos) {
        line = Decipher(line);
        if (line.find(kJsonMarker) == std::string_view::npos && line.find(',') == std::string_view::npos)
            ++m_undeciphered;
    }
    const size_t marker = line.find(kJsonMarker);
    if (marker != std::string_view::npos) {
        m_tables->m_enumTexts.emplace(JsonTextName(line, marker), std::string(line));
        VisitJsonEnum(line, [this](const std::string& name, const std::string& member, uint32_t value) {
            m_tables->m_enums[name].emplace(member, value);
        });
        return;
    }
    std::string_view rest = line;
    const std::string_view name = TakeColumn(rest);
    const std::string_view member = TakeColumn(rest);
    // Read as 64 bits and then cut to 32, so both "-1" and "4294967295" are stored as 4294967295.
    m_tables->m_enums[std::string(name)].emplace(std::string(member), static_cast<uint32_t>(LenientI64(rest)));
}

// Accepts the same two line forms as ReadEnums(), but stores value to member name, without the
// enumeration, and keeps no JSON text.
void CDatabaseParser::ReadSigEnums(std::string_view line)
{
    if (line.find(',') == std::string_view::npos) {
        line = Decipher(line);
        if (line.find(kJsonMarker) == std::string_view::npos && line.find(',') == std::string_view::npos)
            ++m_undeciphered;
    }
    if (line.find(kJsonMarker) != std::string_view::npos) {
        VisitJsonEnum(line, [this](const std::string&, const std::string& member, uint32_t value) {
            m_tables->m_sigEnums.emplace(value, member);
        });
        return;
    }
    std::string_view rest = line;
    TakeColumn(rest); // the enumeration's name is not kept
    const std::string_view member = TakeColumn(rest);
    m_tables->m_sigEnums.emplace(static_cast<uint32_t>(LenientI64(rest)), std::string(member));
}

// Read as it stands, without deciphering. Only the first comma divides: the rest of the line is
// the structure name, further commas included.
void CDatabaseParser::ReadSigStructs(std::string_view line)
{
    std::string_view rest = line;
    const std::string_view name = TakeColumn(rest);
    m_tables->m_sigStructs.emplace(std::string(name), std::string(rest));
}

// Cuts the text down to the packed EnumVals plaintexts before the indexes are built over the final
// records. m_tables is empty afterwards, so neither Parse() nor a second Finish() may follow;
// Report() still can.
std::unique_ptr<CDatabaseTables> CDatabaseParser::Finish()
{
    if (m_skipped > kLoggedSkips)
        ZLOG_WARNING("%u EnumVals lines skipped in all (an enciphered line read with the wrong key is one cause)",
                     m_skipped);
    // What follows the kept text was read into the tables' own containers.
    if (m_text) {
        // m_text is null when Parse() was not called. The size is taken before Resize() changes
        // it, as it marks the end of the range to release; the byte right behind the kept text is
        // left out of that range.
        char* text = m_text->data();
        const size_t size = m_text->size();
        m_text->Resize(m_kept);
        if (size > m_kept)
            CPageAdvice::Release(text + m_kept + 1, size - m_kept - 1);
    }
    m_tables->FinishIndexes();
    return std::move(m_tables);
}
