#pragma once
#include "database/EChipType.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAllFilterEx;
class CDatabaseTables;
class CFilterMgr;
class COmnitraceFilterEx;
class CZIRKMessage;

// The message filter's verdict on a message taken from its stored fields alone: source,
// device, protocol, flag, length and, for an omnitrace message, the id in its first data
// word. The message's interpretation is never built and no lock is taken per message: the
// set, the database's tables and the chip types are taken again only when the manager's
// generation moved or at Refresh, and a pass flag is read where the set keeps it (one atomic
// byte per message index), so a flag changed meanwhile counts from the next message on.
//
// The verdict is the one CFilterMgr::IsFilterPass gives for a message of source 1 or 3 (any
// other source passes). Where only the full filter can tell (protocols other than omnitrace
// and text, a flagged message, an index outside the pass table) it is undecided.
//
// Threading: one thread at a time; the manager, its set and the database may change on any
// thread meanwhile.
class CHeadFilter {
public:
    enum class Verdict { pass, fail, undecided };

    // The stored fields the verdict looks at, from a message or straight from a record.
    struct Head {
        int source = 0;
        int device = 0;
        int protocol = 0;
        int flag = 0;
        uint32_t length = 0;    // of the data held: 0 for an empty message
        uint32_t firstWord = 0; // the data's first four bytes as stored; 0 when there are fewer
    };
    static Head HeadOf(const CZIRKMessage& message);

    explicit CHeadFilter(CFilterMgr& filters);
    ~CHeadFilter();
    CHeadFilter(const CHeadFilter&) = delete;
    CHeadFilter& operator=(const CHeadFilter&) = delete;

    // Takes the set, the database's tables and its chip type again: at the start of a read
    // and now and then during it, as a database reload moves no generation.
    void Refresh();
    Verdict Decide(const Head& head);
    Verdict Decide(const CZIRKMessage& message) { return Decide(HeadOf(message)); }

private:
    EChipType ChipOf(int device) const;
    // The message index of an id in the tables taken (CDatabaseTables::kNoIndex: none); ids
    // below kFlatIds are looked up once per set of tables.
    uint32_t IndexOf(uint32_t msgId);

    CFilterMgr& m_filters;
    uint64_t m_generation = 0;
    bool m_taken = false;
    std::shared_ptr<CAllFilterEx> m_set;
    COmnitraceFilterEx* m_filter = nullptr; // the set's, while m_set holds it
    std::shared_ptr<const CDatabaseTables> m_tables;
    std::vector<uint32_t> m_indexById; // by id below kFlatIds; kUnknown where not yet looked up
    EChipType m_chip = CHIP_MV210; // of the database that serves the device slots
};
