#include "CMessageReaderEx.h"

#include "CPrintfConversion.h"
#include "CErrorMessageEx.h"
#include "CFormatData.h"
#include "COmnitraceMessageImplEx.h"
#include "COmnitraceMessagePollingEx.h"
#include "CRamdumpMessageEx.h"
#include "CStringMessageEx.h"
#include "trace/message/CZIRKMessage.h"
#include "MessageAddons.h"
#include "core/CUtil.h"
#include "database/CBankWrapper.h"
#include "database/EnumValsRecord.h"

#include <algorithm>
#include <string_view>
#include <typeinfo>

namespace {

// Format texts of definitions whose messages are polling segments (chip type 0 only).
constexpr std::string_view kPollingKinds[] = {"MVTEL_DUMP_POLLING", "HXNET_DUMP_POLLING", "__mvtel_trace__polling__",
                                              "__mvtel_string__polling__", "__mvtel_dump__polling__"};

bool IsPollingFormat(std::string_view format)
{
    return std::any_of(std::begin(kPollingKinds), std::end(kPollingKinds),
                       [&](std::string_view kind) { return format.starts_with(kind); });
}

bool IsPolling(const CBankWrapper& bank, const EnumValsRecord& record)
{
    return bank.CheckDataFormat() == CHIP_MV210 && IsPollingFormat(record.Format);
}

} // namespace

CMessageReaderEx::CMessageReaderEx() : m_pFormatter(std::make_unique<COmnitraceMessageEx>(nullptr))
{
}

CMessageReaderEx::CMessageReaderEx(MessageAddons* addons)
{
    SetMessage(addons);
}

CMessageReaderEx::CMessageReaderEx(std::shared_ptr<CZIRKMessage> message)
{
    SetMessage(std::move(message));
}

CMessageReaderEx::~CMessageReaderEx() = default;

// A plain definition formatter is kept for the next message of its kind, let go of its
// message; any other goes.
std::shared_ptr<const EnumValsRecord> CMessageReaderEx::ParkFormatter()
{
    COmnitraceMessageImplEx::RecordPtr record;
    const COmnitraceMessageEx* current = m_pFormatter.get();
    if (current && typeid(*current) == typeid(COmnitraceMessageImplEx)) {
        auto* formatter = static_cast<COmnitraceMessageImplEx*>(m_pFormatter.release());
        record = formatter->Unbind();
        m_spare.reset(formatter);
    }
    m_pFormatter.reset();
    return record;
}

bool CMessageReaderEx::ByDefinition(const CZIRKMessage& message)
{
    if (message.GetFlag() != 0)
        return false;
    const int type = message.GetOmnitraceMessageType(); // builds the interpretation
    return type != OMNITRACE_MSG_STRING && type != OMNITRACE_MSG_RAMDUMP;
}

std::shared_ptr<const EnumValsRecord> CMessageReaderEx::PlainDefinition(const CBankWrapper* bank, int module,
                                                                        uint32_t msgId)
{
    COmnitraceMessageImplEx::RecordPtr record = bank ? bank->GetReportRecord(module, msgId, false) : nullptr;
    if (record && IsPolling(*bank, *record))
        return nullptr;
    return record;
}

void CMessageReaderEx::SetMessage(std::shared_ptr<CZIRKMessage> message)
{
    // The last definition's reference to its tables serves the lookup below while they last.
    COmnitraceMessageImplEx::RecordPtr record = ParkFormatter();
    m_pMsg = std::move(message);
    if (!m_pMsg) {
        m_pFormatter = std::make_unique<COmnitraceMessageEx>(nullptr);
        return;
    }
    if (!ByDefinition(*m_pMsg)) {
        if (m_pMsg->GetFlag() != 0)
            m_pFormatter = std::make_unique<CErrorMessageEx>(m_pMsg);
        else if (m_pMsg->GetOmnitraceMessageType() == OMNITRACE_MSG_STRING)
            m_pFormatter = std::make_unique<CStringMessageEx>(m_pMsg);
        else
            m_pFormatter = std::make_unique<CRamdumpMessageEx>(m_pMsg);
        return;
    }
    const CBankWrapper* bank = CBankWrapper::Instance(m_pMsg->GetDevice());
    if (!bank || !bank->FindReportRecord(m_pMsg->GetMsgId(), record)) {
        m_pFormatter = std::make_unique<CErrorMessageEx>(m_pMsg);
        return;
    }
    if (IsPolling(*bank, *record)) {
        m_pFormatter = std::make_unique<COmnitraceMessagePollingEx>(m_pMsg, std::move(record));
    } else if (m_spare) {
        m_spare->Rebind(m_pMsg, std::move(record));
        m_pFormatter = std::move(m_spare);
    } else {
        m_pFormatter = std::make_unique<COmnitraceMessageImplEx>(m_pMsg, std::move(record));
    }
}

void CMessageReaderEx::SetMessage(MessageAddons* addons)
{
    SetMessage(addons ? addons->m_pMsg : nullptr);
    m_pFormatter->SetAddons(addons);
}

void CMessageReaderEx::SetAddons(MessageAddons* addons)
{
    if (m_pFormatter)
        m_pFormatter->SetAddons(addons);
}

void CMessageReaderEx::InitParams()
{
    (void)ParkFormatter();
    m_pMsg.reset();
}

// ---- the message's fields ----

const uint8_t* CMessageReaderEx::GetDataBuffer() const
{
    return m_pMsg ? m_pMsg->GetDataBuffer() : nullptr;
}

uint16_t CMessageReaderEx::GetDataBufferLen() const
{
    return m_pMsg ? m_pMsg->GetDataBufferLen() : 0;
}

