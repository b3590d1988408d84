/*
 * Feeds an online frame with parsed rows as they arrive and with pages of the capture's files.
 * Live rows go round in a circle: OnParsedMessage puts them in the cache, OnProcParserMessageStart
 * swaps the whole cache out and shows it to the listeners, and the spent batch returns to the
 * parser's thread, where its rows hold later messages. For paging, RefreshDisplayMessage must come
 * first, since it loads the capture and fills the file map that JumpToSpecNumber searches; the
 * answer comes back through OnParseLogLocated.
 */
#include "CProcessOnlineJob.h"

#include "CIMCMessageWrapper.h"
#include "COmnitraceFileParser.h"
#include "COmnitraceMessageParserJob.h"
#include "IProcessOnlineLogObject.h"
#include "TraceDeckServices.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/ImcMessages.h"
#include "storage/CDiskManager.h"

#include <strings.h>

namespace {

// The row's fields into fields, in name order, their strings' memory used again.
void AssignFields(RowFields& fields, const Row& row)
{
    fields.resize(row.size());
    auto out = fields.begin();
    for (const auto& [name, text] : row) {
        out->first.assign(name);
        out->second.assign(text);
        ++out;
    }
}

} // namespace

CProcessOnlineJob::CProcessOnlineJob(const TraceDeckServices& services) : CLogPager(services) {}

CProcessOnlineJob::~CProcessOnlineJob()
{
    // The parser is stopped first because its thread fills the cache and works on m_reused without
    // a lock, and both are cleared below.
    if (m_pParserJob)
        m_pParserJob->Stop();
    // Leaving the fan-out waits for a relay under way, so the lists can go after it.
    if (m_joined)
        m_services.imc.RemoveObserver(this);
    m_lstListeners.clear();
    m_pageListeners.clear();
    DestroyPageReader();
    {
        std::lock_guard lock(m_mtxCache);
        m_rowsCache.clear();
        m_spent.clear();
        m_spentBatches.clear();
    }
    m_reused.clear();
    m_pParserJob.reset();
}

void CProcessOnlineJob::AddListener(IProcessOnlineLogObject* listener)
{
    m_lstListeners.push_back(listener);
    AddPageListener(listener);
}

void CProcessOnlineJob::Init()
{
    if (const std::string folder = m_services.requests.GetFmtLogPath(); !folder.empty())
        CLog::GetInstance().Init(folder + "/TraceDeck.log");
    m_services.imc.AddObserver(this);
    m_joined = true;
    m_services.imc.Init();
    m_pParserJob = std::make_unique<COmnitraceMessageParserJob>(m_services);
    m_pParserJob->AddListener(this);
    CreatePageReader();
}

void CProcessOnlineJob::StartThread()
{
    ZLOG_NOTICE("Start-online_thread");
    m_pParserJob->Start();
}

void CProcessOnlineJob::StopThread()
{
    ZLOG_NOTICE("Stop-online_thread");
    m_pParserJob->Stop();
}

void CProcessOnlineJob::OnParsedMessage(uint64_t messageNumber, const Row& row)
{
    // Not built for the list here: of a batch only the rows after its last 1,000-row reset
    // reach the list, so the user-interface thread builds those few (at 50,000 a second, one
    // row in ten). What it handed back whole is freed here, after the lock.
    LiveRows one;
    LiveRows::node_type node = ReuseSpentRow();
    if (node) {
        // A node's key can be changed only while it is outside a tree. The row still carries the
        // state of its earlier message, so shown, messageId and layout are cleared as well as the
        // fields replaced.
        node.key() = messageNumber;
        CLiveRow& live = node.mapped();
        AssignFields(live.fields, row);
        live.shown = {};
        live.messageId = 0;
        live.layout.reset();
        one.insert(std::move(node));
    } else {
        one.emplace(messageNumber, CLiveRow::Prepare(messageNumber, ToFields(row), nullptr));
    }
    // Declared before the lock, so it is destroyed after the lock is released and the
    // user-interface thread does not wait while old lists are freed.
    std::vector<std::shared_ptr<void>> spent;
    std::lock_guard lock(m_mtxCache);
    m_rowsCache.merge(one);
    spent.swap(m_spent);
    // Moving a batch moves only its tree's root.
    for (LiveRows& batch : m_spentBatches)
        m_reused.push_back(std::move(batch));
    m_spentBatches.clear();
    // Whole lists' worth of the oldest rows: what the list shows of the rest is the same.
    if (const size_t keep = m_keepNewest.load(); keep > 0 && m_rowsCache.size() >= 2 * keep) {
        // With keep at 1,000, the row that brings the cache to 2,000 sends the 1,000 at its front
        // to m_reused and leaves 1,000 waiting. Nodes are relinked, not copied, and the end hint
        // fits because they come out in key order.
        LiveRows& unseen = m_reused.emplace_back();
        for (size_t i = 0; i < keep; ++i)
            unseen.insert(unseen.end(), m_rowsCache.extract(m_rowsCache.begin()));
    }
}

