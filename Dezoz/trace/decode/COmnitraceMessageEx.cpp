/*
 * Answers the display columns of one trace message as text and holds the digit writers behind its
 * two time stamps. A column request goes through ColumnText to a virtual Get*Str method, which
 * reads the wrapped message through virtual field getters, so a subclass can change a column by
 * overriding either. The Get and Format functions replace what out held, while the Append ones add
 * to it. The message pointer may be null, and the getters then answer a fixed default such as 0,
 * null or -1.
 */
#include "COmnitraceMessageEx.h"

#include "CMessageReaderEx.h"
#include "MessageAddons.h"
#include "trace/message/CZIRKMessage.h"
#include "database/EChipType.h"
#include "platform/CSystemTime.h"
#include "TextAppend.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>


namespace {

// Two decimal digits of each number below 100.
constexpr std::array<char, 200> kDigitPairs = [] {
    // The pair of number n stands at 2n and 2n+1: 47 puts '4' at index 94 and '7' at 95.
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes value in decimal, zero-padded to at least width digits; the end written. Digit by
// digit from the end: the fields are short, and every listed or searched message has several.
char* PutPadded(char* at, uint32_t value, int width)
{
    // Starts at 1 so that the value 0 still gets one digit.
    int count = 1;
    for (uint32_t rest = value; rest >= 10; rest /= 10)
        ++count;
    // The value fills the room from the right, and once it is used up the loop goes on writing
    // '0'. For 7 at width 3 that gives "007"; 12345 at width 4 takes five characters, so the
    // caller's buffer must allow for wide values.
    char* const end = at + std::max(count, width);
    for (char* p = end; p != at; value /= 10)
        *--p = static_cast<char>('0' + value % 10);
    return end;
}

// Exactly 2, 3, 4 or 5 decimal digits of a value that has no more; the end written. Every
// listed or searched message renders two times of such fields.
char* Put2(char* at, uint32_t value)
{
    // The value must be below 100, since the index 2 * value would otherwise run past the 200
    // characters of the table.
    std::memcpy(at, &kDigitPairs[2 * value], 2);
    return at + 2;
}
char* Put3(char* at, uint32_t value)
{
    *at = static_cast<char>('0' + value / 100);
    return Put2(at + 1, value % 100);
}
char* Put4(char* at, uint32_t value)
{
    // 1234 splits into 12 and 34, each copied as a pair. A value above 9999 would break the range
    // Put2 needs.
    return Put2(Put2(at, value / 100), value % 100);
}
char* Put5(char* at, uint32_t value)
{
    *at = static_cast<char>('0' + value / 10000);
    return Put4(at + 1, value % 10000);
}

// Writes the fields zero-padded to their widths at at, separated as given (one character after
// each field but the last); the end written.
template <size_t N>
char* PutFields(char* at, const uint32_t (&values)[N], const int (&widths)[N], const char* separators)
{
    // Reads N - 1 characters of separators, so the string must hold at least that many.
    for (size_t i = 0; i < N; ++i) {
        at = PutPadded(at, values[i], widths[i]);
        if (i + 1 < N)
            *at++ = separators[i];
    }
    return at;
}

} // namespace

COmnitraceMessageEx::COmnitraceMessageEx(std::shared_ptr<CZIRKMessage> message) : m_pMsg(std::move(message))
{
}

COmnitraceMessageEx::~COmnitraceMessageEx() = default;

bool COmnitraceMessageEx::StoresPayloads() const
{
    // Without addons the payloads are kept; addons can switch that off.
    return !m_pAddons || m_pAddons->m_storePayloads;
}

bool COmnitraceMessageEx::GetMainText(std::string&)
{
    return false;
}

bool COmnitraceMessageEx::GetRawText(std::string&)
{
    return false;
}

const uint8_t* COmnitraceMessageEx::GetDataBuffer() const
{
    return m_pMsg ? m_pMsg->GetDataBuffer() : nullptr;
}

uint16_t COmnitraceMessageEx::GetDataBufferLen() const
{
    return m_pMsg ? m_pMsg->GetDataBufferLen() : 0;
}

const uint8_t* COmnitraceMessageEx::GetData(unsigned offset) const
{
    return m_pMsg ? m_pMsg->GetData(offset) : nullptr;
}

uint16_t COmnitraceMessageEx::GetDataLen() const
{
    return m_pMsg ? m_pMsg->GetDataLen() : 0;
}

uint16_t COmnitraceMessageEx::GetArgLen() const
{
    return m_pMsg ? m_pMsg->GetArgLen() : 0;
}

uint16_t COmnitraceMessageEx::GetDebugLevel() const
{
    return 0;
}

uint32_t COmnitraceMessageEx::GetTargetTs() const
{
    return m_pMsg ? m_pMsg->GetTargetTs() : 0;
}

uint16_t COmnitraceMessageEx::GetHeaderLen() const
{
    return m_pMsg ? m_pMsg->GetHeaderLen() : 0;
}

int COmnitraceMessageEx::ChipType() const
{
    // With no message the chip counts as MV210, which also picks the layout AppendDeviceTime uses.
    return m_pMsg ? static_cast<int>(m_pMsg->CheckFormat()) : static_cast<int>(CHIP_MV210);
}

void COmnitraceMessageEx::FormatDeviceTime(uint32_t t, int chipType, std::string& out)
{
    out.clear();
    AppendDeviceTime(t, chipType, out);
}

void COmnitraceMessageEx::AppendDeviceTime(uint32_t t, int chipType, std::string& out)
{
    // A zero stamp means no time: nothing is appended, not even the colons.
    if (t == 0)
        return;
    // The masks keep every field within its width: "dd:dddd:dd:dddd" or "dd:dddd:dd:ddddd".
    char text[16];
    // The longest form takes 2+1+4+1+2+1+5 = 15 characters and no terminator is written, so 16 are
    // enough.
    char* at = text;
    // Takes the end a Put function returned, moves there and adds the colon. The last field is
    // assigned directly and so gets no colon after it.
    const auto field = [&at](char* end) {
        at = end;
        *at++ = ':';
    };
    // Here the fields are bits 0-4, 20-29, 16-19 and 5-15. For t = 0x00312345 they are 5, 3, 1 and
    // 282, which gives "05:0003:01:0282".
    if (chipType == CHIP_MV210) {
        field(Put2(at, t & 0x1F));
        field(Put4(at, (t >> 20) & 0x3FF));
        field(Put2(at, (t >> 16) & 0xF));
        at = Put4(at, (t >> 5) & 0x7FF);
    } else {
        // Both branches read bits 17-26, scaled by 32 for MV220 and MV400 and by 2 for MV240: a 3
        // there shows as 00096 or 00006. Any other chip type shows 00000.
        uint32_t last = 0;
        if (chipType == CHIP_MV220 || chipType == CHIP_MV400)
            last = (t >> 12) & 0x7FE0;
        else if (chipType == CHIP_MV240)
            last = (t >> 16) & 0x7FE;
        field(Put2(at, (t >> 3) & 0xF));
        field(Put4(at, (t >> 7) & 0x3FF));
        field(Put2(at, (t >> 27) & 0xF));
        at = Put5(at, last);
    }
    out.append(text, static_cast<size_t>(at - text));
}

void COmnitraceMessageEx::FormatPCTime(const CSystemTime& time, std::string& out)
{
    out.clear();
    AppendPCTime(time, out);
}

void COmnitraceMessageEx::AppendPCTime(const CSystemTime& time, std::string& out)
{
    // No terminator is written; the text is the range from the buffer's start to the end PutPCTime
    // returns.
    char text[kPCTimeChars];
    out.append(text, PutPCTime(time, text));
}

char* COmnitraceMessageEx::PutPCTime(const CSystemTime& time, char* out)
{
    // The fast path below needs each field within its width, as Put2 indexes a table with it. A
    // stamp with a larger field takes the slower path, which widens the field instead of cutting
    // it.
    if (time.wYear > 9999 || time.wMonth > 99 || time.wDay > 99 || time.wHour > 99 || time.wMinute > 99 ||
        time.wSecond > 99 || time.wMilliseconds > 999) {
        return PutFields(out,
                         {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds},
                         {4, 2, 2, 2, 2, 2, 3}, "-- ::.");
    }
    // Every field within its width: "YYYY-MM-DD hh:mm:ss.mmm".
    out = Put4(out, time.wYear);
    *out++ = '-';
    out = Put2(out, time.wMonth);
    *out++ = '-';
    out = Put2(out, time.wDay);
    *out++ = ' ';
    out = Put2(out, time.wHour);
    *out++ = ':';
    out = Put2(out, time.wMinute);
    *out++ = ':';
    out = Put2(out, time.wSecond);
    *out++ = '.';
    return Put3(out, time.wMilliseconds);
}

bool COmnitraceMessageEx::GetCommTSStr(std::string& out)
{
    // Answers true for a zero stamp as well, with out left empty.
    FormatDeviceTime(GetCommTS(), ChipType(), out);
    return true;
}

bool COmnitraceMessageEx::GetOwnerNameStr(std::string& out)
{
    // Cleared even though the answer is false, so that a caller reusing one string does not show
    // the text of an earlier column.
    out.clear();
    return false;
}

bool COmnitraceMessageEx::GetModuleNameStr(std::string& out)
{
    out.clear();
    return false;
}

bool COmnitraceMessageEx::GetSubNameStr(std::string& out)
{
    out.clear();
    return false;
}

bool COmnitraceMessageEx::GetDebugLevelStr(std::string& out)
{
    out = CZIRKMessage::GetLevelStr(GetDebugLevel());
    return true;
}

bool COmnitraceMessageEx::GetMessageNumberStr(std::string& out)
{
    out.clear();
    texts::AppendNumber(out, m_pMsg ? m_pMsg->GetMessageNumber() : 0);
    return true;
}

bool COmnitraceMessageEx::GetDeviceStr(std::string& out)
{
    const int device = GetDevice();
    // A missing device still counts as text, so the answer stays true.
    if (device < 0) {
        out = "N/A";
        return true;
    }
    out = "Device ";
    texts::AppendNumber(out, device);
    return true;
}

int COmnitraceMessageEx::GetDevice() const
{
    return m_pMsg ? m_pMsg->GetDevice() : -1;
}

bool COmnitraceMessageEx::GetDataStr(std::string& out)
{
    out.clear();
    // A failing GetMainText may have left a text of its own in out; it is replaced, and the column
    // then counts as filled.
    if (!GetMainText(out))
        out = kDataError;
    return true;
}

bool COmnitraceMessageEx::GetDataPacketStr(std::string& out)
{
    out.clear();
    return false;
}

bool COmnitraceMessageEx::GetSFNStr(std::string& out)
{
    out.clear();
    return false;
}

bool COmnitraceMessageEx::GetMsgIdStr(std::string& out)
{
    out.clear();
    return false;
}

bool COmnitraceMessageEx::GetModuleIDStr(std::string& out)
{
    out.clear();
    // Cut to 16 bits before printing, so a wider id shows its low 16 bits.
    const auto id = static_cast<uint16_t>(m_pMsg ? m_pMsg->GetModuleID(true) : 0);
    texts::AppendNumber(out, id);
    return true;
}

bool COmnitraceMessageEx::GetPCTimeStampStr(std::string& out)
{
    if (!m_pMsg) {
        out.clear();
        return false;
    }
    FormatPCTime(m_pMsg->GetPCTimeStamp(), out);
    return true;
}

bool COmnitraceMessageEx::GetUserDataStr(std::string& out)
{
    out.clear();
    return false;
}

bool COmnitraceMessageEx::GetDataLenStr(std::string& out)
{
    out.clear();
    texts::AppendNumber(out, GetDataBufferLen());
    return true;
}

bool COmnitraceMessageEx::GetDataHexStr(std::string& out)
{
    out.clear();
    const uint8_t* data = GetDataBuffer();
    if (!data)
        return false;
    CMessageReaderEx::FormatDataWords(data, GetDataBufferLen(), out);
    return true;
}

bool COmnitraceMessageEx::GetTypeStr(std::string& out)
{
    out.clear();
    return false;
}

bool COmnitraceMessageEx::ColumnText(int kind, std::string& out)
{
    // AppendCommonColumn and the AppendColumnText overrides switch on the same numbers, so a
    // renumbered kind has to change in all of them.
    switch (kind) {
    case 0: return GetDebugLevelStr(out);
    case 1: return GetDeviceStr(out);
    case 2: return GetDataHexStr(out);
    case 3: return GetMessageNumberStr(out);
    case 4: return GetDataLenStr(out);
    case 5: return GetDataStr(out);
    case 6: return GetModuleNameStr(out);
    case 7: return GetOwnerNameStr(out);
    case 8: return GetPCTimeStampStr(out);
    case 9: return GetSFNStr(out);
    case 10: return GetSubNameStr(out);
    case 11: return GetCommTSStr(out);
    default: out.clear(); return false;
    }
}

bool COmnitraceMessageEx::AppendColumnText(int kind, std::string& out)
{
    // The member string is reused from call to call to spare allocations, so two threads must not
    // render columns of one object at the same time.
    const bool has = ColumnText(kind, m_columnText);
    out += m_columnText;
    return has;
}

bool COmnitraceMessageEx::AppendCommonColumn(int kind, std::string& out)
{
    // Each case must write what the matching Get*Str writes, since callers take the two as
    // interchangeable. A false answer leaves out as it was.
    switch (kind) {
    case 0:
        out += CZIRKMessage::GetLevelStr(GetDebugLevel());
        return true;
    case 1: {
        const int device = GetDevice();
        if (device < 0) {
            out += "N/A";
            return true;
        }
        out += "Device ";
        texts::AppendNumber(out, device);
        return true;
    }
    case 3:
        texts::AppendNumber(out, m_pMsg ? m_pMsg->GetMessageNumber() : 0);
        return true;
    case 8:
        if (!m_pMsg)
            return false;
        AppendPCTime(m_pMsg->GetPCTimeStamp(), out);
        return true;
    case 11:
        AppendDeviceTime(GetCommTS(), ChipType(), out);
        return true;
    default:
        return false;
    }
}
