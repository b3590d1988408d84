#pragma once
#include "CBaseMsgData.h"
#include "COmnitraceMessage.h"
#include "database/EChipType.h"
#include "platform/CSystemTime.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

class CArchive;
class COmnitraceMessage;

// One trace message: where it came from, its numbers and times, and its data bytes, with an
// interpretation of the data that is built on first use. Always held through a shared pointer.
//
// Stored as a little-endian record of 49 bytes plus the data:
//   i32 source, i32 device, 8 x u16 PC time, u32 length n, n data bytes, u32 1,
//   u64 message number, u32 protocol | flag << 16, u32 device time stamp, u8 log source.
// Data bytes are present only when 1 <= n <= 65536.
//
// All fields are set before the message is shared, except the number (set by the dispatcher
// before any receiver sees it) and the interpretation, which is built on the first question
// about the data and published with one compare-and-swap: threads that ask first at once may
// each build one, and all but the published one are dropped. Until then a message holds no
// lock and nothing of its own on the heap, so building and dropping one is a few stores. A
// message loaded again keeps an interpretation of the kind the new record takes, pointed at
// the new data: a reader that loads record after record into one message allocates none per
// record.
//
// Only a live message (Create, and the constructor with data) is stamped with the time and a
// number from the process's counter; one built to load a record into takes the record's.
// Create and FromRecord build a message in one block of the message pool, its data inline
// behind it; every other way of building one keeps its data in a buffer of its own.
class CZIRKMessage final : public CBaseMsgData {
    struct CreateKey {
        explicit CreateKey() = default;
    };

public:
    // The record without its data.
    static constexpr int kRecordSize = 49;
    // The largest data a record carries.
    static constexpr uint32_t kMaxRecordData = 65536;
    // The largest omnitrace (protocol 1) message; a longer one is taken as broken.
    static constexpr uint32_t kMaxOmnitraceData = 2048;
    // The record around its data: the fields up to the length, and those after the data.
    static constexpr unsigned kRecordHeadSize = 28;
    static constexpr unsigned kRecordTailSize = 21;
    // Where the data length lies in the record's head.
    static constexpr unsigned kLengthAt = 24;
    // The data bytes that follow a record's length field n: n when 1 <= n <= 65536, else
    // none. Every reader of records skips by this, so that none loses its place.
    static constexpr uint32_t StoredDataBytes(uint32_t n) { return n >= 1 && n <= kMaxRecordData ? n : 0; }

    enum Source { SOURCE_EMPTY = 0, SOURCE_DEVICE = 1, SOURCE_COMMAND = 3 };
    enum Protocol { PROTOCOL_TEXT = 0, PROTOCOL_OMNITRACE = 1, PROTOCOL_RAMDUMP = 2 };

