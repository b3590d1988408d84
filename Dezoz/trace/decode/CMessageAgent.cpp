/*
 * Renders the columns of one message at a time through a CMessageReaderEx that the agent owns.
 * SetMessage must come before the column calls, which read whatever message was set last;
 * ExtractMessage does both in one go. Exceptions are caught in SetMessage and ExtractMessage,
 * while the single-column calls let them through. The tick formatting is independent of the
 * message.
 */
#include "CMessageAgent.h"

#include "CFormatData.h"
#include "CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"
#include "core/CLog.h"
#include "TextAppend.h"


#include <exception>

CMessageAgent::CMessageAgent(int owner) : m_owner(owner), m_pReader(std::make_unique<CMessageReaderEx>())
{
}

CMessageAgent::~CMessageAgent() = default;

bool CMessageAgent::RenderColumn(int kind, std::string& text)
{
    return m_pReader->ColumnText(kind, text);
}

bool CMessageAgent::SetMessage(MessageAddons* addons)
{
    try {
        m_pReader->SetMessage(addons);
    } catch (const std::exception&) {
        ZLOG_ERROR("set message failed!!!");
        return false;
    }
    return true;
}

void CMessageAgent::ColumnText(int kind, std::string& text)
{
    text.clear();
    if (kind >= 0 && kind < kColumnKinds)
        RenderColumn(kind, text);
}

void CMessageAgent::AppendColumnText(int kind, std::string& text)
{
    if (kind >= 0 && kind < kColumnKinds)
        m_pReader->AppendColumnText(kind, text);
}

bool CMessageAgent::ExtractMessage(MessageAddons* addons, std::map<std::string, std::string>& texts,
                                   const std::vector<CColItem>& columns)
{
    if (!SetMessage(addons))
        return false;
    try {
        for (const CColItem& column : columns) {
            const int kind = column.Ordinal;
            // An unknown ordinal is passed over without an entry, so its column name is missing
            // from the map rather than mapped to an empty text.
            if (kind < 0 || kind >= kColumnKinds)
                continue;
            std::string text;
            RenderColumn(kind, text);
            if (kind == 5 && text.empty())
                return false;
            texts.emplace(column.Name, std::move(text));
        }
    } catch (const std::exception&) {
        ZLOG_ERROR("ExtractMessage message failed!");
        return false;
    }
    return true;
}

bool CMessageAgent::GetMsgIdType(CZIRKMessage* message, EMessageType& kind, unsigned long& id)
{
    if (!message)
        return false;
    kind = message->IsOmnitraceProtocol() ? MESSAGE_TYPE_OMNITRACE : MESSAGE_TYPE_OTHER;
    id = message->GetMsgId(); // builds the interpretation on first use
    return true;
}

void CMessageAgent::FormatTimeStamp(uint32_t ticks, std::string& out) const
{
    FormatTimeStamp(CFormatData::Instance(), ticks, out);
}

void CMessageAgent::FormatTimeStamp(const CFormatData& settings, uint32_t ticks, std::string& out)
{
    out.clear();
    // The fields are narrowed to 16 bits just before formatting; the arithmetic before that is
    // done in 64 bits, where the largest tick count times 10000000 still fits.
    const auto u16 = [](uint64_t v) { return static_cast<uint16_t>(v); };
    const uint32_t mode = settings.m_nDisplayMode;
    switch (settings.m_nClockKind) {
    case CFormatData::CLOCK_RAW:
        texts::AppendNumber(out, ticks);
        return;
    case CFormatData::CLOCK_3686KHZ:
    case CFormatData::CLOCK_3250KHZ: {
        const uint64_t d = settings.m_nClockKind == CFormatData::CLOCK_3686KHZ
                               ? (uint64_t{ticks} * 10000 + 1843) / 3686
                               : uint64_t{ticks} * 10000000 / 3250000;
        const uint64_t tenths = d % 10, us = d / 10 % 1000, ms = d / 10000 % 1000, s = d / 10000000;
        if (mode == 0)
            texts::Append(out, FMT_COMPILE("{:02}:{:02}.{:03}.{:03}.{}"), u16(s / 60), u16(s % 60), u16(ms), u16(us),
                          u16(tenths));
        else
            texts::Append(out, FMT_COMPILE("{}.{:03}.{:03}.{}"), u16(s), u16(ms), u16(us), u16(tenths));
        return;
    }
    case CFormatData::CLOCK_32KHZ: {
        // Ticks become whole microseconds: 49152 ticks give 1500000, shown as "1.500.000" in mode
        // 1. A mode above 2 leaves the text empty.
        const uint64_t u = uint64_t{ticks} * 1000000 / 32768;
        const uint64_t us = u % 1000, ms = u / 1000 % 1000, s = u / 1000000;
        if (mode == 2)
            texts::Append(out, FMT_COMPILE("{:02}:{:02}:{:02}.{:03}.{:03}"), u16(s / 3600), u16(s / 60 % 60),
                          u16(s % 60), u16(ms), u16(us));
        else if (mode == 0)
            texts::Append(out, FMT_COMPILE("{:02}:{:02}.{:03}.{:03}"), u16(s / 60), u16(s % 60), u16(ms), u16(us));
        else if (mode == 1)
            texts::Append(out, FMT_COMPILE("{}.{:03}.{:03}"), u16(s), u16(ms), u16(us));
        return;
    }
    default:
        return;
    }
}
