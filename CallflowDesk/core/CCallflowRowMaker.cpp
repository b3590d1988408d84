#include "CCallflowRowMaker.h"

#include "database/CBankWrapper.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>

namespace {
// The PC-time text "YYYY-MM-DD hh:mm:ss.mmm" in text, which holds kPcTimeChars: each field at
// least as wide as shown, wider when its value needs it. Written by hand: the formatted print
// took a tenth of a saved log's reading.
constexpr size_t kPcTimeChars = 64;

char* PutNumber(char* out, unsigned value, int width)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = width - n; pad > 0; --pad)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// The digits of a value below 10^width, width of them.
template <int width> char* PutDigits(char* out, unsigned value)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

std::string_view PcTimeText(const CSystemTime& t, char (&text)[kPcTimeChars])
{
    if (t.wYear < 10000 && t.wMonth < 100 && t.wDay < 100 && t.wHour < 100 && t.wMinute < 100 && t.wSecond < 100 &&
        t.wMilliseconds < 1000) {
        // Every field within its width, as nearly always: the general path below took some
        // 5% of making a row.
        char* out = PutDigits<4>(text, t.wYear);
        *out++ = '-';
        out = PutDigits<2>(out, t.wMonth);
        *out++ = '-';
        out = PutDigits<2>(out, t.wDay);
        *out++ = ' ';
        out = PutDigits<2>(out, t.wHour);
        *out++ = ':';
        out = PutDigits<2>(out, t.wMinute);
        *out++ = ':';
        out = PutDigits<2>(out, t.wSecond);
        *out++ = '.';
        out = PutDigits<3>(out, t.wMilliseconds);
        return {text, static_cast<size_t>(out - text)};
    }
    const struct {
        unsigned value;
        int width;
        char after;
    } fields[] = {{t.wYear, 4, '-'},   {t.wMonth, 2, '-'},  {t.wDay, 2, ' '},          {t.wHour, 2, ':'},
                  {t.wMinute, 2, ':'}, {t.wSecond, 2, '.'}, {t.wMilliseconds, 3, '\0'}};
    char* out = text;
    for (const auto& f : fields) {
        out = PutNumber(out, f.value, f.width);
        if (f.after != '\0')
            *out++ = f.after;
    }
    return {text, static_cast<size_t>(out - text)};
}
} // namespace

CCallflowRowMaker::CCallflowRowMaker(const CBankWrapper& database, const std::atomic<int>& currentDevice)
    : m_database(database), m_currentDevice(currentDevice)
{
}

uint32_t CCallflowRowMaker::GetMessageColor(const std::string& moduleName)
{
    if (moduleName.find("EPS_PLAIN_DUMP") != std::string::npos ||
        moduleName.find("EPS_SECURITY_DUMP") != std::string::npos)
        return 0x00FFFF66;
    if (moduleName.find("IP_PKG_DUMP") != std::string::npos)
        return 0x00FA8C46;
    return 0x00FFCC66;
}

uint32_t CCallflowRowMaker::LevelColor(unsigned level)
{
    static constexpr uint32_t kColors[] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00E6E6E6,
                                           0x006EF0F0, 0x000000FF, 0x0000FF00};
    return kColors[std::min<unsigned>(level, 6)];
}

std::shared_ptr<const CCallflowPacket> CCallflowRowMaker::Row(int msgId, std::string_view index,
                                                              std::string_view ueTime, std::string_view message,
                                                              uint32_t color, std::string_view pcTime,
                                                              std::string_view type)
{
    return m_rows.Make(msgId, index, ueTime, message, color, pcTime, type);
}

NasAsRowPtr CCallflowRowMaker::NasAsRowOf(const CCallflowPacket& row)
{
    return m_nasAsRows.Make(row.MsgId(), row.Index(), row.UeTime(), row.Message(), row.Color(), row.PcTime(), {});
}

void CCallflowRowMaker::Make(const std::shared_ptr<CZIRKMessage>& message, Result& result)
{
    result.kind = Result::kNothing;
    result.asn1 = false;
    result.row.reset();
    result.nasAs.reset();
    m_index.clear();
    try {
        Select(message, result);
    } catch (...) {
        result.kind = Result::kFailed;
        result.error = errno;
        result.row.reset();
        result.nasAs.reset();
        result.index = m_index;
    }
}

void CCallflowRowMaker::Select(const std::shared_ptr<CZIRKMessage>& message, Result& result)
{
    m_reader.SetMessage(message);
    m_reader.SetAddons(&m_options);
    const unsigned level = m_reader.GetDebugLevel();
    if (level < kLowestLevel || level > kHighestLevel)
        return;
    m_message.clear();
    m_reader.GetDataStr(m_message);
    if (m_message.empty())
        return;
    m_index = std::to_string(message->GetMessageNumber());
    char pcTime[kPcTimeChars];
    const std::string_view pcText = PcTimeText(message->GetPCTime(), pcTime);
    m_ueTime.clear();
    m_reader.GetCommTSStr(m_ueTime);
    m_type.clear();
    m_reader.GetTypeStr(m_type);
    const auto msgId = static_cast<int>(m_reader.GetMsgId());
    m_moduleName.clear();
    m_reader.GetModuleNameStr(m_moduleName);

    const int current = m_currentDevice.load();
    const bool asn1 = current >= 0 && current <= 2 && m_database.IsAsn1Message(m_moduleName) != 0;
    const uint32_t color = asn1 ? GetMessageColor(m_moduleName) : LevelColor(level);
    result.row = Row(msgId, m_index, m_ueTime, m_message, color, pcText, m_type);
    if (asn1)
        result.nasAs = NasAsRowOf(*result.row);
    result.asn1 = asn1;
    result.kind = Result::kRow;
}
