/*
 * Takes apart two kinds of byte streams and hands what it finds to one callback. DecodePackedData
 * looks for five time-stamp characters followed by a header byte and packs the bytes after them
 * into 32-bit words. DecodePackedData2 waits for a filler pattern, collects bit records and builds
 * log entries from them on one stack per origin. Both keep their state in members between calls,
 * so the pieces of a stream must go to the same decoder in order. ReInit clears the callback along
 * with the stream state, so SetMessageFunc has to follow it.
 */
#include "COmnitraceDataDecoder.h"

#include "core/CLog.h"
#include "core/CReportError.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kHeaderRun = 5; // characters of a time stamp before its header byte

constexpr const char* kOriginNames[] = {"BP SW", "CP SW", "DP SW", "AP SW", "DUMP SW", "HW", "PARSER"};

constexpr const char* kWarningTexts[] = {
    "Normal filler is found",
    "Try to restore byte order",
    "Filler detected in unexpected position!",
    "Nest level exceeds 64!",
    "Nest ID is discontinuous!",
    "Nest ID mismatch!",
    "Too few data received!",
    "Too many data received! Log discarded!",
    "Log has no corresponding return!",
    "Time format is not supported!",
};

// The values are indices into kWarningTexts, so a text added or moved there must be matched here.
enum WarningCode : int {
    kFillerInRecord = 2,
    kNestTooDeep = 3,
    kNestDiscontinuous = 4,
    kNestMismatch = 5,
    kTooManyData = 7,
    kNoReturn = 8,
};

// An omnitrace PDU starts with 010 in its three top bits.
bool IsPduWord(uint32_t word)
{
    return (word >> 29) == 2;
}

bool IsV2(int format)
{
    return format == COmnitraceDataDecoder::kFormatV2;
}

// The nest id has three bits and therefore runs from 0 to 7 and wraps. V2 has it in bits 26 to 28
// of the low word, the last bits of a 9-bit record; V1 has it in bits 0 to 2.
uint16_t NestIdOf(int format, uint32_t low)
{
    return static_cast<uint16_t>(IsV2(format) ? (low >> 26) & 7 : low & 7);
}

// A range starts right after the end of the one before it. In the V2 list, byte 0x60 lies above
// 0x5F and not above 0x63, so its type is 17. The order of the entries matters, and the last one
// ends at 0xFF so that every byte finds a range.
struct TypeRange {
    unsigned char last; // ranges are listed in order; each ends at `last`
    int type;
};

constexpr TypeRange kV1Types[] = {
    {0x3F, 4}, {0x53, 5}, {0x57, 255}, {0x5C, 1}, {0x5D, 255}, {0x5E, 6}, {0x5F, 9},
    {0x73, 8}, {0x77, 255}, {0x7C, 2}, {0x7D, 255}, {0x7F, 3}, {0xBF, 7}, {0xFF, 0},
};

constexpr TypeRange kV2Types[] = {
    {0x1F, 4},   {0x3F, 16}, {0x5F, 10}, {0x63, 17}, {0x67, 18}, {0x6B, 19}, {0x6F, 20}, {0x73, 1},
    {0x76, 2},   {0x77, 3},  {0x7F, 255}, {0x9F, 7}, {0xA3, 5},  {0xA7, 6},  {0xAB, 8},  {0xAF, 9},
    {0xB3, 11},  {0xB7, 12}, {0xBB, 14}, {0xBF, 15}, {0xDF, 13}, {0xFE, 255}, {0xFF, 0},
};

// The record type of every first byte, made from the ranges: one look-up per record.
template <size_t N> constexpr std::array<uint8_t, 256> TypeTable(const TypeRange (&ranges)[N])
{
    std::array<uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        table[byte] = COmnitraceDataDecoder::kTypeInvalid;
        for (const TypeRange& range : ranges) {
            if (byte <= range.last) {
                table[byte] = static_cast<uint8_t>(range.type);
                break;
            }
        }
    }
    return table;
}

constexpr std::array<uint8_t, 256> kV1TypeOf = TypeTable(kV1Types);
constexpr std::array<uint8_t, 256> kV2TypeOf = TypeTable(kV2Types);

// The bits a V2 record of each type takes (a V1 record always takes 34).
constexpr int V2Size(int type)
{
    switch (type) {
    case 5: case 6: case 8: case 9: case 11: case 12: case 14: case 15: case 17: case 18:
        return 9;
    case 19: case 20:
        return 20;
    default:
        return 35;
    }
}

// The sizes worked out ahead for the types 0 to 255, to save the switch for each record.
constexpr std::array<uint8_t, 256> kV2SizeOf = [] {
    std::array<uint8_t, 256> table{};
    for (int type = 0; type < 256; ++type)
        table[type] = static_cast<uint8_t>(V2Size(type));
    return table;
}();

inline int TypeOf(bool v2, unsigned char byte)
{
    return v2 ? kV2TypeOf[byte] : kV1TypeOf[byte];
}

inline int SizeOf(bool v2, int type)
{
    if (!v2)
        return 34;
    // The table covers the types that fit a byte; any other goes through V2Size, which answers 35
    // for it.
    return type >= 0 && type < 256 ? kV2SizeOf[type] : V2Size(type);
}

