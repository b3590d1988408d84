/*
 * Picks a formatter for each message and forwards the field and text requests to it. SetMessage
 * parks the old formatter, then decides by the flag, then by the message type, then by the
 * database record of the id; without a bank or a record the message goes to CErrorMessageEx. The
 * message is held by the formatter alone, so the field getters reach it through Message and answer
 * a default when there is none. The static hexadecimal helpers append to their output and do not
 * touch the reader's state.
 */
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

// Matches by prefix, so a format text that goes on after one of the listed names counts as polling
// too.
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

// Starts with a formatter that holds no message, so that the text calls have something to forward
// to before the first SetMessage.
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
    // The exact type is compared because a dynamic_cast would also accept classes derived from
    // COmnitraceMessageImplEx, such as CErrorMessageEx, and a parked one would then render later
    // messages in its own way.
    if (current && typeid(*current) == typeid(COmnitraceMessageImplEx)) {
        auto* formatter = static_cast<COmnitraceMessageImplEx*>(m_pFormatter.release());
        // Unbind lets go of the message and gives back the record. The formatter has already been
        // released from m_pFormatter, so m_spare becomes its one owner.
        record = formatter->Unbind();
        m_spare.reset(formatter);
    }
    m_pFormatter.reset();
    return record;
}

bool CMessageReaderEx::ByDefinition(const CZIRKMessage& message)
{
    // The flag is tested first, so a flagged message is turned away without its interpretation
    // being built.
    if (message.GetFlag() != 0)
        return false;
    const int type = message.GetOmnitraceMessageType(); // builds the interpretation
    return type != OMNITRACE_MSG_STRING && type != OMNITRACE_MSG_RAMDUMP;
}

std::shared_ptr<const EnumValsRecord> CMessageReaderEx::PlainDefinition(const CBankWrapper* bank, int module,
                                                                        uint32_t msgId)
{
    // A null bank is allowed and gives null, as for an id without a record; IsPolling is reached
    // with both at hand.
    COmnitraceMessageImplEx::RecordPtr record = bank ? bank->GetReportRecord(module, msgId, false) : nullptr;
    if (record && IsPolling(*bank, *record))
        return nullptr;
    return record;
}

void CMessageReaderEx::SetMessage(std::shared_ptr<CZIRKMessage> message)
{
    // The last definition's reference to its tables serves the lookup below while they last.
    COmnitraceMessageImplEx::RecordPtr record = ParkFormatter();
    // The formatter holds the message; the reader keeps no reference of its own.
    if (!message) {
        // Each path through this method leaves a formatter in place, a null message included; the
        // overload for addons relies on this when it uses m_pFormatter unchecked.
        m_pFormatter = std::make_unique<COmnitraceMessageEx>(nullptr);
        return;
    }
    // ByDefinition needs a message, so null is dealt with before it. When it answers false, the
    // message is flagged, a text or a RAM dump, which is why the last branch below needs no test.
    if (!ByDefinition(*message)) {
        if (message->GetFlag() != 0)
            m_pFormatter = std::make_unique<CErrorMessageEx>(std::move(message));
        else if (message->GetOmnitraceMessageType() == OMNITRACE_MSG_STRING)
            m_pFormatter = std::make_unique<CStringMessageEx>(std::move(message));
        else
            m_pFormatter = std::make_unique<CRamdumpMessageEx>(std::move(message));
        return;
    }
    const CBankWrapper* bank = CBankWrapper::Instance(message->GetDevice());
    // The record goes in as the hint from the previous message and comes out as the one for this
    // id. The id is read here, before any branch moves the message away.
    if (!bank || !bank->FindReportRecord(message->GetMsgId(), record)) {
        m_pFormatter = std::make_unique<CErrorMessageEx>(std::move(message));
        return;
    }
    if (IsPolling(*bank, *record)) {
        m_pFormatter = std::make_unique<COmnitraceMessagePollingEx>(std::move(message), std::move(record));
    } else if (m_spare) {
        // The parked formatter is bound to the new message and record instead of a new one being
        // allocated. Messages of other kinds in between leave m_spare untouched, so it still
        // serves the next defined message.
        m_spare->Rebind(std::move(message), std::move(record));
        m_pFormatter = std::move(m_spare);
    } else {
        m_pFormatter = std::make_unique<COmnitraceMessageImplEx>(std::move(message), std::move(record));
    }
}

void CMessageReaderEx::SetMessage(MessageAddons* addons)
{
    // The addons hold the message while it is rendered: it is borrowed, not counted again
    // (twice per message, once into the formatter and once out).
    SetMessage(addons ? Unowned(addons->m_pMsg.get()) : nullptr);
    // Set after the formatter was chosen, because the addons belong to the formatter and a new or
    // rebound one needs them again for each message.
    m_pFormatter->SetAddons(addons);
}

