/*
 * Builds messages from device data or stored records, writes them as records, and makes the
 * interpretation that reads their data. New data passes through TakeData, which may refuse it, and
 * Stamp then gives time and number. ByKind picks the interpretation's class from flag and
 * protocol, and Publish installs a single one even if threads race. The interpretation points into
 * m_data, so a change of data or flag has to rebind or drop it.
 */
#include "CZIRKMessage.h"

#include "CMessageBlockAllocator.h"
#include "COmnitraceMessage.h"
#include "CRamDumpMessage.h"
#include "CStringMessage.h"
#include "CSubOmnitraceMessage.h"
#include "core/CLog.h"
#include "database/CBankWrapper.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"

#include <bit>
#include <cstring>
#include <type_traits>
#include <typeinfo>

CZIRKMessage::Counter CZIRKMessage::m_MessageCounter;

// The warning of a constructor that drops an omnitrace message's data.
#define WARN_LONG_OMNITRACE(len, protocol)                                                                \
    ZLOG_WARNING("get error log data len:%u at %llu, type:%d", len,                                       \
                 static_cast<unsigned long long>(m_MessageCounter.value.load()), protocol)

namespace {

// The log source of a message built empty.
constexpr uint8_t kEmptyLogSrc = 3;

static_assert(std::endian::native == std::endian::little, "records are little-endian");

template <typename T>
void Put(uint8_t* out, T value)
{
    std::memcpy(out, &value, sizeof value);
}

template <typename T>
T Get(const uint8_t* in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

} // namespace

// With copyData zero the message takes over data, even if it then drops it, so the buffer must
// come from new[]; otherwise the caller keeps it. A null pointer or a length of 0 or less makes a
// message without data.
CZIRKMessage::CZIRKMessage(int protocol, int source, int device, unsigned char* data, int len, uint32_t deviceTs,
                           int copyData, uint8_t logSrc)
    : m_source(source), m_device(device), m_protocol(protocol), m_logSrc(logSrc), m_deviceTs(deviceTs)
{
    // Taken over at once, so that a buffer we do not keep is still freed.
    std::unique_ptr<uint8_t[]> owned(copyData ? nullptr : data);
    const uint32_t length = data && len > 0 ? static_cast<uint32_t>(len) : 0;
    if (length > 0 && copyData) {
        owned = std::make_unique_for_overwrite<uint8_t[]>(length);
        std::memcpy(owned.get(), data, length);
    }
    m_capacity = owned ? length : 0;
    if (!TakeData(std::move(owned), length))
        WARN_LONG_OMNITRACE(length, m_protocol);
    // After the warning, so that the counter printed there is the number this message gets, unless
    // another thread draws it first.
    Stamp();
}

// Inline, as the one below: only the two builders below call them, once per message.
inline CZIRKMessage::CZIRKMessage(CreateKey, uint8_t* const* inlineData, int protocol, int source, int device,
                                  const unsigned char* data, uint32_t len, uint32_t deviceTs, uint8_t logSrc)
    : m_source(source), m_device(device), m_protocol(protocol), m_logSrc(logSrc), m_deviceTs(deviceTs)
{
    // Read through a pointer, because the address is known only once allocate_shared has
    // allocated, after its arguments were evaluated. The KeepsData test must match the one in
    // Create, which reserves no room for data that fails it.
    Data inlined(len > 0 && KeepsData(protocol, len) ? *inlineData : nullptr, DataRelease(false));
    if (inlined)
        std::memcpy(inlined.get(), data, len);
    if (!TakeData(std::move(inlined), len))
        WARN_LONG_OMNITRACE(len, m_protocol);
    Stamp();
}

std::shared_ptr<CZIRKMessage> CZIRKMessage::Create(int protocol, int source, int device, const unsigned char* data,
                                                   int len, uint32_t deviceTs, uint8_t logSrc)
{
    const uint32_t length = data && len > 0 ? static_cast<uint32_t>(len) : 0;
    uint8_t* inlineData = nullptr;
    const CMessageBlockAllocator<CZIRKMessage> allocator(KeepsData(protocol, length) ? length : 0, &inlineData,
                                                CMessagePool::LaneOf(device));
    return std::allocate_shared<CZIRKMessage>(allocator, CreateKey{}, &inlineData, protocol, source, device, data,
                                              length, deviceTs, logSrc);
}

std::shared_ptr<CZIRKMessage> CZIRKMessage::FromRecord(const uint8_t* head, const uint8_t* data, const uint8_t* tail)
{
    const uint32_t stored = data ? StoredDataBytes(Field<uint32_t>(head + kLengthAt)) : 0;
    uint8_t* inlineData = nullptr;
    // Byte 4 of the head is the device number, so the lane is known before the message exists.
    const CMessageBlockAllocator<CZIRKMessage> allocator(stored, &inlineData, CMessagePool::LaneOf(Field<int32_t>(head + 4)));
    return std::allocate_shared<CZIRKMessage>(allocator, CreateKey{}, &inlineData, head, data, stored, tail);
}

std::shared_ptr<CZIRKMessage> CZIRKMessage::FromRecord(const uint8_t* head, const uint8_t* data, const uint8_t* tail,
                                                       bool& sound)
{
    auto message = FromRecord(head, data, tail);
    sound = message->LoadedSound(Field<uint32_t>(head + kLengthAt));
    return message;
}

CZIRKMessage::CZIRKMessage() : m_logSrc(kEmptyLogSrc) {}

// Copies the data and keeps number and time, without a new stamp. The interpretation is not
// copied, as it points to the other message.
CZIRKMessage::CZIRKMessage(const CZIRKMessage& other)
    : CBaseMsgData(other), m_source(other.m_source), m_device(other.m_device), m_protocol(other.m_protocol),
      m_messageNumber(other.m_messageNumber), m_logSrc(other.m_logSrc), m_deviceTs(other.m_deviceTs),
      m_pcTime(other.m_pcTime), m_flag(other.m_flag)
{
    std::unique_ptr<uint8_t[]> copy;
    if (other.m_dataLen > 0) {
        copy = std::make_unique_for_overwrite<uint8_t[]>(other.m_dataLen);
        std::memcpy(copy.get(), other.m_data.get(), other.m_dataLen);
    }
    m_capacity = copy ? other.m_dataLen : 0;
    if (!TakeData(std::move(copy), other.m_dataLen))
        WARN_LONG_OMNITRACE(other.m_dataLen, m_protocol);
}

void CZIRKMessage::Stamp()
{
    // The clock's last tick, as precise as the stamp needs: a finer read is a system call on
    // some virtual machines, once for every message a device sends.
    m_pcTime = GetLocalTickTime();
    m_messageNumber = m_MessageCounter.value.fetch_add(1);
}

// Keeps the buffer or frees it; without data both length and capacity become 0, else the capacity
// stays as the caller set it. m_protocol must be set before, as it helps decide what is kept.
bool CZIRKMessage::TakeData(Data data, uint32_t len)
{
    const bool fits = KeepsData(m_protocol, len);
    if (!fits || len == 0)
        data.reset();
    m_data = std::move(data);
    m_dataLen = m_data ? len : 0;
    if (!m_data)
        m_capacity = 0;
    return fits;
}

// ---- the record ----

bool CZIRKMessage::Serialize(std::shared_ptr<CArchive> ar)
{
    const bool result = Serialize(*ar);
    // Drops this reference before returning; if it was the last, the archive is gone by then.
    ar.reset();
    return result;
}

// Head, data and tail pass in this order both ways. Loading reads into locals and changes the
// message only once the record is complete, so a cut record throws and leaves it as it was; false
// means a complete but unsound one.
bool CZIRKMessage::Serialize(CArchive& ar)
{
    uint8_t head[kRecordHeadSize];
    uint8_t tail[kRecordTailSize];
    if (ar.IsStoring()) {
        StoreRecordParts(head, tail);
        ar.Write(head, sizeof head);
        if (StoredDataBytes(m_dataLen) != 0)
            ar.Write(m_data.get(), m_dataLen);
        ar.Write(tail, sizeof tail);
        return true;
    }

    if (ar.Read(head, sizeof head) != sizeof head)
        throw CArchiveException(CArchiveException::endOfFile, "trace record cut short in its fixed fields");
    const uint32_t len = Field<uint32_t>(head + kLengthAt);
    const uint32_t stored = StoredDataBytes(len);
    std::unique_ptr<uint8_t[]> data;
    // The bound is summed in 64 bits, so a length near 4294967295 cannot wrap to a small number
    // and pass.
    if (stored != 0) {
        // A length that reaches past the end of the file is a cut record: nothing is
        // allocated, and the archive is left at the end as a short read would leave it.
        if (!ar.HasBytes(uint64_t{stored} + kRecordTailSize)) {
            ar.Skip(UINT64_MAX);
            throw CArchiveException(CArchiveException::endOfFile, "trace record cut short: data length " + std::to_string(len));
        }
        data = std::make_unique_for_overwrite<uint8_t[]>(stored);
        if (ar.Read(data.get(), stored) != stored)
            throw CArchiveException(CArchiveException::endOfFile, "trace record cut short while reading its data");
    }
    if (ar.Read(tail, sizeof tail) != sizeof tail)
        throw CArchiveException(CArchiveException::endOfFile, "trace record cut short after its data");
    const bool ok = LoadRecordParts(head, std::move(data), tail);
    if (!ok)
        ZLOG_WARNING("bad trace record %llu: data length %u, protocol %d",
                     static_cast<unsigned long long>(m_messageNumber), len, m_protocol);
    return ok;
}

void CZIRKMessage::StoreRecordParts(uint8_t (&head)[kRecordHeadSize], uint8_t (&tail)[kRecordTailSize]) const
{
    Put(head + 0, static_cast<int32_t>(m_source));
    Put(head + 4, static_cast<int32_t>(m_device));
    m_pcTime.Serialize(head + 8);
    Put(head + kLengthAt, m_dataLen);
    // Flag in the high half, protocol in the low: flag 2 with protocol 1 gives 0x00020001. The
    // masks keep a negative protocol from spilling into the flag.
    const uint32_t word = (static_cast<uint32_t>(m_flag) & 0xFFFF) << 16 | (static_cast<uint32_t>(m_protocol) & 0xFFFF);
    Put(tail + 0, uint32_t{1});
    Put(tail + 4, m_messageNumber);
    Put(tail + 12, word);
    Put(tail + 16, m_deviceTs);
    tail[20] = m_logSrc;
}

bool CZIRKMessage::LoadRecordParts(const uint8_t* head, std::unique_ptr<uint8_t[]> data, const uint8_t* tail)
{
    LoadFields(head, tail);
    const uint32_t len = Field<uint32_t>(head + kLengthAt);
    m_data = StoredDataBytes(len) != 0 ? std::move(data) : nullptr;
    m_dataLen = m_data ? len : 0;
    m_capacity = m_dataLen;
    // Last, since an interpretation depends on the flag, protocol and data set above.
    KeepInterpretation();
    return LoadedSound(len);
}

void CZIRKMessage::ReserveOwnData(uint32_t stored)
{
    // Freed first, so the old and new buffers never exist together. The new bytes are
    // uninitialised and m_dataLen is not touched here.
    m_data.reset();
    m_data = std::make_unique_for_overwrite<uint8_t[]>(stored);
    m_capacity = stored;
}

// ---- interpretation ----

template <class F>
auto CZIRKMessage::ByKind(F f) const
{
    // A nonzero flag overrides the protocol. f must return the same type for every kind, as the
    // return type is deduced.
    if (m_flag != 0)
        return f(std::type_identity<COmnitraceMessage>{});
    switch (m_protocol) {
    case PROTOCOL_TEXT:
        return f(std::type_identity<CStringMessage>{});
    case PROTOCOL_OMNITRACE:
        return f(std::type_identity<CSubOmnitraceMessage>{});
    case PROTOCOL_RAMDUMP:
        return f(std::type_identity<CRamDumpMessage>{});
    default:
        return f(std::type_identity<COmnitraceMessage>{});
    }
}

COmnitraceMessage* CZIRKMessage::Build() const
{
    return ByKind([this](auto kind) -> COmnitraceMessage* {
        return new typename decltype(kind)::type(m_data.get(), static_cast<uint16_t>(m_dataLen), this);
    });
}

void CZIRKMessage::Reinterpret()
{
    COmnitraceMessage* built = m_interp.load(std::memory_order_relaxed);
    // typeid compares the exact class, so a text interpretation does not pass for its raw base. An
    // interpretation must already exist, as built is dereferenced.
    const bool sameKind =
        ByKind([built](auto kind) { return typeid(*built) == typeid(typename decltype(kind)::type); });
    if (sameKind)
        built->Rebind(m_data.get(), static_cast<uint16_t>(m_dataLen));
    else
        InitOmnitraceMsg();
}

// Interpretations hold no state of their own, so one built in vain is simply dropped.
COmnitraceMessage* CZIRKMessage::Publish() const
{
    std::unique_ptr<COmnitraceMessage> built(Build());
    COmnitraceMessage* expected = nullptr;
    // Only the first thread's object is stored. A loser's is deleted with built, and expected then
    // holds the winner's, so all get the same pointer.
    if (m_interp.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return built.release();
    return expected;
}

IOmnitraceMessage* CZIRKMessage::CreateOmnitraceMsg() const
{
    return Real();
}

void CZIRKMessage::InitOmnitraceMsg()
{
    // Pointers handed out earlier are dead after this, so nobody may still be using them.
    delete m_interp.exchange(nullptr, std::memory_order_acq_rel);
}

void CZIRKMessage::SetFlag(int flag)
{
    // Set before the drop, so that the next build already sees the new flag.
    m_flag = flag;
    InitOmnitraceMsg();
}

// ---- chip type, log source, levels, counter ----

EChipType CZIRKMessage::CheckFormat() const
{
    // Device 5 asks for slot 0, while -1 is passed on unchanged; without a bank MV210 is assumed.
    CBankWrapper* bank = CBankWrapper::Instance(COmnitraceMessage::DeviceSlot(m_device));
    return bank ? bank->CheckDataFormat() : CHIP_MV210;
}

int CZIRKMessage::GetLogSrc() const
{
    if (CheckFormat() == CHIP_MV400)
        return m_logSrc;
    // Outside MV400 only two values come out: 0 and 3 give 3, while 1 or 2 gives 0.
    return m_logSrc == 0 || m_logSrc == 3 ? 3 : 0;
}

const std::string& CZIRKMessage::GetLevelStr(int level)
{
    static const std::string names[] = {"DEBUG", "INFO", "VALUE", "SIG", "WARNING", "ERROR", "UNKNOWN"};
    constexpr int unknown = static_cast<int>(std::size(names)) - 1;
    // unknown is 6, the last index: 4 gives WARNING, while -1, 6 and 99 give UNKNOWN.
    return names[level >= 0 && level < unknown ? level : unknown];
}

void CZIRKMessage::ResetCounter()
{
    // Existing messages keep their numbers, so numbers can repeat after a reset.
    m_MessageCounter.value.store(0);
}

uint64_t CZIRKMessage::PeekCounter()
{
    // The number the next stamped message gets, if no other thread stamps first.
    return m_MessageCounter.value.load();
}