    // A live message. With copyData the len bytes are copied; without, the message takes over
    // data, which the caller allocated with new[]. A protocol-1 message longer than 2048 bytes
    // keeps no data (a warning is logged); a null pointer or a length of 0 or less gives none.
    CZIRKMessage(int protocol, int source, int device, unsigned char* data, int len, uint32_t deviceTs,
                 int copyData, uint8_t logSrc);
    // The live message of the constructor above with copyData set, the shared pointer's count,
    // the message and a copy of its data in one allocation: what the receive callback builds
    // for every message the device sends.
    static std::shared_ptr<CZIRKMessage> Create(int protocol, int source, int device, const unsigned char* data,
                                                int len, uint32_t deviceTs, uint8_t logSrc);
    // Create's own constructor: inline is where the data's copy goes (tail bytes of the block).
    CZIRKMessage(CreateKey, uint8_t* const* inlineData, int protocol, int source, int device,
                 const unsigned char* data, uint32_t len, uint32_t deviceTs, uint8_t logSrc);
    // A message holding a record read by the caller, as the copying LoadRecordParts loads it
    // (sound gets its answer), built like Create's in one block of the message pool with the
    // data inline: what a reader that hands each record on builds. It takes no number or time
    // of its own; the record's are the message's.
    static std::shared_ptr<CZIRKMessage> FromRecord(const uint8_t* head, const uint8_t* data, const uint8_t* tail,
                                                    bool& sound);
    // The same without the answer, for a reader that hands every record on as it is.
    static std::shared_ptr<CZIRKMessage> FromRecord(const uint8_t* head, const uint8_t* data, const uint8_t* tail);
    // The same from a whole record with its stored data bytes (StoredDataBytes of its length)
    // known. Defined in CMessageBlockAllocator.h, which its callers include: a log's reader
    // builds one per record with no call.
    static inline std::shared_ptr<CZIRKMessage> FromWholeRecord(const uint8_t* record, uint32_t stored);
    // FromRecord's own constructor: the stored data bytes go to inline (tail bytes of the block).
    // Defined in CMessageBlockAllocator.h.
    inline CZIRKMessage(CreateKey, uint8_t* const* inlineData, const uint8_t* head, const uint8_t* data,
                        uint32_t stored, const uint8_t* tail);
    // An empty message, to load a record into: it takes no number or time, which the load
    // would overwrite.
    CZIRKMessage();
    // A deep copy with the copied message's number.
    CZIRKMessage(const CZIRKMessage& other);
    CZIRKMessage& operator=(const CZIRKMessage&) = delete;
    // Inline: a reader that hands each record on drops a message per record.
    ~CZIRKMessage()
    {
        if (COmnitraceMessage* built = m_interp.load(std::memory_order_relaxed)) [[unlikely]]
            delete built;
    }

    // Stores or loads the record by the archive's direction. Loading answers false when the
    // record breaks a bound (length 0 or above 65536: no data; protocol 1 above 2048 bytes:
    // data read), and always leaves the archive at the start of the next record. A record
    // whose data reaches past the end of the file throws CArchiveException(endOfFile) before
    // anything is allocated, as does any other short record.
    bool Serialize(CArchive& ar);
    bool Serialize(std::shared_ptr<CArchive> ar);
    int GetMsgSize(bool withData) const { return kRecordSize + (withData ? static_cast<int>(m_dataLen) : 0); }
    // The record in two parts for writers that buffer it themselves: the data (GetRawData,
    // StoredDataBytes(GetDataLength()) bytes) goes between them.
    void StoreRecordParts(uint8_t (&head)[kRecordHeadSize], uint8_t (&tail)[kRecordTailSize]) const;
    // Loads a record read by the caller: its head, the data that followed (StoredDataBytes of
    // the head's length; null when none) and its tail. Answers like loading Serialize, but
    // logs nothing: the caller decides what a broken bound means to it.
    bool LoadRecordParts(const uint8_t* head, std::unique_ptr<uint8_t[]> data, const uint8_t* tail);
    // The same with the data copied from the caller's buffer: a message loaded again and again
    // keeps its buffer while the data fits, so a reader that reuses one message allocates
    // nothing per record. Inline: a reader loads millions of records.
    bool LoadRecordParts(const uint8_t* head, const uint8_t* data, const uint8_t* tail);
    // The same from a whole record as a log holds it (size bytes: head, stored data, tail).
    bool LoadRecord(const uint8_t* record, uint32_t size)
    {
        const uint32_t stored = size - kRecordHeadSize - kRecordTailSize;
        return LoadRecordParts(record, stored != 0 ? record + kRecordHeadSize : nullptr,
                               record + kRecordHeadSize + stored);
    }
    // The bytes a whole record takes, from its head.
    static uint32_t RecordSize(const uint8_t* record)
    {
        return static_cast<uint32_t>(kRecordSize) + StoredDataBytes(Field<uint32_t>(record + kLengthAt));
    }
    // The number a whole record carries.
    static uint64_t RecordNumber(const uint8_t* record, uint32_t size)
    {
        return Field<uint64_t>(record + size - kRecordTailSize + 4);
    }