// The filler watch: 5 once the bytes of a filler have all come.
inline int FillerStep(bool v2, unsigned char byte, int state)
{
    // A filler is one starting byte, at least three bytes 0xFF and then 0xFE. In V2 the starting
    // byte is 0xFF itself; in V1 it is any byte whose low half is F, as its first four bits may
    // still belong to the record before.
    const bool first = v2 ? byte == 0xFF : (byte & 0x0F) == 0x0F;
    switch (state) {
    case 1:
    case 2:
    case 3:
        return byte == 0xFF ? state + 1 : (first ? 1 : 0);
    case 4:
        if (byte == 0xFE)
            return 5;
        // Further 0xFF bytes keep the state at 4, so a filler may be longer than five bytes.
        return byte == 0xFF ? 4 : (first ? 1 : 0);
    default:
        return first ? 1 : 0;
    }
}

inline int CollectBits(bool v2, unsigned char byte, TagBitCollector& collector, TagLogDataType& record)
{
    // A collector with no room for another byte cannot come from this function; start it over.
    if (collector.bitCount <= 0 || collector.bitCount > 56) {
        collector = TagBitCollector{};
        collector.type = COmnitraceDataDecoder::kTypePending;
    }
    // The bits are packed from the top of the 64-bit value, so the new byte goes right below the
    // ones already there. With 6 bits left over it is shifted by 50 and fills bits 50 to 57.
    collector.value |= uint64_t(byte) << (56 - collector.bitCount);
    collector.bitCount += 8;
    // A new byte brings the count to at least eight, so the top byte, which decides the type, is
    // complete here.
    if (collector.type == COmnitraceDataDecoder::kTypePending)
        collector.type = TypeOf(v2, static_cast<unsigned char>(collector.value >> 56));
    if (collector.type == COmnitraceDataDecoder::kTypeEnd || collector.type == COmnitraceDataDecoder::kTypeInvalid)
        return collector.type;
    const int size = SizeOf(v2, collector.type);
    // A V1 record of 34 bits that starts on a byte boundary is complete with its fifth byte; the 6
    // bits left over begin the next record.
    if (collector.bitCount < size)
        return COmnitraceDataDecoder::kTypePending;
    // Leaves the top 35 bits in V2 and the top 34 in V1, so low holds the 32 bits after a prefix
    // of 3 or 2 bits. For a shorter record the lower bits of low do not belong to it, and its
    // readers mask them out.
    const uint64_t value = collector.value >> (v2 ? 29 : 30);
    record.high = static_cast<uint32_t>(value >> 32);
    record.low = static_cast<uint32_t>(value);
    const int type = collector.type;
    collector.value <<= size;
    collector.bitCount -= size;
    collector.type = COmnitraceDataDecoder::kTypePending;
    return type;
}

// From 4 on the types come in threes per origin: data, open, close. Types 4, 5 and 6 belong to
// origin 0, types 16, 17 and 18 to origin 4, so (type - 4) / 3 gives the origin. Type 17, the open
// of origin 4, is left out here because it is handled by OpenDumpEntry.
bool IsOpenType(int type)
{
    return type == 5 || type == 8 || type == 11 || type == 14;
}

bool IsDataType(int type)
{
    return type == 4 || type == 7 || type == 10 || type == 13 || type == 16;
}

bool IsCloseType(int type)
{
    return type == 6 || type == 9 || type == 12 || type == 15 || type == 18;
}

} // namespace

COmnitraceDataDecoder* COmnitraceDataDecoder::Instance(int device)
{
    static const auto decoders = [] {
        std::array<std::unique_ptr<COmnitraceDataDecoder>, kDeviceCount> all;
        for (auto& decoder : all)
            decoder = std::make_unique<COmnitraceDataDecoder>();
        return all;
    }();
    // The cast turns a negative device into a large number, so one comparison covers both ends of
    // the range. The decoders are owned by the static array; callers must not delete them.
    if (static_cast<unsigned>(device) >= static_cast<unsigned>(kDeviceCount))
        return nullptr;
    return decoders[device].get();
}

COmnitraceDataDecoder::COmnitraceDataDecoder() : m_scratch(new unsigned char[kScratchBytes]())
{
    ReInit();
}

COmnitraceDataDecoder::~COmnitraceDataDecoder()
{
    m_callback = nullptr;
    m_user = nullptr;
}

void COmnitraceDataDecoder::ReInit()
{
    m_stateWord = 0;
    m_charState = kSearch;
    m_run = 0;
    m_pending = false;
    m_lastChar = false;
    m_skipCount = 0;
    m_wordCount = 0;
    m_bitCount = 0;
    m_lastClass = -1;
    m_lastLowBits = -1;
    m_bitBuffer = 0;
    m_recordTimeStamp = 0;
    m_errorFlag = false;
    m_bitState = 0;
    m_fillerState = 0;
    for (int origin = 0; origin < kOriginCount; ++origin) {
        // Each origin has a pool of its own for data words, so a full pool for one origin does not
        // disturb the entries of another.
        m_stacks[origin].pool = m_pools[origin];
        EmptyStack(m_stacks[origin]);
    }
    m_chipType.store(CHIP_MV220);
    m_callback = nullptr;
    m_user = nullptr;
    m_p1 = m_p2 = m_p3 = m_p4 = 0;
}

void COmnitraceDataDecoder::SetMessageFunc(void* user, CommMessageFunc func)
{
    m_user = user;
    m_callback = func;
}

const char* COmnitraceDataDecoder::OriginName(int origin)
{
    constexpr int count = static_cast<int>(std::size(kOriginNames));
    return origin >= 0 && origin < count ? kOriginNames[origin] : "";
}

