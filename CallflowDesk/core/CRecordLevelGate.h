#pragma once
#include "database/EChipType.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDatabaseTables;
class CRecordPeek;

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
    bool MayPass(const CRecordPeek& record);

private:
    // Every id of the one-word layouts (21 bits).
    static constexpr uint32_t kFlatIds = 1u << 21;
    enum Answer : uint8_t { kUnknown, kRefused, kMaybe };

    Answer Look(uint32_t msgId) const;

    const unsigned m_lowest;
    const unsigned m_highest;
    std::shared_ptr<const CDatabaseTables> m_tables;
    EChipType m_chip = CHIP_MV210;
    std::vector<Answer> m_byId; // kUnknown where not yet looked up
};
