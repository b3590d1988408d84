#pragma once
#include "CSearchRow.h"
#include "trace/decode/CColItem.h"
#include "trace/filter/CHeadFilter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessageAgent;
class CSearchJob;
class CZIRKMessage;
struct TraceDeckServices;

// Whether a message is a search's hit, found without building its row: the message filter is
// asked from the record's head (CHeadFilter; the manager's locked check only where the head
// cannot tell), then only the columns that take part are rendered into one CSearchRow, which
// CSearchJob::MatchRow matches (in one call where it can). The decoded text (column kind 5) is
// rendered once, first: an omnitrace message whose decoded text is empty has no row and is
// no hit. The answer is the one the whole row (COmnitraceMessageParser::ProcessColumns with
// the same set) gives: "Index" and "MessageId" take part as the row adds them, a column named
// twice counts once (the first), "Color" never takes part, and a text message whose decoded
// text is empty keeps only the columns before the first kind-5 column. (A rendering that fails
// after a hit still counts the hit; the row would have been dropped.)
//
// Threading: one thread at a time (a scan keeps one per thread that matches); the job's
// settings stay as they are during the scan. The filter and the database may change
// meanwhile; Refresh before each batch takes them again.
class CSearchMatcher {
public:
    // columns: the current set the row would be rendered with.
    CSearchMatcher(const TraceDeckServices& services, const CSearchJob& job, const std::vector<CColItem>& columns);
    ~CSearchMatcher();
    CSearchMatcher(const CSearchMatcher&) = delete;
    CSearchMatcher& operator=(const CSearchMatcher&) = delete;

    void Refresh();
    // A set stop flag ends a match at once: no hit.
    bool IsHit(const std::shared_ptr<CZIRKMessage>& message, const std::atomic<bool>* stop);

private:
    struct Column {
        std::string name;
        int kind;
        size_t position; // in the set
    };
    bool Passes(const std::shared_ptr<CZIRKMessage>& message, int device);
    // Adds the texts of the set's columns that take part to m_row; shown: the set's positions
    // that the row holds (for an omnitrace message, fewer than all: it has no row).
    void RenderColumns(const std::shared_ptr<CZIRKMessage>& message, int device, bool omnitrace, size_t& shown);
    // Renders the decoded text, into the row when a column of it takes part; false when it is
    // empty or its rendering fails (then no cell of it).
    bool RenderDecoded(CMessageAgent& agent);
    void AddNumber(uint64_t number);
    CMessageAgent& Agent(int device);

    const TraceDeckServices& m_services;
    const CSearchJob& m_job;
    std::vector<Column> m_columns; // those that take part, each name once, in set order
    size_t m_setSize;
    size_t m_firstDecoded;         // position of the set's first kind-5 column; the set's size when none
    size_t m_decodedAt;            // the same of those that take part
    bool m_index = false;          // "Index" takes part
    bool m_messageId = false;      // "MessageId" takes part
    size_t m_indexInSet;           // position of the set's "Index" column; the set's size when none
    size_t m_messageIdInSet;       // the same for "MessageId"
    CHeadFilter m_filter;
    std::array<std::unique_ptr<CMessageAgent>, 3> m_agents; // by device slot
    std::string m_decoded; // when no column of it takes part
    CSearchRow m_row;
};
