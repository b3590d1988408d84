/*
 * Reads a trace record that the inline Read did not find in one piece, and works out a record's
 * debug level without building its message. ReadPieces leaves the head, data and tail pointers on
 * the read-ahead or on the object's own buffers. ReaderDebugLevel works from those pointers, so a
 * record must have been read or viewed first.
 */
#include "CRecordPeek.h"

#include "database/CBankWrapper.h"
#include "database/EnumValsRecord.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "trace/message/COmnitraceMessage.h"
#include "trace/message/CSubOmnitraceMessage.h"

#include <cstring>
#include <string>

void CRecordPeek::ReadPieces(CArchive& ar)
{
    // Cleared first: a throw before the data is in leaves an empty record, which Sound() refuses.
    m_stored = 0;
    m_data = nullptr;
    m_tail = m_ownTail;
    m_head = m_ownHead;
    // Copied: the next take may move the read-ahead.
    if (ar.Read(m_ownHead, sizeof m_ownHead) != sizeof m_ownHead)
        throw CArchiveException(CArchiveException::endOfFile, "trace record cut short in its fixed fields");
    const uint32_t len = Length();
    const uint32_t stored = CZIRKMessage::StoredDataBytes(len);
    constexpr unsigned kTail = CZIRKMessage::kRecordTailSize;
    const uint8_t* rest = ar.Take(stored + kTail);
    if (rest) {
        m_data = rest;
        m_tail = rest + stored;
        m_stored = stored;
        return;
    }
    // Checked before the buffer grows, so a damaged length cannot cause a huge allocation; the
    // 64-bit sum cannot wrap.
    if (stored != 0 && !ar.HasBytes(uint64_t{stored} + kTail)) {
        ar.Skip(UINT64_MAX);
        throw CArchiveException(CArchiveException::endOfFile, "trace record cut short: data length " + std::to_string(len));
    }
    // Longer than the read-ahead, or the file ends inside the tail: copied, as a plain read does.
    if (stored != 0) {
        // The buffer grows but does not shrink, so m_stored, not its size, tells how much data the
        // record has.
        if (m_ownData.size() < stored)
            m_ownData.resize(stored);
        if (ar.Read(m_ownData.data(), stored) != stored)
            throw CArchiveException(CArchiveException::endOfFile, "trace record cut short while reading its data");
        m_data = m_ownData.data();
        m_stored = stored;
    }
    if (ar.Read(m_ownTail, kTail) != kTail)
        throw CArchiveException(CArchiveException::endOfFile, "trace record cut short after its data");
}

uint16_t CRecordPeek::ReaderDebugLevel() const
{
    const int slot = COmnitraceMessage::DeviceSlot(Device());
    const CBankWrapper* bank = CBankWrapper::Instance(slot);
    const EChipType chip = bank ? bank->CheckDataFormat() : CHIP_MV210;
    const int protocol = Protocol();
    // What the interpretation answers when no definition renders the message.
    uint16_t undefined = 0;
    uint32_t msgId = 0;
    if (Flag() == 0) {
        if (protocol == CZIRKMessage::PROTOCOL_TEXT || protocol == CZIRKMessage::PROTOCOL_RAMDUMP)
            return 0;
        if (protocol == CZIRKMessage::PROTOCOL_OMNITRACE) {
            // A view of the data as the message would interpret it, without building it.
            const CSubOmnitraceMessage view(Data(), static_cast<uint16_t>(m_stored), nullptr);
            // The id is read by the chip's data format, which is why the bank is looked up first.
            msgId = view.MsgId(chip);
            undefined = view.DebugLevel();
        }
        if (auto record = bank ? bank->GetReportRecord(msgId) : nullptr)
            return static_cast<uint16_t>(record->PrintLevel);
    }
    // Without a definition, a header level of 3 stays 3 on CHIP_MV210 and becomes 0xFFFF on other
    // chips.
    return chip == CHIP_MV210 ? undefined : uint16_t{0xFFFF};
}
