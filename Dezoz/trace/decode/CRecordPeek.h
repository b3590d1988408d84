#pragma once
#include "platform/CArchive.h"
#include "trace/message/CZIRKMessage.h"

#include <cstdint>
#include <cstring>
#include <vector>


// One stored trace record read as bytes, and what can be told from them before a message is
// built: device, protocol, flag, number, and the debug level the message reader would give
// it. A reader that refuses most records checks these first and builds a message only for
// the rest (LoadInto), so a refused record costs no interpretation, formatter or allocation.
//
// One thread at a time. The bytes are looked at where the archive's read-ahead holds them,
// so a record read is valid only until the archive is used again.
class CRecordPeek {
public:
    // Reads the next record from a loading archive. Throws CArchiveException(endOfFile) where
    // CZIRKMessage::Serialize would, and leaves the archive where it would.
    // Inline while the record lies in the read-ahead in one piece, as nearly all do.
    void Read(CArchive& ar)
    {
        const unsigned held = ar.Buffered();
        if (held >= CZIRKMessage::kRecordHeadSize) [[likely]] {
            const uint8_t* head = ar.Peek();
            const uint32_t stored = CZIRKMessage::StoredDataBytes(Field<uint32_t>(head, CZIRKMessage::kLengthAt));
            const unsigned size = CZIRKMessage::kRecordHeadSize + stored + CZIRKMessage::kRecordTailSize;
            if (held >= size) [[likely]] {
                m_head = head;
                m_data = head + CZIRKMessage::kRecordHeadSize;
                m_tail = m_data + stored;
                m_stored = stored;
                ar.Advance(size);
                return;
            }
        }
        ReadPieces(ar);
    }

    // Inline: a reader asks them of millions of records.
    int Device() const { return Field<int32_t>(m_head, kDeviceAt); }
    int Protocol() const { return static_cast<int>(Word() & 0xFFFF); }
    int Flag() const { return static_cast<int>(Word() >> 16); }
    uint64_t Number() const { return Field<uint64_t>(m_tail, kNumberAt); }
    uint32_t Length() const { return Field<uint32_t>(m_head, CZIRKMessage::kLengthAt); }
    // Bytes of data a message loaded from the record holds (0: none).
    uint32_t StoredData() const { return m_stored; }
    // The data's first four bytes as stored; 0 when there are fewer.
    uint32_t FirstWord() const { return m_stored >= 4 ? Field<uint32_t>(m_data, 0) : 0; }
    // Whether a message loaded from the record keeps it (CZIRKMessage::LoadRecordParts's answer).
    bool Sound() const
    {
        return m_stored != 0 &&
               !(Protocol() == CZIRKMessage::PROTOCOL_OMNITRACE && Length() > CZIRKMessage::kMaxOmnitraceData);
    }

    // The debug level CMessageReaderEx::GetDebugLevel answers once the reader is set to the
    // message: the print level of the id's definition, found in the database of the device's
    // slot; without one, the level word of the record's own header on chip type 0 and 0xFFFF
    // on the others. Text and RAM-dump messages have 0; flagged ones 0 (chip type 0) or 0xFFFF.
    uint16_t ReaderDebugLevel() const;

    // Bytes of the record as stored: head, data and tail.
    size_t StoredSize() const { return CZIRKMessage::kRecordHeadSize + m_stored + CZIRKMessage::kRecordTailSize; }
    // Copies the record as stored to out, which has room for StoredSize(), so another thread
    // can look at it later with View.
    void CopyTo(uint8_t* out) const
    {
        // Read in place, as nearly every record is: its parts lie back to back.
        if (m_data == m_head + CZIRKMessage::kRecordHeadSize && m_tail == m_data + m_stored) [[likely]] {
            std::memcpy(out, m_head, StoredSize());
            return;
        }
        std::memcpy(out, m_head, CZIRKMessage::kRecordHeadSize);
        out += CZIRKMessage::kRecordHeadSize;
        if (m_stored != 0)
            std::memcpy(out, m_data, m_stored);
        std::memcpy(out + m_stored, m_tail, CZIRKMessage::kRecordTailSize);
    }
    // Looks at a whole record held in memory as CopyTo stored it; its size in bytes. The
    // bytes must stay while the record is looked at.
    size_t View(const uint8_t* record)
    {
        m_head = record;
        m_stored = CZIRKMessage::StoredDataBytes(Field<uint32_t>(record, CZIRKMessage::kLengthAt));
        m_data = record + CZIRKMessage::kRecordHeadSize;
        m_tail = m_data + m_stored;
        return CZIRKMessage::kRecordHeadSize + m_stored + CZIRKMessage::kRecordTailSize;
    }

    // Loads the record into message as Serialize would; the message's own buffer is reused.
    bool LoadInto(CZIRKMessage& message) const { return message.LoadRecordParts(m_head, Data(), m_tail); }

private:
    // Where the fields lie in the record's head and tail.
    static constexpr unsigned kDeviceAt = 4;
    static constexpr unsigned kNumberAt = 4;
    static constexpr unsigned kWordAt = 12;

    template <typename T>
    static T Field(const uint8_t* bytes, unsigned at)
    {
        T value;
        std::memcpy(&value, bytes + at, sizeof value);
        return value;
    }
    uint32_t Word() const { return Field<uint32_t>(m_tail, kWordAt); }
    // A record across the read-ahead's end or longer than it.
    void ReadPieces(CArchive& ar);
    const uint8_t* Data() const { return m_stored == 0 ? nullptr : m_data; }

    const uint8_t* m_head = m_ownHead;
    const uint8_t* m_data = nullptr; // m_stored bytes
    const uint8_t* m_tail = m_ownTail;
    uint32_t m_stored = 0;
    // Where the parts are copied when the read-ahead cannot hold the record in one piece.
    uint8_t m_ownHead[CZIRKMessage::kRecordHeadSize] = {};
    std::vector<uint8_t> m_ownData;
    uint8_t m_ownTail[CZIRKMessage::kRecordTailSize] = {};
};