const char* COmnitraceDataDecoder::WarningText(int code)
{
    constexpr int count = static_cast<int>(std::size(kWarningTexts));
    return code >= 0 && code < count ? kWarningTexts[code] : "";
}

void COmnitraceDataDecoder::TakeTimeMark(std::vector<NumTime>* marks, int position)
{
    // Takes at most one mark per call and looks at the first one alone, so the marks have to be in
    // rising order of position. Taken marks are erased from the caller's vector.
    if (marks && !marks->empty() && position >= marks->front().number) {
        m_currentTime = marks->front().time;
        marks->erase(marks->begin());
    }
}

// ---- character stream ----

COmnitraceDataDecoder::ByteClass COmnitraceDataDecoder::DetectLogType(unsigned char byte)
{
    ByteClass result;
    // 0xDF also has its two top bits set, so it must be picked out before the class is taken from
    // them.
    if (byte == 0xDF) {
        result.cls = 4;
        return result;
    }
    result.cls = byte >> 6;
    if (result.cls == 3) {
        result.lowBits = byte & 0x1F;
        // The number of bytes to pass over after this one. 0xFE has the low bits 0x1E and bit 0x20
        // set, which gives 1 + 1 = 2; 0xC0 gives 3.
        result.skip = (result.lowBits == 0x1E ? 1 : 3) + ((byte & 0x20) ? 1 : 0);
    }
    return result;
}

uint32_t COmnitraceDataDecoder::GetTimeStamp(const unsigned char* b)
{
    // The five characters are below 0x40 and carry six bits each, the first one highest, 30 bits
    // in all. The characters 0, 0, 0, 1, 2 give 64 + 2 = 66.
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 18 | uint32_t(b[2]) << 12 | uint32_t(b[3]) << 6 | b[4];
}

// Answers how many bytes were used up. The caller keeps the rest and passes it again in front of
// the next data; an incomplete skipped block or time stamp is left over this way.
int COmnitraceDataDecoder::DecodePackedData(const unsigned char* data, int length, std::vector<NumTime>* marks)
{
    if (!data || length <= 0)
        return 0;
    int pos = 0;
    int charsHere = 0; // trailing characters read in this call
    while (pos < length) {
        TakeTimeMark(marks, pos);
        const unsigned char byte = data[pos];
        const ByteClass cls = DetectLogType(byte);
        m_lastClass = cls.cls;
        m_lastLowBits = cls.lowBits;
        if (m_charState == kSkip) {
            // Skipped bytes leave the run as it is.
            if (m_skipCount > length - pos)
                return pos;
            pos += m_skipCount;
            m_charState = kBetween;
            continue;
        }
        uint32_t stamp = 0;
        const bool header = CountRun(byte, cls, stamp);
        charsHere = cls.cls == 0 ? charsHere + 1 : 0;
        // A header ends whatever was in progress. Within a record at most three raw bytes stand
        // between two markers, so five time-stamp characters in a row cannot be its data, and the
        // decoder finds its place again here.
        if (header)
            m_charState = kSearch;
        ++pos;
        switch (m_charState) {
        case kSearch:
            if (header) {
                // After m_run characters, 5 - m_run more and a header byte are needed. With 2
                // counted and 3 bytes left no header can be completed in this call, so the search
                // stops early.
                StartRecord(byte, cls, stamp);
            } else if (length - pos < kHeaderRun + 1 - m_run) {
                return pos - GiveBackRun(charsHere); // too short for a header
            }
            break;
        case kBetween:
            BetweenRecords(byte, cls);
            break;
        case kCollect:
            CollectByte(byte, cls);
            break;
        default:
            m_charState = kSearch;
            break;
        }
    }
    return m_charState == kSearch ? pos - GiveBackRun(charsHere) : pos;
}

// Counts a time-stamp character, or tells whether this byte follows five of them (a header)
// and gives their time stamp.
bool COmnitraceDataDecoder::CountRun(unsigned char byte, const ByteClass& cls, uint32_t& stamp)
{
    if (cls.cls == 0) {
        // With five characters stored, a sixth pushes out the first: the stamp is made of the last
        // five before the header.
        if (m_run == kHeaderRun)
            std::copy(m_runChars + 1, m_runChars + kHeaderRun, m_runChars);
        else
            ++m_run;
        m_runChars[m_run - 1] = byte;
        return false;
    }
    const bool header = m_run == kHeaderRun;
    if (header)
        stamp = GetTimeStamp(m_runChars);
    m_run = 0;
    return header;
}

// The trailing characters of this call stay unconsumed: the caller passes them again, and
// they may be the start of a time stamp whose header has not come yet.
int COmnitraceDataDecoder::GiveBackRun(int charsHere)
{
    // Characters counted in earlier calls were used up then and cannot be given back. The run
    // holds at most five, so of eight trailing characters five are returned.
    const int back = std::min(m_run, charsHere);
    m_run -= back;
    return back;
}