const uint8_t* CMessageReaderEx::GetData(unsigned offset) const
{
    return m_pMsg ? m_pMsg->GetData(offset) : nullptr;
}

uint16_t CMessageReaderEx::GetDataLen() const
{
    return m_pMsg ? m_pMsg->GetDataLen() : 0;
}

uint32_t CMessageReaderEx::GetTargetTs() const
{
    return m_pMsg ? m_pMsg->GetTargetTs() : 0;
}

uint32_t CMessageReaderEx::GetMsgId() const
{
    return m_pMsg ? m_pMsg->GetMsgId() : 0;
}

uint32_t CMessageReaderEx::GetModuleID(bool unused) const
{
    return m_pMsg ? m_pMsg->GetModuleID(unused) : 0;
}

int CMessageReaderEx::GetOmnitraceMessageType() const
{
    return m_pMsg ? m_pMsg->GetOmnitraceMessageType() : OMNITRACE_MSG_RAW;
}

int CMessageReaderEx::GetDevice() const
{
    return m_pMsg ? m_pMsg->GetDevice() : -1;
}

uint64_t CMessageReaderEx::GetMessageNumber() const
{
    return m_pMsg ? m_pMsg->GetMessageNumber() : 0;
}

const CSystemTime* CMessageReaderEx::GetPCTimeStamp() const
{
    return m_pMsg ? &m_pMsg->GetPCTimeStamp() : nullptr;
}

bool CMessageReaderEx::IsOmnitraceProtocol() const
{
    return m_pMsg && m_pMsg->IsOmnitraceProtocol();
}

// ---- column texts ----

#define ZIRK_FORWARD_TEXT(name)                                                                                        \
    bool CMessageReaderEx::name(std::string& out)                                                                      \
    {                                                                                                                  \
        if (!m_pFormatter) {                                                                                           \
            out.clear();                                                                                               \
            return false;                                                                                              \
        }                                                                                                              \
        return m_pFormatter->name(out);                                                                                \
    }

ZIRK_FORWARD_TEXT(GetCommTSStr)
ZIRK_FORWARD_TEXT(GetOwnerNameStr)
ZIRK_FORWARD_TEXT(GetModuleNameStr)
ZIRK_FORWARD_TEXT(GetSubNameStr)
ZIRK_FORWARD_TEXT(GetDebugLevelStr)
ZIRK_FORWARD_TEXT(GetMessageNumberStr)
ZIRK_FORWARD_TEXT(GetDeviceStr)
ZIRK_FORWARD_TEXT(GetDataStr)
ZIRK_FORWARD_TEXT(GetDataPacketStr)
ZIRK_FORWARD_TEXT(GetSFNStr)
ZIRK_FORWARD_TEXT(GetMsgIdStr)
ZIRK_FORWARD_TEXT(GetModuleIDStr)
ZIRK_FORWARD_TEXT(GetPCTimeStampStr)
ZIRK_FORWARD_TEXT(GetUserDataStr)
ZIRK_FORWARD_TEXT(GetDataLenStr)
ZIRK_FORWARD_TEXT(GetDataHexStr)
ZIRK_FORWARD_TEXT(GetTypeStr)

#undef ZIRK_FORWARD_TEXT

bool CMessageReaderEx::ColumnText(int kind, std::string& out)
{
    if (!m_pFormatter) {
        out.clear();
        return false;
    }
    return m_pFormatter->ColumnText(kind, out);
}

bool CMessageReaderEx::AppendColumnText(int kind, std::string& out)
{
    return m_pFormatter && m_pFormatter->AppendColumnText(kind, out);
}

uint16_t CMessageReaderEx::GetDebugLevel() const
{
    return m_pFormatter ? m_pFormatter->GetDebugLevel() : 0;
}

int CMessageReaderEx::GetSN() const
{
    const auto* polling = dynamic_cast<const COmnitraceMessagePollingEx*>(m_pFormatter.get());
    return polling ? polling->GetSN() : -1;
}

int CMessageReaderEx::GetEBit() const
{
    const auto* polling = dynamic_cast<const COmnitraceMessagePollingEx*>(m_pFormatter.get());
    return polling ? polling->GetEBit() : -1;
}

// ---- hexadecimal ----

void CMessageReaderEx::FormatData(const uint8_t* data, int length, std::string& out)
{
    if (!data || length <= 0)
        return;
    const CFormatData& settings = CFormatData::Instance();
    const char letter = settings.m_cNumberLetter;
    const unsigned exponent = std::min(settings.m_nGroupExponent, 2u); // groups of at most 4 bytes
    const int group = 1 << exponent;
    if (letter == 'X' && group == 1) {
        FormatHexBytes(data, length, out);
        return;
    }
    const CPrintfConversion spec(2 * group, 2 * group, letter);
    for (int at = 0; at < length; at += group) {
        const int size = std::min(group, length - at);
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | data[at + i];
        spec.AppendInteger(value, out);
        out += ' ';
    }
}

void CMessageReaderEx::FormatDataWords(const uint8_t* data, int length, std::string& out)
{
    if (!data || length <= 0)
        return;
    if (length < 4) {
        FormatData(data, length, out);
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(length) * 3);
    char* p = out.data() + start;
    auto put = [&p](uint8_t b) {
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0xF];
        *p++ = ' ';
    };
    const int whole = length / 4 * 4;
    for (int at = 0; at < whole; at += 4)
        for (int i = 3; i >= 0; --i)
            put(data[at + i]);
    for (int at = whole; at < length; ++at)
        put(data[at]);
}