// With batches of 3 and 5 rows waiting, the first call frees one row and returns another, leaving
// 1 and 5. The second call frees the last row of the front batch, drops that batch and takes its
// row from the next, leaving 4.
LiveRows::node_type CProcessOnlineJob::ReuseSpentRow()
{
    auto dropEmpty = [this] {
        while (!m_reused.empty() && m_reused.front().empty())
            m_reused.pop_front();
    };
    // The last call may have taken the front batch's final row. Empty batches are dropped here and
    // again after the erase, so begin() is never used on an empty tree.
    dropEmpty();
    // Rows come slower than batches are handed back: the older ones go.
    if (m_reused.size() > 1) {
        m_reused.front().erase(m_reused.front().begin());
        dropEmpty();
    }
    if (m_reused.empty())
        return {};
    return m_reused.front().extract(m_reused.front().begin());
}

size_t CProcessOnlineJob::SpentRows() const
{
    size_t rows = 0;
    for (const LiveRows& batch : m_reused)
        rows += batch.size();
    std::lock_guard lock(m_mtxCache);
    for (const LiveRows& batch : m_spentBatches)
        rows += batch.size();
    return rows;
}

void CProcessOnlineJob::OnProcParserMessageStart()
{
    // The batch is taken under the lock and inserted without it, so the parser's thread never
    // waits for the list.
    LiveRows taken;
    {
        std::lock_guard lock(m_mtxCache);
        if (m_rowsCache.empty())
            return;
        taken.swap(m_rowsCache);
    }
    if (m_lstListeners.size() > 1)
        ZLOG_ERROR("TraceDeckView size is bigger than 1!!!");
    for (IProcessOnlineLogObject* listener : m_lstListeners)
        listener->OnRowsAppended(taken);
    // From here on the parser's thread may overwrite the rows still in the batch, so a listener
    // must not hold on to them after OnRowsAppended returns.
    std::lock_guard lock(m_mtxCache);
    m_spentBatches.push_back(std::move(taken));
}

void CProcessOnlineJob::HandBack(std::shared_ptr<void> spent)
{
    if (!spent)
        return;
    std::lock_guard lock(m_mtxCache);
    m_spent.push_back(std::move(spent));
}

size_t CProcessOnlineJob::CachedRows() const
{
    std::lock_guard lock(m_mtxCache);
    return m_rowsCache.size();
}

void CProcessOnlineJob::Reset()
{
    ForgetRange();
    ResetPage();
    m_bLoaded = false;
    m_rangeReadyPending = false;
    m_mapLogFiles.clear();
}

int CProcessOnlineJob::RefreshDisplayMessage(uint64_t pageFirst, uint64_t pageLast)
{
    std::string capture;
    int device = -1;
    if (!m_services.requests.GetLogFileName(capture, device)) {
        Reset();
        return 0;
    }
    // The capture grew since its range was last read: the next read tells it anew.
    ForgetRange();
    m_nPageFirst = pageFirst;
    m_nPageLast = pageLast;
    m_bBackward = false;
    if (LoadLog(capture))
        m_rangeReadyPending = true;
    else
        ZLOG_ERROR("load log file failed: %s ", capture.c_str());

    const int count = CDiskManager::RecentFileCount(m_services.diskManager, kRecentFiles);
    std::vector<std::string> names;
    device = -1;
    if (!m_services.requests.GetLogFilesName(count, names, device))
        return 0;
    if (names.empty()) {
        ZLOG_ERROR("There is no log file, count: %d", count);
        return 0;
    }
    for (size_t i = 0; i < names.size(); ++i)
        m_mapLogFiles.emplace(names[i], static_cast<int>(i));
    return 1;
}