void COmnitraceDataDecoder::StartRecord(unsigned char header, const ByteClass& cls, uint32_t stamp)
{
    switch (cls.cls) {
    case 1:
    case 2:
        // Must come before the new record resets the word count, or words still waiting would be
        // lost.
        FlushPendingWords();
        // The shift pushes out the two class bits; the header's other six bits become the top of
        // the first word.
        m_bitBuffer = uint32_t(header) << 26;
        m_bitCount = 6;
        m_wordCount = 0;
        m_recordTimeStamp = stamp;
        m_lastChar = cls.cls == 2;
        m_charState = kCollect;
        break;
    case 3:
        m_charState = kSkip;
        m_skipCount = cls.skip;
        break;
    case 4:
        FlushPendingWords();
        m_charState = kBetween;
        m_bitCount = 0;
        m_wordCount = 0;
        m_recordTimeStamp = stamp;
        // A time stamp on its own: told with no data.
        if (m_callback && IsPduWord(m_words[0]))
            m_callback(m_user, 0, 1, reinterpret_cast<unsigned char*>(m_words), 0, stamp, 3);
        break;
    default:
        break;
    }
}

void COmnitraceDataDecoder::BetweenRecords(unsigned char byte, const ByteClass& cls)
{
    switch (cls.cls) {
    case 0:
        m_charState = kSearch;
        break;
    case 1:
    case 2:
        m_charState = kCollect;
        // With no word begun this byte opens a new record, and the stamp of all ones says that it
        // had no time stamp. After a skipped block inside a record the counts are not both zero,
        // and the record continues.
        if (m_wordCount == 0 && m_bitCount == 0) {
            // A record without a header of its own.
            m_bitBuffer = uint32_t(byte) << 26;
            m_bitCount = 6;
            m_recordTimeStamp = 0xFFFFFFFFu;
            m_lastChar = cls.cls == 2;
        } else {
            CollectByte(byte, cls); // the record goes on after a skipped block
        }
        break;
    case 3:
        m_charState = kSkip;
        m_skipCount = cls.skip;
        break;
    case 4:
        m_lastChar = true;
        break;
    default:
        break;
    }
}

// A word is a marker's six bits followed by raw bytes; the next marker completes it with
// its top bits and starts the next word with the rest.
void COmnitraceDataDecoder::CollectByte(unsigned char byte, const ByteClass& cls)
{
    const int freeBits = 32 - m_bitCount;
    // The count is even, so below 26 it is at most 24 and a whole byte still fits. At 26, 28 or 30
    // the next byte is read as a marker.
    if (m_bitCount > 0 && m_bitCount < 26) {
        m_bitBuffer |= uint32_t(byte) << (24 - m_bitCount);
        m_bitCount += 8;
        return;
    }
    // Drops the class bits and leaves the six data bits at the top of an 8-bit value: 0x45 becomes
    // 0x14.
    const uint32_t bits = (uint32_t(byte) << 2) & 0xFF;
    switch (cls.cls) {
    case 0:
        m_charState = kSearch;
        // Whole words with nothing half collected may be a finished record. They are kept until
        // the next header confirms it, when FlushPendingWords hands them on.
        m_pending = m_wordCount > 0 && m_bitCount == 0;
        break;
    case 3:
        m_charState = kSkip;
        m_skipCount = cls.skip;
        m_pending = m_wordCount > 0 && m_bitCount == 0;
        break;
    case 4:
        m_lastChar = true;
        break;
    case 2:
        // A second class-2 marker directly after another one closes the record; a class-1 marker
        // in between clears m_lastChar and the record goes on.
        if (m_lastChar) {
            CloseStreamRecord(bits, freeBits);
            break;
        }
        [[fallthrough]];
    case 1:
        m_lastChar = cls.cls == 2;
        AddMarkerBits(bits, freeBits);
        break;
    default:
        break;
    }
}

void COmnitraceDataDecoder::AddMarkerBits(uint32_t bits, int freeBits)
{
    if (m_bitCount == 0) {
        m_bitBuffer = bits << 24;
        m_bitCount = 6;
        return;
    }
    // The marker's six bits are split 2 + 4, then 4 + 2, then 6 + 0 between the word it completes
    // and the next. Three words thus take 13 bytes: four markers and nine raw bytes.
    m_bitBuffer |= bits >> (8 - freeBits);
    m_words[m_wordCount++] = m_bitBuffer;
    if (freeBits == 6) {
        m_bitBuffer = 0;
        m_bitCount = 0;
    } else {
        m_bitBuffer = bits << (freeBits + 24);
        m_bitCount = 6 - freeBits;
    }
    // Tested after the word was stored, so m_words needs room for kMaxStreamWords + 1 words. A
    // record of that length is handed on as it is and closed.
    if (m_wordCount > kMaxStreamWords) {
        CLog::GetInstance().LogFormat(LL_WARNING, "COmnitraceDataDecoder::DecodePackedData", __LINE__,
                                      "error: swWordCnt = %d!", m_wordCount);
        HandlePdu(m_words, m_wordCount, m_recordTimeStamp);
        ClearWords();
        m_charState = kBetween;
    }
}

void COmnitraceDataDecoder::CloseStreamRecord(uint32_t bits, int freeBits)
{
    // A closing marker with no word begun only ends the record.
    if (m_bitCount > 0) {
        m_bitBuffer |= bits >> (8 - freeBits);
        m_words[m_wordCount++] = m_bitBuffer;
    }
    HandlePdu(m_words, m_wordCount, m_recordTimeStamp);
    ClearWords();
    m_charState = kBetween;
}

void COmnitraceDataDecoder::FlushPendingWords()
{
    // The word count is left standing; StartRecord, which calls this, sets it to zero right after.
    if (m_pending && m_wordCount > 0)
        HandlePdu(m_words, m_wordCount, m_recordTimeStamp);
    m_pending = false;
}

