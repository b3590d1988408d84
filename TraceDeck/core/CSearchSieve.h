#pragma once
#include "trace/decode/CColItem.h"
#include "database/EChipType.h"
#include "trace/decode/COmnitraceMessageImplEx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CBankWrapper;
class CDatabaseTables;
class CSearchJob;
class CZIRKMessage;

// Tells, before a message is rendered, that a search cannot hit it, so a scan skips the
// rendering: a plain search (or an expression with a text every hit holds, which then stands
// for the keyword) over messages rendered by a database definition, when no searched column
// whose text the message alone decides (numbers, times, device, data in hexadecimal) can hold
// the keyword. The columns the definition decides (level, module, owner, name) are looked
// at once per id; the message text by its shape: what a payload can vary only by numbers,
// characters and strings. Where only a string argument could hold the keyword, the message's
// bytes are looked at instead of its text. Every other message "may hit" and is rendered and
// matched in full. A message's id is read from its bytes (COmnitraceHeader), so a skipped
// message is never interpreted; the answers are kept per id (small ids in a flat table) for
// the database loaded when they were worked out, and Refresh forgets them after a reload.
// (The message filter plays no part: a message no text of which can hold the keyword is no
// hit whether it passes or not.)
//
// The database is the one every device slot shares (device 0's); a message of a slot outside
// 0 to 2 may hit.
//
// Threading: one thread at a time (a scan keeps one per thread that matches); the job's
// settings stay as they are during the scan.
class CSearchSieve {
public:
    // columns: the current set a message is rendered with.
    CSearchSieve(const CSearchJob& job, const std::vector<CColItem>& columns, const CBankWrapper& database);

    bool Active() const { return m_active; }
    // Active with the message text the only searched column: most messages are then told
    // without rendering.
    bool MessageOnly() const { return m_messageOnly; }
    // Forgets the answers when the database was reloaded since; before each batch.
    void Refresh();
    // False only when no searched text of the message can hold the keyword.
    bool MayHit(const CZIRKMessage& message);

private:
    // What is known of the messages of an id.
    enum Answer : uint8_t { kUnknown = 0, kMay = 1, kCannot = 2, kInPayload = 3 };
    Answer DefinitionMayHit(uint32_t module, uint32_t id) const;
    static bool IsDefinitionKind(int kind);
    // A definition's text in a column of such a kind.
    static std::string_view DefinitionText(const EnumValsRecord& record, int kind);
    // Whether a column of another kind can hold the keyword in some message.
    bool KindMayHold(int kind) const;
    // Whether a text of these characters alone can hold the keyword.
    bool MayHoldChars(std::string_view chars) const;
    bool TextMayHold(std::string_view text) const;
    // Whether the message's data bytes hold the keyword, for an id whose hits can only lie
    // within a string argument.
    bool PayloadMayHold(const CZIRKMessage& message) const;
    Answer Known(uint32_t id) const;
    void Keep(uint32_t id, Answer answer);

    const CSearchJob& m_job;
    const CBankWrapper& m_database;
    std::string m_key;
    bool m_upper = false; // keys and texts compared upper-cased
    bool m_active = false;
    bool m_messageOnly = false;
    bool m_message = false;              // the decoded text is searched
    std::vector<int> m_definitionKinds; // the searched kinds a definition fixes
    const CBankWrapper* m_bank = nullptr; // whose answers are kept (null: none yet)
    std::shared_ptr<const CDatabaseTables> m_tables;
    EChipType m_chip = CHIP_MV210; // of m_bank's database
    std::vector<Answer> m_small;               // answers of ids below kFlatIds
    std::unordered_map<uint32_t, Answer> m_large; // of the others
};
