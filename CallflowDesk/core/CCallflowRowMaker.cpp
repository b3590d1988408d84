/*
 * Reads one trace message through a reader and buffers that are reused from call to call, then
 * places its texts in a pooled row. Make resets the result and runs Select, which leaves it at
 * kNothing when the level or text rules the message out. Whatever Select throws ends in Make as
 * kFailed, so the caller learns of a failure from the result alone.
 */
#include "CCallflowRowMaker.h"

#include "database/CBankWrapper.h"
#include "trace/decode/COmnitraceMessageEx.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>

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
    // Levels past the table share its last entry: level 4 gives 0x006EF0F0, level 9 is read as 6
    // and gives 0x0000FF00.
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
    // Cleared before Select, or a throw ahead of the number being built would report the previous
    // message's index.
    m_index.clear();
    try {
        Select(message, result);
    } catch (...) {
        result.kind = Result::kFailed;
        // Read before the resets below, since freeing memory may change errno.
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
    char pcTime[COmnitraceMessageEx::kPCTimeChars];
    // PutPCTime returns the end of what it wrote, so the length is the distance from the start and
    // no terminator is needed.
    const std::string_view pcText(pcTime,
                                  static_cast<size_t>(COmnitraceMessageEx::PutPCTime(message->GetPCTime(), pcTime) - pcTime));
    m_ueTime.clear();
    m_reader.GetCommTSStr(m_ueTime);
    m_type.clear();
    m_reader.GetTypeStr(m_type);
    const auto msgId = static_cast<int>(m_reader.GetMsgId());
    m_moduleName.clear();
    m_reader.GetModuleNameStr(m_moduleName);

    const int current = m_currentDevice.load();
    // Outside devices 0 to 2 the database is not asked and the level decides: an ASN.1 module
    // EPS_PLAIN_DUMP gets 0x00FFFF66 on device 1, but at level 3 on device -1 0x00E6E6E6.
    const bool asn1 = current >= 0 && current <= 2 && m_database.IsAsn1Message(m_moduleName) != 0;
    const uint32_t color = asn1 ? GetMessageColor(m_moduleName) : LevelColor(level);
    result.row = Row(msgId, m_index, m_ueTime, m_message, color, pcText, m_type);
    if (asn1)
        result.nasAs = NasAsRowOf(*result.row);
    result.asn1 = asn1;
    result.kind = Result::kRow;
}