void COmnitraceDataDecoder::ClearWords()
{
    m_wordCount = 0;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_lastChar = false;
    m_pending = false;
}

bool COmnitraceDataDecoder::HandlePdu(uint32_t* words, int wordCount, uint32_t timeStamp)
{
    if (!words || wordCount <= 0 || !IsPduWord(words[0]))
        return false;
    Deliver(reinterpret_cast<unsigned char*>(words), wordCount * 4, timeStamp, 3);
    return true;
}

// ---- software-log bit stream ----

int COmnitraceDataDecoder::FillerDetect(int format, unsigned char byte, int state)
{
    return FillerStep(IsV2(format), byte, state);
}

int COmnitraceDataDecoder::LogV1FormatDeterm(unsigned char byte)
{
    return TypeOf(false, byte);
}

int COmnitraceDataDecoder::LogV2FormatDeterm(unsigned char byte)
{
    return TypeOf(true, byte);
}

int COmnitraceDataDecoder::LogFormatDeterm(unsigned char byte, int format)
{
    return IsV2(format) ? LogV2FormatDeterm(byte) : LogV1FormatDeterm(byte);
}

int COmnitraceDataDecoder::LogSizeDeterm(int format, int type)
{
    return SizeOf(IsV2(format), type);
}

int COmnitraceDataDecoder::LogBitCollect(int format, unsigned char byte, TagBitCollector& collector,
                                         TagLogDataType& record)
{
    return CollectBits(IsV2(format), byte, collector, record);
}

// One byte of a record: the filler watch, the collector, and the record it ends, if any, left
// to the caller's states 3 and 4. Inline: it runs for every byte of a V1 stream.
inline void COmnitraceDataDecoder::CollectRecordByte(int format, unsigned char byte)
{
    const bool v2 = IsV2(format);
    // Most bytes of a V2 stream start no filler: the watch stays at rest without its steps.
    if (!v2 || m_fillerState != 0 || byte == 0xFF)
        m_fillerState = FillerStep(v2, byte, m_fillerState);
    const int type = CollectBits(v2, byte, m_collector, m_record);
    // Tested before the record is acted on: the bits of the filler may have looked like a record
    // or an end. The collector starts over and the state stays at collecting, so the next byte
    // begins a new record.
    if (m_fillerState == 5) {
        m_collector = TagBitCollector{};
        WarningInfoPrint(kFillerInRecord, kOriginParser);
        m_errorFlag = false;
        return;
    }
    if (type != kTypePending)
        ActOnRecord(format, type, false);
}

// The bytes of V2 records from pos up to stop, while no record ends the collecting; answers
// where it stopped. Stretches without a 0xFF byte go whole records at a time.
int COmnitraceDataDecoder::CollectRecords(int format, const unsigned char* data, int pos, int stop)
{
    int quiet = pos; // the bytes before this one hold no 0xFF
    while (pos < stop && m_bitState == 2) {
        if (m_fillerState == 0) {
            if (quiet <= pos) {
                // The search for 0xFF is repeated once pos has reached the end of the known quiet
                // stretch, so the bytes are not scanned again for each record.
                const void* mark = std::memchr(data + pos, 0xFF, static_cast<size_t>(stop - pos));
                quiet = mark ? static_cast<int>(static_cast<const unsigned char*>(mark) - data) : stop;
            }
            if (pos < quiet) {
                pos = CollectQuietRecords(format, data, pos, quiet, stop);
                continue;
            }
        }
        // Bytes from a 0xFF on go one at a time until the watch is back at 0, as they may turn out
        // to be a filler.
        CollectRecordByte(format, data[pos++]);
    }
    return pos;
}

// V2 bytes from pos up to quiet, none of them 0xFF: the filler watch stays at rest, so a record
// is taken with the bytes it still needs at once. It ends at the byte where the byte-wise
// collector ends it: a byte ends at most one record, as fewer than 8 bits are left after one.
inline int COmnitraceDataDecoder::CollectQuietRecords(int format, const unsigned char* data, int pos, int quiet,
                                                      int stop)
{
    // The collector lives in registers meanwhile.
    uint64_t value = m_collector.value;
    int bits = m_collector.bitCount;
    int pending = m_collector.type; // the type of the record being collected
    auto take = [&] {
        value |= uint64_t(data[pos++]) << (56 - bits);
        bits += 8;
    };
    while (pos < quiet && m_bitState == 2) {
        if (bits <= 0 || bits > 56) {
            value = 0;
            bits = 0;
            pending = kTypePending;
        }
        take();
        if (pending == kTypePending)
            pending = kV2TypeOf[static_cast<unsigned char>(value >> 56)];
        if (pending == kTypeEnd || pending == kTypeInvalid) {
            // A record that ends exactly at stop is left to the caller's states. A time mark may
            // lie there, and DecodePackedData2 takes the mark before it acts on the record, just
            // as it does byte by byte.
            ActOnRecord(format, pending, pos < stop);
            break;
        }
        const int size = kV2SizeOf[pending];
        if (bits < size) {
            // Rounds up to whole bytes: a 35-bit record with 8 bits present needs (27 + 7) / 8 = 4
            // more, which makes 40 bits and leaves 5.
            const int need = (size - bits + 7) / 8;
            // The record cannot be finished from the quiet bytes. They are taken in, and the type
            // stays pending in the collector for the byte-wise steps that follow.
            if (need > quiet - pos) {
                while (pos < quiet)
                    take();
                break;
            }
            for (int i = 0; i < need; ++i)
                take();
        }
        const uint64_t record = value >> 29;
        m_record.high = static_cast<uint32_t>(record >> 32);
        m_record.low = static_cast<uint32_t>(record);
        value <<= size;
        bits -= size;
        const int type = pending;
        pending = kTypePending;
        ActOnRecord(format, type, pos < stop);
    }
    m_collector.value = value;
    m_collector.bitCount = bits;
    m_collector.type = pending;
    return pos;
}

