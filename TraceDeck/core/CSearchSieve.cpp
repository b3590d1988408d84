/*
 * Rules out messages that cannot hold a search's key before they are rendered. The constructor
 * prepares the key and turns the sieve off if a searched column outside the definition's control
 * could hold it. Otherwise MayHit reads the ids from the message, works out one answer per id from
 * its definition, keeps it, and looks at the payload bytes where the answer asks for that. Refresh
 * has to run first, as it sets the bank, the tables and the chip; until then everything may hit.
 * Doubtful cases are answered with true, which costs a rendering but loses no hit.
 */
#include "CSearchSieve.h"

#include "CSearchJob.h"
#include "core/CTextCase.h"
#include "database/CBankWrapper.h"
#include "database/EnumValsRecord.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/COmnitraceHeader.h"
#include "trace/message/COmnitraceMessage.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>

namespace {

// Column kinds (CMessageAgent's): the decoded text, and those a definition fixes.
constexpr int kMessageKind = 5;
constexpr int kLevelKind = 0;
constexpr int kModuleKind = 6;
constexpr int kOwnerKind = 7;
constexpr int kNameKind = 10;
constexpr std::string_view kDigits = "0123456789";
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
    // Without a key nothing can be ruled out, so the sieve stays inactive and MayHit answers true.
    if (m_key.empty())
        return;
    // The row also holds these numbers; "Color" is never searched.
    bool numbers = false;
    for (const std::string_view name : {"Index", "MessageId"})
        numbers = numbers || job.TakesPart(name);
    bool messageOnly = !numbers;
    // A key such as "12" could turn up in a number of any message, which turns the sieve off;
    // "err" could not.
    bool mayHold = numbers && MayHoldChars(kDigits);
    for (const CColItem& column : columns) {
        if (column.Name == "Color" || !job.TakesPart(column.Name))
            continue;
        messageOnly = messageOnly && column.Name == "Message" && column.Ordinal == kMessageKind;
        if (column.Ordinal == kMessageKind)
            m_message = true;
        else if (IsDefinitionKind(column.Ordinal))
            m_definitionKinds.push_back(column.Ordinal);
        else
            mayHold = mayHold || KindMayHold(column.Ordinal);
    }
    // One column that may hold the key is enough to turn the sieve off, since no answer kept per
    // id could then exclude a message.
    m_active = !mayHold;
    m_messageOnly = m_active && messageOnly && m_message;
}

bool CSearchSieve::IsDefinitionKind(int kind)
{
    return kind == kLevelKind || kind == kModuleKind || kind == kOwnerKind || kind == kNameKind;
}

bool CSearchSieve::KindMayHold(int kind) const
{
    // What a definition's formatter writes in these columns, whatever the message.
    switch (kind) {
    // The possible texts are tested whole, so "ice 1" may be held while "1 Device" may not,
    // although its characters all occur.
    case 1:
        return TextMayHold("Device 0") || TextMayHold("Device 1") || TextMayHold("Device 2");
    case 2: return MayHoldChars("0123456789ABCDEFabcdefxX ");
    case 3:
    case 4: return MayHoldChars(kDigits);
    case 8: return MayHoldChars("0123456789-:. ");
    case 11: return MayHoldChars("0123456789:");
    default: return false; // the frame number and unknown kinds have no text
    }
}

bool CSearchSieve::MayHoldChars(std::string_view chars) const
{
    std::string set(chars);
    if (m_upper)
        set = CTextCase::Upper(set);
    // Order and length are ignored, so this can say yes too often but not no by mistake: "9:9:9:9"
    // passes for a text of digits and colons.
    return std::all_of(m_key.begin(), m_key.end(), [&](char c) { return set.find(c) != std::string::npos; });
}

bool CSearchSieve::TextMayHold(std::string_view text) const
{
    if (!m_upper)
        return text.find(m_key) != std::string_view::npos;
    // Upper-casing by Unicode rules may change bytes above ASCII and their neighbours.
    return !CTextCase::IsAscii(text) || CTextCase::Upper(text).find(m_key) != std::string::npos;
}

void CSearchSieve::Refresh()
{
    if (!m_active)
        return;
    auto tables = m_database.Snapshot();
    // Holding the old tables keeps their address from being reused, so a different pointer
    // reliably means a reload.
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
    // A message whose head cannot be read gives no id to look up, so it has to be rendered.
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
    // An id of the flat range beyond the table's present size has not been asked for yet, and the
    // map holds none of that range.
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
    // Growing at least twofold keeps resizes rare: with 1000 slots, id 1200 makes 2000. The new
    // slots start as unknown, so Known does not take them for answers.
    if (id >= m_small.size())
        m_small.resize(std::max<size_t>(id + 1, m_small.size() * 2), kUnknown);
    m_small[id] = answer;
}

CSearchSieve::Answer CSearchSieve::DefinitionMayHit(uint32_t module, uint32_t id) const
{
    // Without such a definition nothing can be told of the text. That answer is kept as well,
    // until Refresh sees other tables.
    const auto record = CMessageReaderEx::PlainDefinition(m_bank, static_cast<int>(module), id);
    if (!record)
        return kMay;
    // These texts are the same for all messages of the id, so a key found in one makes them all
    // candidates.
    for (const int kind : m_definitionKinds)
        if (TextMayHold(DefinitionText(*record, kind)))
            return kMay;
    if (!m_message)
        return kCannot;
    COmnitraceMessageImplEx::TextShape shape;
    if (!COmnitraceMessageImplEx::DataTextShape(*record, m_bank, shape))
        return kMay;
    if (!shape.MayHold(m_key, m_upper))
        return kCannot;
    // The bytes can stand in for the text only if the key must lie within a string argument. If
    // fixed text, numbers or characters could supply it or a part of it, the message has to be
    // rendered.
    if (!shape.HasStrings() || shape.MayHoldBeyondStrings(m_key, m_upper))
        return kMay;
    return kInPayload;
}

std::string_view CSearchSieve::DefinitionText(const EnumValsRecord& record, int kind)
{
    switch (kind) {
    case kLevelKind: return CZIRKMessage::GetLevelStr(static_cast<uint16_t>(record.PrintLevel));
    case kModuleKind: return record.Module;
    case kOwnerKind: return record.Core;
    // The name kind ends up here, as the constructor collects definition kinds alone.
    default: return record.Name;
    }
}

bool CSearchSieve::PayloadMayHold(const CZIRKMessage& message) const
{
    const uint8_t* data = message.GetRawData();
    // Null data gives an empty view, which cannot hold the key, as an active sieve has a key that
    // is not empty.
    const std::string_view bytes(reinterpret_cast<const char*>(data),
                                 data ? CZIRKMessage::StoredDataBytes(message.GetDataLength()) : 0);
    if (!m_upper)
        return bytes.find(m_key) != std::string_view::npos;
    // Upper-casing by Unicode rules may change bytes above ASCII and their neighbours.
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!std::all_of(bytes.begin(), bytes.end(), ascii))
        return true;
    // The key was upper-cased in the constructor, so just the text's side is folded: the bytes
    // "Err" match the key "ERR".
    const auto sameUpper = [](char text, char key) {
        return (text >= 'a' && text <= 'z' ? static_cast<char>(text - 'a' + 'A') : text) == key;
    };
    return std::search(bytes.begin(), bytes.end(), m_key.begin(), m_key.end(), sameUpper) != bytes.end();
}
