#pragma once
#include "database/EChipType.h"
#include "trace/decode/CRecordPeek.h"
#include "trace/message/CZIRKMessage.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDatabaseTables;

// Turns down a saved log's record from its stored bytes when the database's definition of its
// id gives it a debug level outside the levels that make rows, so that no helper loads it.
// Whatever it cannot tell cheaply it lets by, to be checked in full later: flagged records,
// protocols other than omnitrace, devices without a database, ids without a definition and
// ids of kFlatIds and more. Each id is looked up once in the tables taken at Refresh, so a
// database reload counts from the next Refresh on.
//
// Threading: one thread at a time.
class CRecordLevelGate {
public:
    CRecordLevelGate(unsigned lowest, unsigned highest);
    ~CRecordLevelGate();
    CRecordLevelGate(const CRecordLevelGate&) = delete;
    CRecordLevelGate& operator=(const CRecordLevelGate&) = delete;

    // Takes the device slots' tables and chip type again.
    void Refresh();
    // False only where CRecordPeek::ReaderDebugLevel gives a level outside [lowest, highest].
    // Inline up to the answer of an id looked up before: the walk asks it of every record.
    bool MayPass(const CRecordPeek& record)
    {
        if (!m_tables || static_cast<unsigned>(record.Device()) > 2 || record.Flag() != 0 ||
            record.Protocol() != CZIRKMessage::PROTOCOL_OMNITRACE)
            return true;
        // The reader's id (COmnitraceHeader::MsgId), which takes the length as 16 bits.
        const uint32_t first = static_cast<uint16_t>(record.StoredData()) >= 4 ? record.FirstWord() : 0;
        const uint32_t msgId = m_chip == CHIP_MV210 ? first : first >> 11;
        if (msgId >= kFlatIds)
            return true;
        if (msgId < m_byId.size()) [[likely]] {
            if (const Answer answer = m_byId[msgId]; answer != kUnknown) [[likely]]
                return answer != kRefused;
        }
        return LookUp(msgId) != kRefused;
    }

private:
    // Every id of the one-word layouts (21 bits).
    static constexpr uint32_t kFlatIds = 1u << 21;
    enum Answer : uint8_t { kUnknown, kRefused, kMaybe };

    Answer Look(uint32_t msgId) const;
    // Looks the id up and keeps the answer.
    Answer LookUp(uint32_t msgId);

    const unsigned m_lowest;
    const unsigned m_highest;
    std::shared_ptr<const CDatabaseTables> m_tables;
    EChipType m_chip = CHIP_MV210;
    std::vector<Answer> m_byId; // kUnknown where not yet looked up
};