// A record the collector just gave: End and Invalid end the collecting, time-stamp parts are
// kept, and the others are acted on now when `now`, else by the caller's states 3 and 4.
inline void COmnitraceDataDecoder::ActOnRecord(int format, int type, bool now)
{
    const uint32_t low = m_record.low;
    switch (type) {
    case kTypeEnd:
        m_bitState = 1;
        break;
    case kTypeInvalid:
        m_errorFlag = true;
        m_bitState = 1;
        break;
    case 19:
        // A 20-bit record has its last 17 bits in bits 15 to 31 of low. Types 19 and 20 bring two
        // fields each, which are kept in members and go into the header of every V2 entry pushed
        // until new ones come.
        m_p1 = static_cast<uint16_t>((low >> 15) & 0xF);
        m_p2 = static_cast<uint16_t>((low >> 19) & 0x3FF);
        break;
    case 20:
        m_p3 = static_cast<uint16_t>((low >> 25) & 0xF);
        m_p4 = static_cast<uint16_t>(((low >> 15) & 0x3FF) << 5);
        break;
    default:
        m_lastType = type;
        if (!now)
            m_bitState = type <= 3 ? 3 : 4;
        else if (type >= 4 && type <= 18)
            ActOnSwLog(format, m_stacks[(type - 4) / 3], m_record, type, (type - 4) / 3);
        break;
    }
}

// Uses up all the data it is given and answers length, unlike DecodePackedData: a record cut off
// at the end stays in the collector for the next call.
int COmnitraceDataDecoder::DecodePackedData2(int format, const unsigned char* data, int length,
                                             std::vector<NumTime>* marks)
{
    if (length < 0 || (!data && length > 0))
        return 0;
    int pos = 0;
    // A record collected from the last byte is acted on before returning.
    const bool haveMarks = marks && !marks->empty();
    while (pos < length || m_bitState == 3 || m_bitState == 4) {
        if (haveMarks)
            TakeTimeMark(marks, pos);
        switch (m_bitState) {
        case 0:
        case 1:
            // Waits for a complete filler, since records can be told apart only from a known
            // starting point. The data is read safely by index because states 0 and 1 are entered
            // with pos below length.
            m_fillerState = FillerStep(IsV2(format), data[pos++], m_fillerState);
            if (m_fillerState == 5) {
                m_collector = TagBitCollector{};
                m_errorFlag = false;
                m_bitState = 2;
            }
            break;
        case 2: {
            // The bytes of records up to the next time mark.
            const int stop = marks && !marks->empty() ? std::clamp(marks->front().number, pos + 1, length) : length;
            if (IsV2(format))
                pos = CollectRecords(format, data, pos, stop);
            else
                while (pos < stop && m_bitState == 2)
                    CollectRecordByte(format, data[pos++]);
            break;
        }
        case 3:
            m_bitState = 2; // accepted and ignored
            break;
        case 4:
            if (m_lastType >= 4 && m_lastType <= 18) {
                const int origin = (m_lastType - 4) / 3;
                ActOnSwLog(format, m_stacks[origin], m_record, m_lastType, origin);
            }
            m_bitState = 2;
            break;
        default:
            m_bitState = 0;
            break;
        }
    }
    FlushCompleteEntries(format);
    return length;
}

// An entry left alone on its stack with all its words is complete even before its close.
void COmnitraceDataDecoder::FlushCompleteEntries(int format)
{
    for (int origin = 0; origin < kOriginCount; ++origin) {
        TagSwLogStack& stack = m_stacks[origin];
        const TagSwLogDetail& entry = stack.entries[0];
        // A negative expected count means that the first word has not come yet, so such an entry
        // waits. After an early pop, the entry's own close finds the stack empty and is ignored.
        if (stack.top == 0 && entry.expected >= 0 && entry.count == entry.expected) {
            SwLogInfoPrint(format, entry, origin);
            SwLogStackPop(stack);
        }
    }
}

int COmnitraceDataDecoder::SwLogProc(int format, TagSwLogStack& stack, const TagLogDataType& record, int type,
                                     int origin)
{
    return ActOnSwLog(format, stack, record, type, origin);
}

// Inline, as the steps below: every record of the bit stream comes here.
inline int COmnitraceDataDecoder::ActOnSwLog(int format, TagSwLogStack& stack, const TagLogDataType& record, int type,
                                             int origin)
{
    // A stack is taken from the caller in SwLogProc, so its index is checked before it is used on
    // the entries.
    if (stack.top < -1 || stack.top >= TagSwLogStack::kDepth)
        EmptyStack(stack);
    int result = 0;
    if (type == kTypeEnd) {
        const TagSwLogDetail& entry = stack.entries[0];
        if (stack.top == 0 && entry.expected >= 0 && entry.count == entry.expected) {
            result = SwLogInfoPrint(format, entry, origin);
            PopEntry(stack);
        }
    } else if (IsOpenType(type)) {
        OpenEntry(format, stack, record, origin);
    } else if (type == 17) {
        OpenDumpEntry(format, stack, record, origin);
    } else if (IsDataType(type)) {
        AddDataWord(stack, record.low);
    } else if (IsCloseType(type)) {
        CloseEntry(format, stack, record, origin);
    }
    return result;
}

