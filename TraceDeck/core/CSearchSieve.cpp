#include "CSearchSieve.h"

#include "CSearchJob.h"
#include "database/CBankWrapper.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"

namespace {

constexpr int kMessageKind = 5; // the column kind of the decoded text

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
        m_mayHit.clear();
        m_bank = bank;
        m_tables = std::move(tables);
    }
}

bool CSearchSieve::MayHit(const CZIRKMessage& message)
{
    if (!m_active || message.GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE ||
        !CMessageReaderEx::ByDefinition(message))
        return true;
    const CBankWrapper* bank = CBankWrapper::Instance(message.GetDevice());
    if (!bank || bank != m_bank)
        return true;
    const uint32_t id = message.GetMsgId();
    const auto known = m_mayHit.find(id);
    if (known != m_mayHit.end())
        return known->second;
    const bool may = DefinitionMayHit(message, bank);
    m_mayHit.emplace(id, may);
    return may;
}

bool CSearchSieve::DefinitionMayHit(const CZIRKMessage& message, const CBankWrapper* bank) const
{
    const auto record =
        CMessageReaderEx::PlainDefinition(bank, static_cast<int>(message.GetModuleID(false)), message.GetMsgId());
    COmnitraceMessageImplEx::TextShape shape;
    if (!record || !COmnitraceMessageImplEx::DataTextShape(*record, bank, shape))
        return true;
    return shape.MayHold(m_key, !m_job.MatchCase());
}
