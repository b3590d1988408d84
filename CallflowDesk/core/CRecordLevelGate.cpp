/*
 * Keeps one answer per message id, filled in on first use from the table snapshot that Refresh
 * took. LookUp needs that snapshot to be present, which MayPass checks before it asks.
 */
#include "CRecordLevelGate.h"

#include "database/CBankWrapper.h"
#include "database/CDatabaseTables.h"

#include <algorithm>

CRecordLevelGate::CRecordLevelGate(unsigned lowest, unsigned highest) : m_lowest(lowest), m_highest(highest) {}

CRecordLevelGate::~CRecordLevelGate() = default;

void CRecordLevelGate::Refresh()
{
    // Devices 0 to 2 share the slots' one database, the one the reader looks levels up in.
    const CBankWrapper* bank = CBankWrapper::Instance(0);
    auto tables = bank ? bank->Snapshot() : nullptr;
    const EChipType chip = bank ? bank->CheckDataFormat() : CHIP_MV210;
    // The kept answers came from the old tables and id layout, so a change of either voids them.
    if (tables != m_tables || chip != m_chip)
        m_byId.clear();
    m_tables = std::move(tables);
    m_chip = chip;
}

CRecordLevelGate::Answer CRecordLevelGate::LookUp(uint32_t msgId)
{
    // Growth at least doubles the table, so rising ids seldom resize it: id 5000 with 4096 entries
    // gives 8192, the new ones unknown.
    if (msgId >= m_byId.size())
        m_byId.resize(std::max<size_t>(msgId + 1, m_byId.size() * 2), kUnknown);
    Answer& answer = m_byId[msgId];
    if (answer == kUnknown)
        answer = Look(msgId);
    return answer;
}

CRecordLevelGate::Answer CRecordLevelGate::Look(uint32_t msgId) const
{
    const EnumValsRecord* definition = m_tables->FindRecord(msgId);
    if (!definition)
        return kMaybe; // the record's own header tells: the helper reads it
    const auto level = static_cast<uint16_t>(definition->PrintLevel);
    return level < m_lowest || level > m_highest ? kRefused : kMaybe;
}