inline void COmnitraceDataDecoder::OpenEntry(int format, TagSwLogStack& stack, const TagLogDataType& record, int origin)
{
    if (stack.top >= TagSwLogStack::kDepth - 1) {
        WarningInfoPrint(kNestTooDeep, origin);
        EmptyStack(stack);
    }
    if (stack.top >= 0) {
        const TagSwLogDetail& top = stack.entries[stack.top];
        const int nest = NestIdOf(format, record.low);
        // An id of 0 on top of 0 is a sibling, not a child. A child must have the id after its
        // parent's, with 7 followed by 0; after 2, a 3 is nested, while a 5 drops the whole stack
        // with a warning and starts afresh. On an empty stack any id is accepted.
        if (nest == 0 && top.nestId == 0) {
            // A new outermost entry: the one before it is done.
            SwLogInfoPrint(format, top, origin);
            EmptyStack(stack);
        } else if (nest != ((top.nestId + 1) & 7)) {
            WarningInfoPrint(kNestDiscontinuous, origin);
            EmptyStack(stack);
        }
    }
    PushEntry(format, stack, record);
}

inline void COmnitraceDataDecoder::OpenDumpEntry(int format, TagSwLogStack& stack, const TagLogDataType& record,
                                          int origin)
{
    // Entries of this kind do not nest: one still open is printed as it stands, with a warning,
    // before the new one takes its place.
    if (stack.top >= 0) {
        WarningInfoPrint(kNoReturn, origin);
        SwLogInfoPrint(format, stack.entries[stack.top], origin);
        PopEntry(stack);
    }
    PushEntry(format, stack, record);
}

inline void COmnitraceDataDecoder::AddDataWord(TagSwLogStack& stack, uint32_t word)
{
    if (stack.top < 0)
        return;
    TagSwLogDetail& entry = stack.entries[stack.top];
    if (entry.expected < 0) {
        // The first word carries the byte length of the data that follows.
        entry.firstWord = word;
        // The low 11 bits are a length in bytes, rounded up to words: 10 bytes give (10 + 3) / 4 =
        // 3 words. The first word itself is not counted.
        entry.expected = static_cast<int16_t>(((word & 0x7FF) + 3) / 4);
    } else if (stack.used + 1 + entry.count >= kPoolWords || !entry.data) {
        EmptyStack(stack); // the origin's pool is full
    } else if (entry.count < entry.expected) {
        entry.data[entry.count++] = word;
    } else {
        // Too many words: mark the entry so that its print discards it.
        if (entry.expected > 0)
            m_errorFlag = true;
        // With a count of 1 above an expected 0, SwLogInfoPrint rejects the entry, and further
        // words bring it back to the same state.
        entry.count = 1;
        entry.expected = 0;
    }
}

inline void COmnitraceDataDecoder::CloseEntry(int format, TagSwLogStack& stack, const TagLogDataType& record, int origin)
{
    if (stack.top < 0)
        return;
    TagSwLogDetail& entry = stack.entries[stack.top];
    // An entry whose id does not match stays open, so its own close can still come.
    if (NestIdOf(format, record.low) != entry.nestId) {
        WarningInfoPrint(kNestMismatch, origin);
        return;
    }
    // Bit 31 of the return word tells WriteEntryReport that there is a value to print. A V1 close
    // carries 23 bits of it above the nest id; a V2 close carries none, so the mark is cleared.
    if (IsV2(format))
        entry.returnWord &= ~0x80000000u;
    else
        entry.returnWord = 0x80000000u | ((record.low >> 3) & 0x7FFFFF);
    SwLogInfoPrint(format, entry, origin);
    PopEntry(stack);
}

void COmnitraceDataDecoder::SwLogStackPush(int format, int /*type*/, TagSwLogStack& stack,
                                           const TagLogDataType& record)
{
    PushEntry(format, stack, record);
}

inline void COmnitraceDataDecoder::PushEntry(int format, TagSwLogStack& stack, const TagLogDataType& record)
{
    if (stack.top < -1 || stack.top >= TagSwLogStack::kDepth - 1)
        EmptyStack(stack);
    // Each entry covers its data words and one slot before them. If the outer entry has 3 words at
    // slots 1 to 3, used becomes 0 + 3 + 1 = 4 and the new words start at slot 5. The count of the
    // covered entry must not change meanwhile, as PopEntry subtracts it again; words are added to
    // the top entry alone.
    stack.used = stack.top < 0 ? 0 : stack.used + stack.entries[stack.top].count + 1;
    if (stack.used + 1 >= kPoolWords)
        EmptyStack(stack); // no room left in the pool for the new entry's words
    TagSwLogDetail& entry = stack.entries[++stack.top];
    entry = TagSwLogDetail{};
    if (IsV2(format)) {
        entry.nestId = NestIdOf(format, record.low);
        // Builds the same layout that a V1 open record has in its low word: m_p1 from bit 3, m_p2
        // from bit 7, m_p4 from bit 17 and m_p3 from bit 27. m_p4 is already shifted by 5, hence
        // the shift of 12. Bits 0 to 2, the nest id in V1, stay zero.
        entry.header = uint32_t(m_p3 & 0xF) << 27 | uint32_t(m_p4 & 0x7FE0) << 12 | uint32_t(m_p2 & 0x3FF) << 7 |
                       uint32_t(m_p1 & 0xF) << 3;
    } else {
        entry.nestId = NestIdOf(format, record.low);
        entry.header = record.low;
    }
    entry.data = stack.pool ? stack.pool + stack.used + 1 : nullptr;
}

