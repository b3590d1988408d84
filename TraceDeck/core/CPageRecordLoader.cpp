/*
 * Each load reads a record, counts it towards the next refresh, checks its range and asks the
 * filter; only a record that gets through all of it receives a message.
 */
#include "CPageRecordLoader.h"

#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

namespace {

// The message of a record loaded into a message that is read into again, as the log's own
// reading would have built it.
std::shared_ptr<CZIRKMessage> Rebuild(const CZIRKMessage& loaded)
{
    uint8_t head[CZIRKMessage::kRecordHeadSize];
    uint8_t tail[CZIRKMessage::kRecordTailSize];
    loaded.StoreRecordParts(head, tail);
    bool sound = false;
    return CZIRKMessage::FromRecord(head, loaded.GetRawData(), tail, sound);
}

} // namespace

CPageRecordLoader::CPageRecordLoader(CFilterMgr& filters, uint64_t first, uint64_t last)
    : m_filter(filters), m_loaded(std::make_shared<CZIRKMessage>()), m_first(first), m_last(last)
{
    m_filter.Refresh();
}

CPageRecordLoader::~CPageRecordLoader() = default;

void CPageRecordLoader::Refresh()
{
    m_sinceRefresh = 0;
    m_filter.Refresh();
}

bool CPageRecordLoader::Load(COmnitraceFile& log, Record& record)
{
    // Callers reuse one record across loads, so the last result is cleared before any early
    // return.
    record.message.reset();
    record.passed = false;
    record.read = log.GetNextMessage(m_loaded) != 0;
    if (!record.read)
        return false;
    record.number = m_loaded->GetMessageNumber();
    record.noData = CZIRKMessage::StoredDataBytes(m_loaded->GetDataLength()) == 0;
    // Records outside the range count too, and the 65536th is already judged with the fresh
    // tables.
    if (++m_sinceRefresh >= kRefreshEvery)
        Refresh();
    // Both ends are inside: for 10 to 20, record 21 returns true without a message.
    if (record.number < m_first || record.number > m_last)
        return true;
    const CHeadFilter::Verdict verdict = m_filter.Decide(*m_loaded);
    if (verdict == CHeadFilter::Verdict::fail)
        return true;
    // An undecided verdict still builds the message, with passed left false.
    record.passed = verdict == CHeadFilter::Verdict::pass;
    record.message = Rebuild(*m_loaded);
    return true;
}