bool CProcessOnlineJob::GetRange(uint64_t& first, uint64_t& last) const
{
    first = m_nFirst;
    last = m_nLast;
    return m_rangeKnown && m_nLast > m_nFirst;
}

void CProcessOnlineJob::JumpToSpecNumber(uint64_t n)
{
    if (!m_bLoaded)
        return;
    // The files are looked up by their ranges, in path order, on the page reader's thread.
    std::vector<std::string> files;
    // The locate result is an index into this vector, which follows the map's path order and not
    // the positions stored as its values.
    for (const auto& [path, position] : m_mapLogFiles)
        files.push_back(path);
    m_pPageReader->StartLocate(n, std::move(files));
}

void CProcessOnlineJob::OnParseLogLocated(uint64_t n, int index, uint64_t first, uint64_t last)
{
    if (index < 0 || static_cast<size_t>(index) >= m_mapLogFiles.size()) {
        if (!m_rangeKnown || n < m_nFirst || n > m_nLast)
            for (IPageListener* listener : m_pageListeners)
                listener->OnIndexOutOfRange();
        return;
    }
    // Counts to the file in path order, so the index fits only while the map holds the same paths
    // as when StartLocate was called.
    const std::string path = std::next(m_mapLogFiles.begin(), index)->first;
    // For the file already being paged, compared without regard to case, the range is renewed and
    // the page read, with no reload and no OnLogRangeReady.
    if (strcasecmp(path.c_str(), m_strLogFile.c_str()) == 0) {
        SetRange(first, last);
        ReadAround(n);
        return;
    }
    ResetPage();
    // This path announces the file itself through RangeReady, so the pending flag is dropped to
    // keep OnRangeLearnt from announcing it again.
    m_rangeReadyPending = false;
    SetRange(first, last);
    if (!LoadLog(path)) {
        ZLOG_ERROR("Load log file failed: %s ", path.c_str());
        return;
    }
    ReadAround(n);
    RangeReady();
}

void CProcessOnlineJob::OnRangeLearnt()
{
    if (m_rangeReadyPending) {
        // Cleared before the call, so a listener that starts another refresh from it can set the
        // flag anew.
        m_rangeReadyPending = false;
        RangeReady();
    }
}

void CProcessOnlineJob::RangeReady()
{
    for (IProcessOnlineLogObject* listener : m_lstListeners)
        listener->OnLogRangeReady(m_strLogFile);
}

void CProcessOnlineJob::OnMessageDatabaseChanged(CMsgDatabaseChanged* message)
{
    // Init joins the fan-out before it makes the parser job, so a message can arrive while this
    // pointer is still null.
    if (m_pParserJob)
        m_pParserJob->m_bDiscardNext = 1;
    CLogPager::OnMessageDatabaseChanged(message);
}

void CProcessOnlineJob::OnMessageStart(CMsgStart*)
{
    for (IProcessOnlineLogObject* listener : m_lstListeners)
        listener->OnStart();
}

void CProcessOnlineJob::OnMessagePause(CMsgPause*)
{
    for (IProcessOnlineLogObject* listener : m_lstListeners)
        listener->OnPause();
}

void CProcessOnlineJob::OnMessageStop(CMsgStop*)
{
    for (IProcessOnlineLogObject* listener : m_lstListeners)
        listener->OnStop();
}

void CProcessOnlineJob::OnMessageOmnitraceSigIntervelTime(CMsgOmnitraceSigIntervelTime* message)
{
    if (m_pParserJob)
        m_pParserJob->m_nIntervalMs = message->m_intervalMs;
    ZLOG_NOTICE("inter time:%u", static_cast<unsigned>(message->m_intervalMs));
}

void CProcessOnlineJob::OnMessageSyncSaveInfo(CMsgSyncSaveInfo* message)
{
    // Listeners are called straight from the handler, without the cache that live rows wait in, so
    // the relay lasts until each of them has returned.
    for (IProcessOnlineLogObject* listener : m_lstListeners)
        listener->OnSyncSaveInfo(*message);
}

void CProcessOnlineJob::OnMessageSavingTxtWithZip(CMsgSavingTxtWithZip* message)
{
    for (IProcessOnlineLogObject* listener : m_lstListeners)
        listener->OnSavingTxtWithZip(*message);
}