void COmnitraceDataDecoder::SwLogStackPop(TagSwLogStack& stack)
{
    PopEntry(stack);
}

inline void COmnitraceDataDecoder::PopEntry(TagSwLogStack& stack)
{
    if (stack.top < 0)
        return;
    --stack.top;
    if (stack.top < 0)
        stack.used = 0;
    else
        stack.used = std::max(0, stack.used - (stack.entries[stack.top].count + 1));
}

inline void COmnitraceDataDecoder::EmptyStack(TagSwLogStack& stack)
{
    stack.top = -1;
    stack.used = 0;
}

int COmnitraceDataDecoder::SwLogInfoPrint(int format, const TagSwLogDetail& entry, int origin)
{
    // The words must leave room for the first word in m_pdu. An entry still without its first word
    // has a negative expected count and is dropped here as well; one with fewer words than
    // announced is passed on.
    if (entry.count > entry.expected || entry.count >= kPduWords || (entry.count > 0 && !entry.data)) {
        WarningInfoPrint(kTooManyData, origin);
        return 0;
    }
    const unsigned char logSource = static_cast<unsigned char>(IsV2(format) ? origin : (origin == 0 ? 1 : 0));
    // m_pdu is filled anew for each entry, so the data given to the callback holds only during the
    // call.
    m_pdu[0] = entry.firstWord;
    std::copy_n(entry.data, entry.count, m_pdu + 1);
    HandleAllOmnitrace(reinterpret_cast<unsigned char*>(m_pdu), (entry.count + 1) * 4, entry.header, logSource,
                       entry.firstWord);
    WriteEntryReport(entry, logSource);
    return 0;
}

void COmnitraceDataDecoder::WriteEntryReport(const TagSwLogDetail& entry, unsigned char logSource)
{
    CReportError& report = CReportError::Instance();
    if (!report.IsAvailable())
        return;
    static constexpr const char* kSources[] = {"BP SW, ", "CP SW, ", "DP SW, ", "AP SW, ", "SW DUMP, "};
    const uint32_t h = entry.header;
    fmt::memory_buffer line;
    // Takes the header apart in the layout that PushEntry builds, whichever format it came from.
    fmt::format_to(std::back_inserter(line), "{:02d}:{:04d}:{:02d}:{:05d} ", (h >> 3) & 0xF, (h >> 7) & 0x3FF,
                   (h >> 27) & 0xF, (h >> 12) & 0x7FE0);
    fmt::format_to(std::back_inserter(line), "{}", logSource < std::size(kSources) ? kSources[logSource] : "SW, ");
    fmt::format_to(std::back_inserter(line), "--RAW DATA: {:08X} ", entry.firstWord);
    for (int i = 0; i < entry.count; ++i)
        fmt::format_to(std::back_inserter(line), "{:08X} ", entry.data[i]);
    if (entry.returnWord & 0x80000000u)
        fmt::format_to(std::back_inserter(line), "{:08X} ", entry.returnWord & 0x7FFFFF);
    report.WriteLog(std::string_view(line.data(), line.size()));
}

void COmnitraceDataDecoder::WarningInfoPrint(int code, int origin)
{
    // Codes 0 and 6 are kept out of the report on purpose of this test; code 1 is written as a
    // note, the others as warnings.
    if (code <= 0 || code == 6 || code >= static_cast<int>(std::size(kWarningTexts)))
        return;
    CReportError& report = CReportError::Instance();
    if (!report.IsAvailable())
        return;
    const char* kind = code == 1 ? "NOTE" : "WARNING";
    report.WriteLog(fmt::format("{} ({}): {}", kind, OriginName(origin), WarningText(code)));
}

int COmnitraceDataDecoder::HandleAllOmnitrace(unsigned char* data, int length, uint32_t timeStamp,
                                              unsigned char logSource, uint32_t firstWord)
{
    if (m_chipType.load() == CHIP_MV240) {
        if (!data || length < 4)
            return 0;
        uint32_t word = 0;
        // Copied rather than read through a cast pointer, since the byte pointer need not be
        // aligned for a 32-bit word.
        std::memcpy(&word, data, sizeof word);
        if ((word >> 30) != 2)
            return 0;
        Deliver(data, length, timeStamp, 3);
        return 1;
    }
    // For the other chip types, entries whose first word has 0001 in its top four bits are held
    // back, and the caller's log source is passed on instead of the fixed 3.
    if ((firstWord >> 28) == 1)
        return 0;
    Deliver(data, length, timeStamp, logSource);
    return 1;
}

bool COmnitraceDataDecoder::HandleOmnitracePdu(unsigned char* data, int length, uint32_t timeStamp,
                                               unsigned char logSource)
{
    Deliver(data, length, timeStamp, logSource);
    return true;
}

inline void COmnitraceDataDecoder::Deliver(unsigned char* data, int length, uint32_t timeStamp, unsigned char logSource)
{
    // Without a callback the data is dropped silently, and decoding goes on as usual.
    if (m_callback)
        m_callback(m_user, 0, 1, data, length, timeStamp, logSource);
}