    // CBaseMsgData: number, times, device, log source and the whole data are the message's
    // own (as every interpretation answers them); the rest is answered by the interpretation.
    uint32_t GetMsgId() const override { return Real()->GetMsgId(); }
    uint16_t GetDataLen() const override { return Real()->GetDataLen(); }
    const uint8_t* GetData(unsigned offset) const override { return Real()->GetData(offset); }
    int GetDevice() const override { return COmnitraceMessage::DeviceSlot(m_device); }
    uint32_t GetTargetTs() const override { return m_deviceTs; }
    const uint8_t* GetDataBuffer() const override { return m_data.get(); }
    uint16_t GetDataBufferLen() const override { return static_cast<uint16_t>(m_dataLen); }
    uint16_t GetArgLen() const override { return Real()->GetArgLen(); }
    uint16_t GetDebugLevel() const override { return Real()->GetDebugLevel(); }
    uint16_t GetHeaderLen() const override { return Real()->GetHeaderLen(); }
    uint32_t GetModuleID(bool unused = false) const override { return Real()->GetModuleID(unused); }
    int GetOmnitraceMessageType() const override { return Real()->GetOmnitraceMessageType(); }
    uint64_t GetMessageNumber() const override { return m_messageNumber; }
    const CSystemTime& GetPCTimeStamp() const override { return m_pcTime; }
    // Under chip type 200 the stored byte; otherwise 3 for a stored 0 or 3, else 0.
    int GetLogSrc() const override;

    int IsEmpty() const { return !m_data || m_dataLen == 0; }
    int IsOmnitraceProtocol() const { return m_protocol == PROTOCOL_OMNITRACE; }
    // Chip type of the database that serves the message's device. A negative device number
    // has no database and reads as CHIP_MV210, the chip type of a database not yet loaded.
    EChipType CheckFormat() const;
    void SetPCTime(const SYSTEMTIME& time) { m_pcTime = time; }
    // The dispatcher's running number, written before the message reaches any receiver.
    void SetMessageNumber(uint64_t number) { m_messageNumber = number; }
    // A non-zero flag keeps the data from being interpreted by protocol. Set it before the
    // message is shared: the interpretation is built afresh.
    void SetFlag(int flag);

    // The fields as held.
    int GetSource() const { return m_source; }
    int GetStoredDevice() const { return m_device; }
    int GetProtocol() const { return m_protocol; }
    int GetFlag() const { return m_flag; }
    uint8_t GetStoredLogSrc() const { return m_logSrc; }
    uint32_t GetDataLength() const { return m_dataLen; }
    const uint8_t* GetRawData() const { return m_data.get(); }
    const CSystemTime& GetPCTime() const { return m_pcTime; }

    // The name of a debug level: "DEBUG", "INFO", "VALUE", "SIG", "WARNING", "ERROR", else "UNKNOWN".
    static const std::string& GetLevelStr(int level);
    static void ResetCounter();
    // The number the next message built will carry.
    static uint64_t PeekCounter();

protected:
    // The interpretation, built on the first call (by protocol and flag) and the same after.
    IOmnitraceMessage* CreateOmnitraceMsg() const;
    // Drops a built interpretation; only on a message no other thread holds.
    void InitOmnitraceMsg();
    void SetMessage() { (void)CreateOmnitraceMsg(); }

private:
    // f(std::type_identity<T>{}) for the interpretation class T the fields call for.
    template <class F>
    auto ByKind(F f) const;
    COmnitraceMessage* Build() const;
    // After a load: the built interpretation, if any, is pointed at the new data when it is of
    // the kind the new fields call for, else dropped.
    void KeepInterpretation()
    {
        if (m_interp.load(std::memory_order_relaxed))
            Reinterpret();
    }
    void Reinterpret();
    // The interpretation, built and published on the first call.
    COmnitraceMessage* Real() const
    {
        COmnitraceMessage* built = m_interp.load(std::memory_order_acquire);
        return built ? built : Publish();
    }
    COmnitraceMessage* Publish() const;
    // Frees the data unless it lies inline in the message's own allocation.
    struct DataRelease {
        bool owned;
        DataRelease() noexcept : owned(true) {}
        explicit DataRelease(bool isOwned) noexcept : owned(isOwned) {}
        DataRelease(std::default_delete<uint8_t[]>) noexcept : owned(true) {}
        void operator()(uint8_t* data) const noexcept
        {
            if (owned)
                delete[] data;
        }
    };
    using Data = std::unique_ptr<uint8_t[], DataRelease>;

