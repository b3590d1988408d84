#pragma once
#include "trace/filter/CHeadFilter.h"

#include <cstdint>
#include <memory>

class CFilterMgr;
class COmnitraceFile;
class CZIRKMessage;

// Loads a log's records for a page read one at a time: a record is copied into one message
// that is read into again, the filter is decided from its stored fields (CHeadFilter), and
// only a message that may pass is built, so a record the filter turns down costs little more
// than reading it.
//
// Threading: one thread at a time; each thread of a read has its own loader.
class CPageRecordLoader {
public:
    // One record as loaded, before the read takes it.
    struct Record {
        bool read = false; // false: no record could be read there
        uint64_t number = 0;
        bool noData = false;
        // The message to render: null when the filter turned it down or it lies outside the
        // index's range.
        std::shared_ptr<CZIRKMessage> message;
        bool passed = false; // the filter passed it already
    };

    // first, last: the index's range; records outside it are read but never built.
    CPageRecordLoader(CFilterMgr& filters, uint64_t first, uint64_t last);
    ~CPageRecordLoader();
    CPageRecordLoader(const CPageRecordLoader&) = delete;
    CPageRecordLoader& operator=(const CPageRecordLoader&) = delete;

    // Takes the filter's set and the database's tables again.
    void Refresh();
    // Reads the record at the log's position into record; false when none could be read.
    bool Load(COmnitraceFile& log, Record& record);

private:
    // A database reload moves no generation of the filter: its tables are taken again now
    // and then.
    static constexpr unsigned kRefreshEvery = 1u << 16;

    CHeadFilter m_filter;
    const std::shared_ptr<CZIRKMessage> m_loaded;
    const uint64_t m_first;
    const uint64_t m_last;
    unsigned m_sinceRefresh = 0;
};