void CMessageReaderEx::SetAddons(MessageAddons* addons)
{
    if (m_pFormatter)
        m_pFormatter->SetAddons(addons);
}

// Afterwards there is no formatter, so the text calls empty their output and answer false until
// the next SetMessage. A plain definition formatter survives in m_spare.
void CMessageReaderEx::InitParams()
{
    (void)ParkFormatter();
}

// ---- the message's fields ----

CZIRKMessage* CMessageReaderEx::Message() const
{
    return m_pFormatter ? m_pFormatter->GetMessage().get() : nullptr;
}

const uint8_t* CMessageReaderEx::GetDataBuffer() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetDataBuffer() : nullptr;
}

uint16_t CMessageReaderEx::GetDataBufferLen() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetDataBufferLen() : 0;
}

const uint8_t* CMessageReaderEx::GetData(unsigned offset) const
{
    CZIRKMessage* message = Message();
    return message ? message->GetData(offset) : nullptr;
}

uint16_t CMessageReaderEx::GetDataLen() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetDataLen() : 0;
}

uint32_t CMessageReaderEx::GetTargetTs() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetTargetTs() : 0;
}

uint32_t CMessageReaderEx::GetMsgId() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetMsgId() : 0;
}

uint32_t CMessageReaderEx::GetModuleID(bool unused) const
{
    CZIRKMessage* message = Message();
    return message ? message->GetModuleID(unused) : 0;
}

int CMessageReaderEx::GetOmnitraceMessageType() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetOmnitraceMessageType() : OMNITRACE_MSG_RAW;
}

int CMessageReaderEx::GetDevice() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetDevice() : -1;
}

uint64_t CMessageReaderEx::GetMessageNumber() const
{
    CZIRKMessage* message = Message();
    return message ? message->GetMessageNumber() : 0;
}

const CSystemTime* CMessageReaderEx::GetPCTimeStamp() const
{
    CZIRKMessage* message = Message();
    return message ? &message->GetPCTimeStamp() : nullptr;
}

bool CMessageReaderEx::IsOmnitraceProtocol() const
{
    CZIRKMessage* message = Message();
    return message && message->IsOmnitraceProtocol();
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

// Each line defines one member that passes the call to the formatter's method of the same name.
// With no formatter, as after InitParams, the text is emptied so that no older one is left in it.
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
    // With no formatter the text stays as it was, unlike ColumnText, which empties it: here it may
    // already hold the caller's own words.
    return m_pFormatter && m_pFormatter->AppendColumnText(kind, out);
}

uint16_t CMessageReaderEx::GetDebugLevel() const
{
    return m_pFormatter ? m_pFormatter->GetDebugLevel() : 0;
}

int CMessageReaderEx::GetSN() const
{
    // The cast gives null for another kind of formatter and also for none at all, so both cases
    // answer -1.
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
    // The value is gathered in 32 bits, so an exponent above 2 is cut to 2; the group sizes are 1,
    // 2 and 4 bytes.
    const unsigned exponent = std::min(settings.m_nGroupExponent, 2u); // groups of at most 4 bytes
    const int group = 1 << exponent;
    if (letter == 'X' && group == 1) {
        FormatHexBytes(data, length, out);
        return;
    }
    const CPrintfConversion spec(2 * group, 2 * group, letter);
    for (int at = 0; at < length; at += group) {
        // The last group may be short: 5 bytes in groups of 4 leave a group of 1, and reading
        // stops at the end of the data.
        const int size = std::min(group, length - at);
        uint32_t value = 0;
        // Goes from the last byte of the group to the first, so the group reads as a little-endian
        // number: the bytes 34 12 become 0x1234.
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
    // Data too short for one word follows the display settings through FormatData; the word
    // rendering below uses fixed upper-case digit pairs whatever the settings say.
    if (length < 4) {
        FormatData(data, length, out);
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const size_t start = out.size();
    // Each byte takes exactly three characters, so the text is sized once and filled through p.
    // Nothing may resize out after this, or p would dangle.
    out.resize(start + static_cast<size_t>(length) * 3);
    char* p = out.data() + start;
    auto put = [&p](uint8_t b) {
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0xF];
        *p++ = ' ';
    };
    // The part made of complete words: for 6 bytes it is 4, so 01 02 03 04 05 06 is written as "04
    // 03 02 01 05 06 ".
    const int whole = length / 4 * 4;
    for (int at = 0; at < whole; at += 4)
        for (int i = 3; i >= 0; --i)
            put(data[at + i]);
    for (int at = whole; at < length; ++at)
        put(data[at]);
}
