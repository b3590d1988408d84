#include "CSearchSieve.h"

#include "CSearchJob.h"
#include "database/CBankWrapper.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/COmnitraceHeader.h"
#include "trace/message/COmnitraceMessage.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>

namespace {

constexpr int kMessageKind = 5; // the column kind of the decoded text
// Ids below this have their answer in a flat table: every id of the one-word layouts (21 bits).
constexpr uint32_t kFlatIds = 1u << 21;

} // namespace

CSearchSieve::CSearchSieve(const CSearchJob& job, const std::vector<CColItem>& columns) : m_job(job)
{
    m_key = job.MatchCase() ? job.Keyword() : CSearchJob::UpperCase(job.Keyword());
    if (job.UseExpression() || m_key.empty())
        return;
    // The row also holds these; "Color" is never searched.
    bool message = false;
    for (const std::string_view name : {"Index", "MessageId"})
        if (job.TakesPart(name))
            return;
    for (const CColItem& column : columns) {
        if (column.Name == "Color" || !job.TakesPart(column.Name))
            continue;
        if (column.Name != "Message" || column.Ordinal != kMessageKind)
            return;
        message = true;
    }
    m_active = message;
}

void CSearchSieve::Refresh()
{
    if (!m_active)
        return;
    const CBankWrapper* bank = CBankWrapper::Instance(0);
    auto tables = bank ? bank->Snapshot() : nullptr;
    if (bank != m_bank || tables != m_tables) {
        m_small.clear();
        m_large.clear();
        m_bank = bank;
        m_tables = std::move(tables);
    }
    m_chip = bank ? bank->CheckDataFormat() : CHIP_MV210;
}

bool CSearchSieve::MayHit(const CZIRKMessage& message)
{
    COmnitraceHeader::Fields fields;
    // Only definitions rendered by the database are shaped; a device's database is its slot's.
    if (!m_active || !m_bank ||
        CBankWrapper::Instance(COmnitraceMessage::DeviceSlot(message.GetStoredDevice())) != m_bank ||
        !COmnitraceHeader::Read(message, m_chip, fields))
        return true;
    const uint8_t known = Known(fields.msgId);
    if (known != 0)
        return known == 1;
    const bool may = DefinitionMayHit(fields.moduleId, fields.msgId);
    Keep(fields.msgId, may);
    return may;
}

uint8_t CSearchSieve::Known(uint32_t id) const
{
    if (id < m_small.size())
        return m_small[id];
    if (id < kFlatIds)
        return 0;
    const auto known = m_large.find(id);
    return known == m_large.end() ? 0 : known->second ? 1 : 2;
}

void CSearchSieve::Keep(uint32_t id, bool may)
{
    if (id >= kFlatIds) {
        m_large.emplace(id, may);
        return;
    }
    if (id >= m_small.size())
        m_small.resize(std::max<size_t>(id + 1, m_small.size() * 2), 0);
    m_small[id] = may ? 1 : 2;
}

bool CSearchSieve::DefinitionMayHit(uint32_t module, uint32_t id) const
{
    const auto record = CMessageReaderEx::PlainDefinition(m_bank, static_cast<int>(module), id);
    COmnitraceMessageImplEx::TextShape shape;
    if (!record || !COmnitraceMessageImplEx::DataTextShape(*record, m_bank, shape))
        return true;
    return shape.MayHold(m_key, !m_job.MatchCase());
}
