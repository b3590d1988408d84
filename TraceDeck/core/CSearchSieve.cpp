#include "CSearchSieve.h"

#include "CSearchJob.h"
#include "core/CTextCase.h"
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

CSearchSieve::CSearchSieve(const CSearchJob& job, const std::vector<CColItem>& columns, const CBankWrapper& database)
    : m_job(job), m_database(database)
{
    // An expression's hits all hold its required text, if it has one.
    const bool expression = job.UseExpression();
    m_upper = expression ? !job.ExpressionMatchCase() : !job.MatchCase();
    const std::string key = expression ? job.ExpressionRequiredText() : job.Keyword();
    m_key = m_upper ? CTextCase::Upper(key) : key;
    if (m_key.empty())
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
    auto tables = m_database.Snapshot();
    if (m_bank != &m_database || tables != m_tables) {
        m_small.clear();
        m_large.clear();
        m_bank = &m_database;
        m_tables = std::move(tables);
    }
    m_chip = m_database.CheckDataFormat();
}

bool CSearchSieve::MayHit(const CZIRKMessage& message)
{
    COmnitraceHeader::Fields fields;
    // Only definitions rendered by the database are shaped; the slots 0 to 2 share it.
    const int slot = COmnitraceMessage::DeviceSlot(message.GetStoredDevice());
    if (!m_active || !m_bank || slot < 0 || slot > 2 || !COmnitraceHeader::Read(message, m_chip, fields))
        return true;
    Answer answer = Known(fields.msgId);
    if (answer == kUnknown) {
        answer = DefinitionMayHit(fields.moduleId, fields.msgId);
        Keep(fields.msgId, answer);
    }
    return answer == kMay || (answer == kInPayload && PayloadMayHold(message));
}

CSearchSieve::Answer CSearchSieve::Known(uint32_t id) const
{
    if (id < m_small.size())
        return m_small[id];
    if (id < kFlatIds)
        return kUnknown;
    const auto known = m_large.find(id);
    return known == m_large.end() ? kUnknown : known->second;
}

void CSearchSieve::Keep(uint32_t id, Answer answer)
{
    if (id >= kFlatIds) {
        m_large.emplace(id, answer);
        return;
    }
    if (id >= m_small.size())
        m_small.resize(std::max<size_t>(id + 1, m_small.size() * 2), kUnknown);
    m_small[id] = answer;
}

CSearchSieve::Answer CSearchSieve::DefinitionMayHit(uint32_t module, uint32_t id) const
{
    const auto record = CMessageReaderEx::PlainDefinition(m_bank, static_cast<int>(module), id);
    COmnitraceMessageImplEx::TextShape shape;
    if (!record || !COmnitraceMessageImplEx::DataTextShape(*record, m_bank, shape))
        return kMay;
    if (!shape.MayHold(m_key, m_upper))
        return kCannot;
    if (!shape.HasStrings() || shape.MayHoldBeyondStrings(m_key, m_upper))
        return kMay;
    return kInPayload;
}

bool CSearchSieve::PayloadMayHold(const CZIRKMessage& message) const
{
    const uint8_t* data = message.GetRawData();
    const std::string_view bytes(reinterpret_cast<const char*>(data),
                                 data ? CZIRKMessage::StoredDataBytes(message.GetDataLength()) : 0);
    if (!m_upper)
        return bytes.find(m_key) != std::string_view::npos;
    // Upper-casing by Unicode rules may change bytes above ASCII and their neighbours.
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!std::all_of(bytes.begin(), bytes.end(), ascii))
        return true;
    const auto sameUpper = [](char text, char key) {
        return (text >= 'a' && text <= 'z' ? static_cast<char>(text - 'a' + 'A') : text) == key;
    };
    return std::search(bytes.begin(), bytes.end(), m_key.begin(), m_key.end(), sameUpper) != bytes.end();
}