    // Keeps the data unless the protocol-1 bound forbids it; false when it does.
    bool TakeData(Data data, uint32_t len);
    // Whether a live message of that protocol and length keeps its data.
    static bool KeepsData(int protocol, uint32_t len) { return protocol != PROTOCOL_OMNITRACE || len <= kMaxOmnitraceData; }
    void Stamp();
    template <typename T>
    static T Field(const uint8_t* at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    // The time a record holds in 16 bytes, built at once rather than cleared and loaded.
    static CSystemTime LoadedTime(const uint8_t* in16)
    {
        SYSTEMTIME fields;
        std::memcpy(&fields, in16, sizeof fields);
        return CSystemTime(fields);
    }
    void LoadFields(const uint8_t* head, const uint8_t* tail);
    // A buffer of our own for at least stored bytes; the old one goes before the new one is taken.
    void ReserveOwnData(uint32_t stored);
    bool LoadedSound(uint32_t len) const { return m_data && KeepsData(m_protocol, len); }

    uint32_t m_dataLen = 0;
    int m_source = SOURCE_EMPTY;
    int m_device = 0;
    int m_protocol = 0;
    uint64_t m_messageNumber = 0;
    uint8_t m_logSrc = 0;
    uint32_t m_deviceTs = 0;
    CSystemTime m_pcTime;
    Data m_data;
    uint32_t m_capacity = 0; // of an owned buffer that a load may fill again
    int m_flag = 0;
    mutable std::atomic<COmnitraceMessage*> m_interp{nullptr}; // owned; null until asked for

    // A cache line of its own: every device's thread takes a number from it per message.
    struct alignas(64) Counter {
        std::atomic<uint64_t> value{0};
    };
    static Counter m_MessageCounter;
};

// Inline: a reader loads millions of records.
inline void CZIRKMessage::LoadFields(const uint8_t* head, const uint8_t* tail)
{
    // A message being loaded is held by no other thread: its interpretation, if any, is
    // seen to once the data is in (KeepInterpretation).
    const uint32_t word = Field<uint32_t>(tail + 12);
    m_source = Field<int32_t>(head + 0);
    m_device = Field<int32_t>(head + 4);
    m_pcTime.Load(head + 8);
    m_messageNumber = Field<uint64_t>(tail + 4);
    m_protocol = static_cast<int>(word & 0xFFFF);
    m_flag = static_cast<int>(word >> 16);
    m_deviceTs = Field<uint32_t>(tail + 16);
    m_logSrc = tail[20];
}

inline bool CZIRKMessage::LoadRecordParts(const uint8_t* head, const uint8_t* data, const uint8_t* tail)
{
    LoadFields(head, tail);
    const uint32_t len = Field<uint32_t>(head + kLengthAt);
    const uint32_t stored = StoredDataBytes(len);
    if (stored == 0 || !data) [[unlikely]] {
        m_data.reset();
        m_dataLen = 0;
        m_capacity = 0;
        KeepInterpretation();
        return false;
    }
    // Only a buffer of our own is filled again; inline data belongs to the allocation.
    if (!m_data || !m_data.get_deleter().owned || m_capacity < stored) [[unlikely]]
        ReserveOwnData(stored);
    std::memcpy(m_data.get(), data, stored);
    m_dataLen = len;
    KeepInterpretation();
    return LoadedSound(len);
}
