/*
 * Drives the log viewer window: it chooses between a running capture and a saved log, keeps the
 * shown rows and their numbers, and turns commands, keys and job events into page reads, list
 * changes, bookmarks, searches and exports. Pages come back from the jobs as row batches that go
 * through InsertBatch into the view. Events that may arrive on another thread, or under another
 * component's lock, are mostly posted through m_sink, with their data parked under m_mtxRelay or
 * m_mtxSame until the matching handler takes it. Start creates the jobs and Close takes them down
 * in a fixed order before the sink goes.
 */
#include "CTraceDeckController.h"

#include "CCachedCsvLog.h"
#include "CBookmarkStore.h"
#include "CFindDialogLogic.h"
#include "CFindWorkflow.h"
#include "CListColumn.h"
#include "COmnitraceFileParser.h"
#include "CProcessOfflineJob.h"
#include "CProcessOnlineJob.h"
#include "CTextLogSavedJob.h"
#include "CSameBookmarkLoader.h"
#include "GetLogRange.h"
#include "ITraceDeckView.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "database/CDecodedTextRunner.h"
#include "trace/filter/CFilterMgr.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <strings.h>

namespace {

// Takes exactly one number, so the format must hold a single PRIu64 conversion and nothing else
// that reads an argument. snprintf cuts the result at 127 characters plus the end mark instead of
// overrunning the buffer.
std::string Format(const char* format, uint64_t number)
{
    char text[128];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// The page on screen as the search within it reads it: the controller's rows and numbers,
// the window's cells and selection.
class ListPage : public IPageCells {
public:
    // Holds references only, so building one per search call costs next to nothing, but it must
    // not outlive the controller or the view.
    ListPage(const CTraceDeckController& controller, const ITraceDeckView& view) : m_controller(controller), m_view(view)
    {
    }
    int RowCount() const override { return m_controller.RowCount(); }
    int ColumnCount() const override { return m_view.ListColumnCount(); }
    std::string HeaderText(int column) const override { return m_view.ListHeaderText(column); }
    std::string CellText(int row, int column) const override { return m_view.ListCellText(row, column); }
    uint64_t RowNumber(int row) const override { return m_controller.RowNumber(row); }
    int SelectedRow() const override { return m_view.SelectedRow(); }

private:
    const CTraceDeckController& m_controller;
    const ITraceDeckView& m_view;
};

} // namespace

CTraceDeckController::CTraceDeckController(const TraceDeckServices& services, CXMLAdapter& config,
                                           ITraceDeckView& view)
    : m_services(services), m_config(config), m_view(view), m_sink(services.sinks(*this)),
      m_findWorker(std::make_unique<CFindWorkflow>(services, m_searchJob))
{
    // A finished file task is not completed where the callback runs: its finish is queued under
    // m_mtxRelay first and then posted for, so that OnFileTasksDone finds it when the message
    // arrives.
    m_fileTasks = std::make_unique<CTaskThread>("TraceDeckFile", [this](CTaskThread::Finish finish) {
        {
            std::lock_guard lock(m_mtxRelay);
            m_fileFinishes.push_back(std::move(finish));
        }
        PostFileTasksDone(m_sink.get());
    });
    // Without a sink the decoder could not report a result, so none is made; ShowDecodedText and
    // OnDecodedText therefore test m_decoder for null.
    if (m_sink)
        m_decoder = std::make_unique<CDecodedTextRunner>(services.database, kDecodeThread, [this](uint64_t request) {
            return PostDecodedText(m_sink.get(), request);
        });
}

CTraceDeckController::~CTraceDeckController()
{
    // Close ends the jobs first. The file tasks follow and the sink goes last, because the
    // callback of the file tasks still posts to m_sink.get() while they finish.
    Close();
    // A page being saved is finished.
    m_fileTasks.reset();
    m_sink.reset();
}

void CTraceDeckController::Start()
{
    // Read before anything else, since it decides which of the two jobs exists. From here on
    // exactly one branch is taken: m_onlineJob when it is true, m_offlineJob when it is false.
    m_online = m_config.GetBool("Common\\IsOnline", false);
    // Before the jobs whose IMC relays may use it.
    m_saveJob = std::make_unique<CTextLogSavedJob>(m_services);
    if (m_online) {
        m_onlineJob = std::make_unique<CProcessOnlineJob>(m_services);
        m_onlineJob->AddListener(this);
        m_onlineJob->Init();
        // The window may open while a capture is already running, paused or stopped, so buttons
        // and run state are taken from the current play state. The braces set start, pause, stop
        // and paging in that order, and paging keeps its value.
        switch (m_services.requests.GetPlayState()) {
        case CAPTURE_START:
            m_enablers = {false, true, true, m_enablers.paging};
            m_runState = kRunning;
            m_onlineJob->StartThread();
            m_timerRunning = m_view.StartPageTimer(kPageTimerMs);
            if (!m_timerRunning)
                ZLOG_ERROR("Create Timer Failed!");
            break;
        case CAPTURE_PAUSE:
            m_enablers = {true, false, true, m_enablers.paging};
            m_runState = kHalted;
            break;
        case CAPTURE_STOP:
            m_enablers = {true, false, false, m_enablers.paging};
            m_runState = kHalted;
            break;
        default:
            break;
        }
        m_cacheCsv = m_config.GetBool("TraceDeck\\cachecsvlog", false);
        if (m_cacheCsv.load())
            m_csvLog = std::make_unique<CCachedCsvLog>();
        KeepOnlyShowableRows();
    } else {
        m_offlineJob = std::make_unique<CProcessOfflineJob>(m_services);
        m_offlineJob->AddListener(this);
        if (m_offlineJob->Init()) {
            m_logPath = m_offlineJob->GetLogFile();
            // The bookmark store must exist before the first page is asked for: InsertBatch marks
            // bookmarked rows from it. Should the bookmark file be loaded later than the page,
            // OnBookmarksAdded marks the shown rows afterwards.
            OpenLogBookmarks(m_logPath);
            FileStart();
            m_findWorker->InitUpdate();
            // Reading the range touches the file, so it is left to the file task thread; the
            // dialog hears of it later, and only when the read succeeded.
            ReadRangeLater(m_logPath, [this](bool ok, uint64_t first, uint64_t last) {
                if (ok)
                    PostFindRange(first, last);
            });
            PostTitleChanged(m_sink.get());
        }
    }
    m_hexDisplay = m_config.GetBool("Common\\HexadecimalDisplay", false);
    m_view.EnablersChanged();
}

// Reads the range in a file task and hands it to then from OnFileTasksDone. Path and callback are
// taken by value because the task outlives this call. A callback that depends on state which may
// change meanwhile has to check that itself, as the one in OpenLogBookmarks does.
void CTraceDeckController::ReadRangeLater(const std::string& path,
                                          std::function<void(bool ok, uint64_t first, uint64_t last)> then)
{
    m_fileTasks->Run([path, then = std::move(then)]() -> CTaskThread::Finish {
        uint64_t first = 0;
        uint64_t last = 0;
        const bool ok = GetLogRange(path, first, last);
        return [then, ok, first, last] { then(ok, first, last); };
    });
}

// Takes the whole queue at once and runs the finishes after the lock is released, so a finish may
// itself start new file tasks or relay something. One message may serve several finishes; the
// messages posted for the others then find an empty queue and do nothing.
void CTraceDeckController::OnFileTasksDone()
{
    std::vector<CTaskThread::Finish> finishes;
    {
        std::lock_guard lock(m_mtxRelay);
        finishes.swap(m_fileFinishes);
    }
    for (const CTaskThread::Finish& finish : finishes)
        finish();
}

// Ends everything that can call back into the controller, in dependency order. The destructor
// calls it too, so it has to bear being run twice: the timer flag and the null pointers left by
// the first run make the second one harmless to them.
void CTraceDeckController::Close()
{
    if (m_timerRunning) {
        m_view.KillPageTimer();
        m_timerRunning = false;
    }
    if (m_onlineJob)
        m_onlineJob->StopThread();
    // The scans and the decode post to their sinks: they end first.
    m_findWorker->StopThread(true);
    // The loader goes before the store its results are meant for, and DropBookmarks tells the view
    // before the store is destroyed. The view must therefore still be alive when Close runs.
    m_sameLoader.reset();
    m_decoder.reset();
    DropBookmarks();
    // The jobs leave the IMC fan-out as they go: no relay reaches the sink afterwards, nor
    // the export job, which goes after them.
    m_onlineJob.reset();
    m_offlineJob.reset();
    m_saveJob.reset();
    // What is queued is still written.
    m_csvLog.reset();
    // No relay tells the dialog a range any more; it goes after Close.
    m_findDialog = nullptr;
}

// The pager of whichever job exists, or null before Start and after Close; callers test for null.
CLogPager* CTraceDeckController::Pager() const
{
    if (m_offlineJob)
        return m_offlineJob.get();
    return m_onlineJob.get();
}

// Tells whether pages may be read at will. A saved log can be read at any time. A capture can be
// read only while paused or stopped, since live rows are appended to the list as long as it runs.
bool CTraceDeckController::ReviewAllowed() const
{
    if (m_offlineJob)
        return true;
    return m_onlineJob && m_runState == kHalted;
}

// ---- the list

int CTraceDeckController::RowCount() const
{
    std::lock_guard lock(m_mtxInsert);
    return static_cast<int>(m_rowNumbers.size());
}

// Gives 0 for a row outside the list instead of failing, as the list may have shrunk since the
// caller learned the row. 0 can also be a real message number, so callers that must tell them
// apart check the row first.
uint64_t CTraceDeckController::RowNumber(int row) const
{
    std::lock_guard lock(m_mtxInsert);
    return row >= 0 && row < static_cast<int>(m_rowNumbers.size()) ? m_rowNumbers[static_cast<size_t>(row)] : 0;
}

// Returns a copy taken under the lock, mapping each row index to the database id of its message,
// so the caller can search it while rows go on arriving.
std::map<int, int> CTraceDeckController::RowTable() const
{
    std::lock_guard lock(m_mtxInsert);
    return m_rowTable;
}

size_t CTraceDeckController::CachedCsvRows() const
{
    std::lock_guard lock(m_mtxCache);
    return m_cachedCsv.size();
}

// Walks the numbers from the top, so the cost grows with the rows shown. Gives -1 when the message
// is not on the page, for example because a filter left it out.
int CTraceDeckController::FindRow(uint64_t number) const
{
    std::lock_guard lock(m_mtxInsert);
    const auto it = std::find(m_rowNumbers.begin(), m_rowNumbers.end(), number);
    return it == m_rowNumbers.end() ? -1 : static_cast<int>(it - m_rowNumbers.begin());
}

// Numbers, id table and view are emptied under one lock because they share the row index: row n
// must mean the same message in all three.
void CTraceDeckController::ClearList()
{
    std::lock_guard lock(m_mtxInsert);
    m_rowNumbers.clear();
    m_rowTable.clear();
    m_view.ClearList();
}

namespace {

// The two overloads let InsertBatch get at the fields of a skipped row without knowing whether the
// batch holds parsed rows or live rows.
const RowFields& FieldsOf(const RowFields& fields)
{
    return fields;
}

const RowFields& FieldsOf(const CLiveRow& row)
{
    return row.fields;
}

} // namespace

void CTraceDeckController::InsertRows(ParsedRows& rows)
{
    // The layout is fetched once for the batch, so its rows agree with one another even if the
    // columns change while they are being built.
    const auto layout = m_services.columns.CurrentLayout();
    InsertBatch(rows, [&](uint64_t number, RowFields& fields, int& messageId) {
        CacheCsvRow(number, fields);
        return CLiveRow::Build(number, fields, *layout, messageId);
    });
}

void CTraceDeckController::InsertRows(LiveRows& rows)
{
    // Rows prepared for the layout shown go in as they are; the others are built here.
    const auto layout = m_services.columns.CurrentLayout();
    // A prepared row is moved out of the batch, which leaves its entry in rows spent; the caller
    // must not show the same batch again. A row prepared for another layout is rebuilt from its
    // fields.
    InsertBatch(rows, [&](uint64_t number, CLiveRow& row, int& messageId) {
        CacheCsvRow(number, row.fields);
        if (row.layout == layout) {
            messageId = row.messageId;
            return std::move(row.shown);
        }
        return CLiveRow::Build(number, row.fields, *layout, messageId);
    });
}

// Puts a batch into the list in four steps: work out which rows survive, build them, reset the
// list if it would overflow, append and mark. The build callback makes one shown row and sets its
// message id. m_mtxInsert is held throughout, also during the view calls and while CacheCsvRow
// takes m_mtxCache, so code holding m_mtxCache must not ask for m_mtxInsert.
template <class Rows, class BuildFn>
void CTraceDeckController::InsertBatch(Rows& rows, BuildFn build)
{
    std::lock_guard lock(m_mtxInsert);
    // The list holds at most kMaxRows: a full list is emptied before the next row, so of a
    // batch that runs past a reset only the rows after the last reset stay. The rows before it
    // never reach the list (the cached CSV rows still take every row).
    const size_t shown = m_rowNumbers.size();
    // Suppose kMaxRows were 1000. With 900 rows shown and 250 arriving, total is 1150, kept is
    // 1149 % 1000 + 1 = 150 and skipped is 100: those 100 would have filled the old list. A total
    // of 2000 keeps 1000, not 0, which is why 1 is taken off before the remainder and added after
    // it. A total of exactly 1000 causes no reset.
    const size_t total = shown + rows.size();
    const size_t max = static_cast<size_t>(kMaxRows);
    const bool reset = total > max;
    const size_t kept = reset ? (total - 1) % max + 1 : total;
    // On a reset the kept rows all come from this batch; otherwise kept still includes the rows
    // already shown, which are taken off again. Either way the subtraction stays at or above zero,
    // and without a reset skipped is 0.
    const size_t skipped = rows.size() - (kept - (reset ? 0 : shown));
    std::vector<ITraceDeckView::ListRow> added;
    added.reserve(rows.size() - skipped);
    // Without the cached CSV rows the skipped ones are not even visited: a live batch at the
    // road's rate holds tens of thousands.
    auto first = rows.begin();
    // Skipped rows are cached here because build, which caches the others, is not called for them.
    // In the other branch the iterator walks back from the end over the kept rows alone.
    if (m_cacheCsv.load())
        for (size_t i = 0; i < skipped; ++i, ++first)
            CacheCsvRow(first->first, FieldsOf(first->second));
    else
        first = std::prev(rows.end(), static_cast<std::ptrdiff_t>(rows.size() - skipped));
    // The ids are collected in step with added, so index i means the same row in both until the
    // ids move to m_rowTable.
    for (auto it = first; it != rows.end(); ++it) {
        int messageId = 0;
        added.push_back(build(it->first, it->second, messageId));
        m_pendingIds.push_back(messageId);
    }
    // Redraw stays off from the reset to the last mark, so the emptied or half-filled list is not
    // painted; it has to be switched on again at the end.
    m_view.SetListRedraw(false);
    if (reset) {
        m_rowNumbers.clear();
        m_rowTable.clear();
        // Live, the emptied list is freed on the parser's thread.
        auto spent = m_view.ClearList();
        if (m_online && m_onlineJob)
            m_onlineJob->HandBack(std::move(spent));
    }
    for (size_t i = 0; i < added.size(); ++i) {
        // The size before the push is the index of the new row, so the table entry must be written
        // before the number is appended.
        m_rowTable[static_cast<int>(m_rowNumbers.size())] = m_pendingIds[i];
        m_rowNumbers.push_back(added[i].number);
    }
    m_pendingIds.clear();
    std::vector<int> marked;
    // The rows to mark are worked out now because added is moved into the view below, and marked
    // only after AppendRows, when those rows exist. With 40 rows in the list before and 10 added,
    // firstNew is 40 and the third new row is row 42.
    if (m_bookmarkStore && !m_bookmarkStore->GetBookmarks().empty()) {
        const auto& bookmarks = m_bookmarkStore->GetBookmarks();
        const int firstNew = static_cast<int>(m_rowNumbers.size() - added.size());
        for (size_t i = 0; i < added.size(); ++i)
            if (bookmarks.count(added[i].number))
                marked.push_back(firstNew + static_cast<int>(i));
    }
    m_view.AppendRows(std::move(added));
    for (int row : marked)
        m_view.MarkRow(row);
    m_view.SetListRedraw(true);
}

// Copies one row into the cache that SaveCachedCsv later hands to the CSV writer. The record is
// built before m_mtxCache is taken, which keeps the lock short. It copies the fields, so the
// caller may move or change the row afterwards.
void CTraceDeckController::CacheCsvRow(uint64_t number, const RowFields& fields)
{
    if (!m_cacheCsv.load())
        return;
    auto record = std::make_shared<OmnitraceMsgPkt>();
    record->m_nMsgNumber = number;
    for (const auto& [name, text] : fields)
        record->SetField(name, text);
    // A map node (links, colour, the pair) and the shared block beside the record.
    constexpr size_t kNodeBytes = 4 * sizeof(void*) + sizeof(decltype(m_cachedCsv)::value_type) + 2 * sizeof(void*);
    // An estimate of the memory one entry takes, used for the size log only. It is computed before
    // the record is moved into the map, when record can still be asked for its size.
    const size_t bytes = kNodeBytes + record->Bytes();
    std::lock_guard lock(m_mtxCache);
    // A number already cached keeps its first record; the bytes are added only when the entry
    // really went in, so the sum matches the map.
    if (m_cachedCsv.emplace(number, std::move(record)).second)
        m_cachedCsvBytes += bytes;
    m_cachedCsvSize.Note(m_cachedCsv.size(), m_cachedCsvBytes, CSizeLog::SteadyMs());
}


// Map, byte count and size log are reset together, or the next Note would report sizes of rows
// that are gone. A saved log does nothing here.
void CTraceDeckController::DropCachedCsv()
{
    if (!m_online)
        return;
    std::lock_guard lock(m_mtxCache);
    m_cachedCsv.clear();
    m_cachedCsvBytes = 0;
    m_cachedCsvSize.Reset();
}

// ---- states

void CTraceDeckController::BusyState()
{
    // Offline the three play flags rise while a page is read and fall in RestoredState. They
    // enable no play command, since CommandEnabled also asks for online.
    if (!m_online)
        m_enablers.start = m_enablers.pause = m_enablers.stop = true;
    // Paging stays off until RestoredState or NoMessage turns it on again. Until then the paging
    // commands are disabled and OnRowKey ignores keys, so a second read is not asked for while one
    // is going.
    m_enablers.paging = false;
    m_busy = true;
    m_view.SetBusyCursor(true);
    m_view.EnablersChanged();
}

// Undoes BusyState. The handlers that end a read or a scan have to come through here, or do the
// same as NoMessage does, or the busy cursor stays and paging remains off.
void CTraceDeckController::RestoredState()
{
    if (!m_online)
        m_enablers.start = m_enablers.pause = m_enablers.stop = false;
    m_enablers.paging = true;
    m_busy = false;
    m_view.SetBusyCursor(false);
    m_view.EnablersChanged();
}

void CTraceDeckController::Box(const std::string& text)
{
    m_services.notifier.ShowMessage(text, kModuleName, INotifier::Icon::Information);
}

// ---- paging

void CTraceDeckController::FileStart()
{
    if (CLogPager* pager = Pager(); pager && ReviewAllowed()) {
        // The braces set backward, fromEnd and start. They are written before the read begins
        // because NoMessage uses them to decide whether the whole log has been tried. A read from
        // either end of the log counts as having tried all of it.
        m_read = {false, true, 0};
        pager->FileStart();
    }
}

void CTraceDeckController::FileEnd()
{
    if (CLogPager* pager = Pager(); pager && ReviewAllowed()) {
        // Backward from the last message; start has no meaning when fromEnd is set.
        m_read = {true, true, 0};
        pager->FileEnd();
    }
}

void CTraceDeckController::PrevPage()
{
    if (CLogPager* pager = Pager(); pager && ReviewAllowed()) {
        // The read goes backward from the message before the page: a page beginning at 1001 gives
        // 1000. The test for 0 keeps the unsigned subtraction from wrapping to a huge number.
        m_read = {true, false, pager->GetPageFirst() > 0 ? pager->GetPageFirst() - 1 : 0};
        pager->PrevPage();
    }
}

void CTraceDeckController::NextPage()
{
    if (CLogPager* pager = Pager(); pager && ReviewAllowed()) {
        // Forward from the message after the page, so a page ending at 2000 gives 2001.
        m_read = {false, false, pager->GetPageLast() + 1};
        pager->NextPage();
    }
}

void CTraceDeckController::GoTo(uint64_t number)
{
    // Kept even when no jump follows, since SelectTarget looks for this number once a page is
    // there and ReShowPage prefers it while it is visible.
    m_goToTarget = number;
    CLogPager* pager = nullptr;
    if (m_offlineJob)
        pager = m_offlineJob.get();
    else if (m_onlineJob && m_runState == kHalted)
        pager = m_onlineJob.get();
    if (!pager)
        return;
    uint64_t first = 0, last = 0;
    // The page begins a little before the target, to show what led up to it. If kJumpBefore were
    // 50, number 30 would give 0 rather than wrap. The start is then raised to the first message
    // of the log when the range is known, so that it names a place the log has.
    const uint64_t start = number > CLogPager::kJumpBefore ? number - CLogPager::kJumpBefore : 0;
    m_read = {false, false, WholeRange(first, last) ? std::max(start, first) : start};
    if (m_offlineJob)
        m_offlineJob->JumpToSpecNumber(number);
    else
        m_onlineJob->JumpToSpecNumber(number);
}

// Gives the range of the log the pager has open. first and last mean something only after true, so
// callers look at the result before they use them. The range must already be known to the pager.
bool CTraceDeckController::WholeRange(uint64_t& first, uint64_t& last) const
{
    CLogPager* pager = Pager();
    if (!pager || !pager->IsRangeKnown() || !pager->GetLogRange(pager->GetLogFile(), first, last))
        return false;
    // A saved log whose last number is 0 is reported as 0 to 0, the same rule PostFindRange
    // follows.
    if (m_offlineJob && last == 0)
        first = 0;
    return true;
}

// Handles a read that found nothing to show, usually because the filters let no message through.
// If only part of the log was tried, the rest is tried from the other end; that second read is
// marked fromEnd, so a second failure ends here with the box instead of going round again.
void CTraceDeckController::NoMessage()
{
    if (m_online ? !(m_onlineJob && m_runState == kHalted) : !m_offlineJob)
        return;
    uint64_t first = 0, last = 0;
    const bool known = WholeRange(first, last);
    // An unknown range counts as wholly tried, since there is nothing to compare the start with.
    bool whole = m_read.fromEnd || !known;
    if (!whole) {
        // In a log of 1 to 5000, a previous page from 1000 tried 1 to 1000, which misses 5000, so
        // FileStart follows. A next page from 3001 tried 3001 to 5000, which misses 1, so FileEnd
        // follows.
        const uint64_t from = m_read.backward ? first : m_read.start;
        const uint64_t to = m_read.backward ? m_read.start : last;
        whole = from <= first && to >= last;
    }
    if (!whole) {
        // Only part of the log was tried: the rest, from its other end.
        if (m_read.backward)
            FileStart();
        else
            FileEnd();
        return;
    }
    if (!m_online)
        m_enablers.start = m_enablers.pause = m_enablers.stop = false;
    m_enablers.paging = true;
    m_busy = false;
    m_view.SetBusyCursor(false);
    m_view.EnablersChanged();
    ClearList();
    Box("Reach file begin/end and get no message to be shown!");
}

// Reads the shown page again, for instance after the filters or the database changed. A running
// capture is left alone, because ReviewAllowed refuses it.
void CTraceDeckController::Reload(bool busy)
{
    CLogPager* pager = Pager();
    if (!pager || !ReviewAllowed())
        return;
    if (busy)
        BusyState();
    COmnitraceFileParser* reader = pager->GetPageReader();
    // With an empty list there is no first row to begin from. The log is read from its start
    // instead, since a new filter may let messages through that the old one hid.
    if (RowCount() == 0) {
        if (reader && reader->IsLoaded())
            FileStart();
        return;
    }
    if (reader) {
        // The new page begins at the number now on top, so the place in the log is kept although
        // the rows may differ.
        m_read = {false, false, RowNumber(0)};
        reader->StartForeMessage(RowNumber(0));
    }
}

void CTraceDeckController::SelectTarget()
{
    m_view.ActivateFrame();
    // The target can be inside the page's range and still missing, as filtered messages have no
    // row; that is when the box is shown.
    const int row = FindRow(m_goToTarget);
    if (row < 0) {
        Box(Format("Can't find message %" PRIu64 "!", m_goToTarget));
        return;
    }
    // The second row lies ten below the target, but not beyond the end: in a list of 100 rows,
    // target row 5 gives 15 and target row 95 gives 99.
    m_view.SelectRow(row, std::min(row + 10, RowCount() - 1));
}

void CTraceDeckController::ReShowPage()
{
    const int count = RowCount();
    if (count == 0)
        return;
    // The view's top row is forced into the list's bounds before it is used as an index, because
    // both can change independently.
    const int top = std::clamp(m_view.TopVisibleRow(), 0, count - 1);
    const uint64_t b = RowNumber(top);
    const uint64_t f = RowNumber(std::min(top + m_view.RowsPerPage(), count - 1));
    // The last target is kept if it is between the top and bottom visible rows and really has a
    // row; otherwise the page is shown again around the top visible message.
    if (m_goToTarget >= b && m_goToTarget <= f && FindRow(m_goToTarget) >= 0)
        PostGoToMessage(m_sink.get(), m_goToTarget);
    else
        PostGoToMessage(m_sink.get(), b);
}

// Online the position is shown only while the capture is halted, as its end moves while it runs.
// Offline it needs a known range whose last number is not 0.
void CTraceDeckController::ShowPosition(uint64_t m)
{
    uint64_t f = 0, l = 0;
    if (m_online) {
        if (!m_onlineJob || m_runState != kHalted)
            return;
        m_onlineJob->GetRange(f, l);
    } else if (!m_offlineJob || !WholeRange(f, l) || l == 0) {
        return;
    }
    const std::string text = PositionText(m_online, m, f, l);
    if (!text.empty())
        m_view.SetStatusText(text);
}

// For message 2500 of a log from 1 to 10000 the share is 2499 / 9999, shown as 25.0%, the page is
// 2499 / 1000 + 1 = 3 and the page count 9999 / 1000 + 1 = 10. A message outside the range, or a
// reversed range, gives an empty text, which ShowPosition does not display.
std::string CTraceDeckController::PositionText(bool online, uint64_t m, uint64_t f, uint64_t l)
{
    if (f > l || m < f || m > l)
        return {};
    // A log of one message is wholly read at it.
    const double share = l > f ? static_cast<double>(m - f) / static_cast<double>(l - f) * 100 : 100.0;
    char text[300];
    std::snprintf(text, sizeof text, "    %s: %.1f%%  |  Page:%d/%d", online ? "Position" : "Log Position", share,
                  static_cast<int>((m - f) / 1000 + 1), static_cast<int>((l - f) / 1000 + 1));
    return text;
}

// Accepts decimal digits with blanks around them and nothing else: a sign, a tab, a blank inside
// or an empty text gives false. number is written only on success, so the caller's value survives
// a wrong input.
bool CTraceDeckController::ParseMessageNumber(const std::string& text, uint64_t& number)
{
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return false;
    const size_t end = text.find_last_not_of(' ') + 1;
    uint64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. With 1844674407370955161 read so far, a 5 still
        // fits and gives the largest 64-bit number, while a 6 lowers the bound by one and is
        // refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    number = value;
    return true;
}

// ---- play state

void CTraceDeckController::PlayStarted()
{
    // A capture that goes on from kHalted keeps its rows; in another state the list and the cached
    // rows begin anew. PlayCommand makes the same test when the start comes from this window, and
    // leaves m_runState for this method to change.
    if (m_runState != kHalted) {
        ClearList();
        DropCachedCsv();
    }
    if (m_onlineJob) {
        m_onlineJob->Reset();
        m_onlineJob->StartThread();
        if (!m_timerRunning)
            m_timerRunning = m_view.StartPageTimer(kPageTimerMs);
        if (!m_timerRunning)
            ZLOG_ERROR("Create Timer Failed!");
    }
    m_enablers.start = false;
    m_enablers.pause = m_enablers.stop = true;
    m_runState = kRunning;
    m_view.EnablersChanged();
}

// Ends the live display and turns to reviewing. The thread is stopped first, then the timer's step
// is run once more, so that the row numbers taken below include what it still brings into the
// list.
void CTraceDeckController::PlayHalted(bool paused)
{
    if (m_onlineJob) {
        m_onlineJob->StopThread();
        m_onlineJob->OnProcParserMessageStart();
        if (m_timerRunning) {
            m_view.KillPageTimer();
            m_timerRunning = false;
        }
        const int count = RowCount();
        const uint64_t first = count ? RowNumber(0) : 0;
        const uint64_t last = count ? RowNumber(count - 1) : 0;
        if (m_onlineJob->RefreshDisplayMessage(first, last) && m_onlineJob->GetPageReader() &&
            m_onlineJob->GetPageReader()->IsLoaded()) {
            // The job is called directly, not through FileEnd of this class: m_runState becomes
            // kHalted only further down, so ReviewAllowed could still refuse. m_read has to be set
            // by hand for the same reason.
            m_read = {true, true, 0};
            m_onlineJob->FileEnd();
        }
    }
    m_enablers.start = true;
    m_enablers.pause = false;
    // A paused capture can still be stopped; a stopped one can only be started.
    m_enablers.stop = paused;
    m_runState = kHalted;
    m_view.EnablersChanged();
}

void CTraceDeckController::OnPageTimer()
{
    if (!m_online || !m_onlineJob)
        return;
    // Passed on at every tick because OnSavingTxtWithZip may change the flag at any moment on the
    // IMC thread.
    KeepOnlyShowableRows();
    // An exception costs one tick: it is logged here and the timer goes on, instead of reaching
    // the window's message loop.
    try {
        m_onlineJob->OnProcParserMessageStart();
    } catch (const std::exception& e) {
        ZLOG_ERROR("Proc parser message error:%d (%s)", errno, e.what());
    }
}

void CTraceDeckController::DatabaseChanged()
{
    const auto& catalogue = m_services.columns.Catalogue();
    const EChipType chip = m_services.database.CheckDataFormat();
    // Index 7 is the eighth catalogue column, hence the size test before it. It is hidden unless
    // the data format is one of the two named chips; OnColumnMenu repeats the rule, so both must
    // be changed together.
    if (catalogue.size() >= 8 && chip != CHIP_MV220 && chip != CHIP_MV400)
        m_view.HideColumn(catalogue[7].Name);
    m_view.ClearStructurePane();
}

void CTraceDeckController::ApplyDisplayFont()
{
    std::string face;
    int size = 0;
    {
        // The font is copied under the lock and applied without it. OnSetDispFontSize overwrites
        // the pair, so after several quick changes the latest one is applied.
        std::lock_guard lock(m_mtxRelay);
        face = m_fontFace;
        size = m_fontSize;
    }
    m_view.ApplyDisplayFont(face, size);
}

// ---- listener operations

void CTraceDeckController::OnPageLoading(uint64_t)
{
    // At once, not through a posted message: rows may be shown before such a message came,
    // and a page asked for then would be dropped by the reader that is still reading.
    BusyState();
}

void CTraceDeckController::OnPageLoaded(ParsedRows& rows, bool selectLast)
{
    ClearList();
    // Taken before InsertRows and clear, after which the batch no longer tells where the page
    // began.
    const uint64_t first = rows.empty() ? 0 : rows.begin()->first;
    InsertRows(rows);
    rows.clear();
    const int count = RowCount();
    if (m_online || count > 0)
        ShowPosition(first);
    if (count > 0) {
        // A page reached by going backward can ask for its last row, so the selection carries on
        // from where the user came.
        const int row = selectLast ? count - 1 : 0;
        m_view.SelectRow(row, row);
    }
}

void CTraceDeckController::OnReadFinished(uint64_t number, bool ok)
{
    // The read's end is only posted, so paging stays off until OnPageReadEnded has been handled
    // and RestoredState has run.
    PostPageReadEnded(m_sink.get(), ok, number);
}

void CTraceDeckController::OnNoMessage()
{
    PostNothingToShow(m_sink.get());
}

void CTraceDeckController::OnTargetInPage(uint64_t target)
{
    m_goToTarget = target;
    PostSelectTarget(m_sink.get());
}

void CTraceDeckController::OnReachBegin()
{
    PostBeginReached(m_sink.get(), m_online);
}

void CTraceDeckController::OnReachEnd()
{
    PostEndReached(m_sink.get(), m_online);
}

void CTraceDeckController::OnIndexOutOfRange()
{
    PostNumberOutOfRange(m_sink.get());
}

void CTraceDeckController::OnShowMessage(uint64_t number)
{
    PostGoToMessage(m_sink.get(), number);
}

void CTraceDeckController::OnDatabaseChanged(int device)
{
    // A saved log's page is posted for reading again, as its rows were rendered with the old
    // database; this message is posted ahead of the database update.
    if (!m_online)
        PostReloadPage(m_sink.get(), false);
    PostDatabaseUpdated(m_sink.get(), device);
}

void CTraceDeckController::OnClear()
{
    PostClearList(m_sink.get(), m_online);
}

void CTraceDeckController::OnRefreshByFilter()
{
    PostReloadPage(m_sink.get(), m_online);
}

void CTraceDeckController::OnSetDispFontSize(CMsgSetDispFontSize& message)
{
    {
        std::lock_guard lock(m_mtxRelay);
        m_fontFace = message.m_fontFace;
        m_fontSize = message.m_size;
    }
    PostDisplayFontChanged(m_sink.get());
}

void CTraceDeckController::OnLoadingNewLog()
{
    // The order follows use: the scan that feeds the bookmarks ends before their store is dropped.
    // The target is then forgotten, because its number would mean another message in the new log.
    m_sameLoader.reset();
    DropBookmarks();
    m_goToTarget = kNoTarget;
    ClearList();
    m_view.CloseProgress();
}

void CTraceDeckController::OnNewLogLoaded(const std::string& path, uint64_t first, uint64_t last)
{
    OpenLogBookmarks(path);
    PostFindRange(first, last);
    // The job reads the new log's first page unasked.
    m_read = {false, true, 0};
    // Has to be set before the title message is posted, since OnTitleChanged builds the title from
    // it.
    m_logPath = path;
    PostTitleChanged(m_sink.get());
}

// On the sender's thread: the first window that takes the request answers it, also with an
// error; the export runs on the job's thread and answers once its file is complete.
void CTraceDeckController::OnSaveCsvOnly(CMsgSaveCSVOnly& request)
{
    if (request.m_accepted)
        return;
    request.m_accepted = true;
    if (!m_saveJob) {
        CTextLogSavedJob::Reply(" set savedmode failed or csv file is null");
        return;
    }
    // SaveCsvOnRequest answers a refusal itself, so nothing is left to do on false. On true the
    // path is queued before the message is posted, and OnExportStarted takes one path for each
    // message.
    if (m_saveJob->SaveCsvOnRequest(request.m_csvFile, request.m_errorText)) {
        {
            std::lock_guard lock(m_mtxRelay);
            m_progressPaths.push_back(request.m_csvFile);
        }
        PostExportStarted(m_sink.get());
    }
}

void CTraceDeckController::OnLogRangeReady(const std::string& path)
{
    uint64_t first = 0;
    uint64_t last = 0;
    // Only a range of at least two numbers is passed on to the export, the search and the dialog.
    // The bookmarks are opened for the new log in either case.
    if (m_onlineJob && m_onlineJob->GetRange(first, last) && first < last) {
        if (m_saveJob)
            m_saveJob->SetLog(path, first, last);
        m_findWorker->SetLogPath(path);
        m_findWorker->SetFindRange(std::to_string(first), std::to_string(last));
        PostFindRange(first, last);
    }
    OpenLogBookmarks(path);
}

void CTraceDeckController::OnRowsAppended(LiveRows& rows)
{
    InsertRows(rows);
    if (RowCount() > 0)
        m_view.ShowLastRow();
}

// The IMC thread holds the fan-out's lock while it calls here: it only posts.
void CTraceDeckController::OnStart()
{
    PostStartConfirmed(m_sink.get());
}

void CTraceDeckController::OnPause()
{
    PostPauseConfirmed(m_sink.get());
}

void CTraceDeckController::OnStop()
{
    PostStopConfirmed(m_sink.get());
}

void CTraceDeckController::OnSyncSaveInfo(CMsgSyncSaveInfo& message)
{
    {
        std::lock_guard lock(m_mtxRelay);
        m_savedLogs.push_back(message.m_target);
    }
    PostSaveCachedCsv(m_sink.get());
}

// Takes the oldest text, one for each posted message, so paths are served in the order they came.
// The queue passed in must be one that m_mtxRelay guards. An empty text means there was nothing to
// take.
std::string CTraceDeckController::TakeRelayed(std::deque<std::string>& queue)
{
    std::lock_guard lock(m_mtxRelay);
    if (queue.empty())
        return {};
    std::string text = std::move(queue.front());
    queue.pop_front();
    return text;
}

// The rows cached so far go to the saved log's CSV file; new live rows start a new cache.
void CTraceDeckController::SaveCachedCsv()
{
    // The path is taken even if there is no CSV writer, so the queue does not keep entries whose
    // message has already been handled.
    const std::string saved = TakeRelayed(m_savedLogs);
    if (!m_csvLog || saved.empty())
        return;
    std::map<uint64_t, std::shared_ptr<OmnitraceMsgPkt>> rows;
    {
        std::lock_guard lock(m_mtxCache);
        // Swapping moves the whole cache out in one short step: live rows go on into an empty map
        // while the writer owns the old records.
        rows.swap(m_cachedCsv);
        m_cachedCsvBytes = 0;
        m_cachedCsvSize.Reset();
    }
    m_csvLog->Save(saved, std::move(rows));
}

// ---- text and CSV export

void CTraceDeckController::SaveAll(int kind)
{
    const bool csv = kind == CTextLogSavedJob::kCsv;
    if (!m_saveJob) {
        ZLOG_ERROR(csv ? "Save log logic is nullptr" : "m_pJobLogSaved is nullptr");
        return;
    }
    // The export takes two runs of the job: the first finds the log and its range, and its
    // callback goes on in ContinueSaveAll, which asks the user and starts the second. kind is
    // captured by value because this call has long returned by then.
    if (m_saveJob->IsBusy() ||
        !m_saveJob->PrepareSavingLog(m_online, [this, kind](bool found) { ContinueSaveAll(kind, found); }))
        Box(csv ? "A file is being converted!" : CTextLogSavedJob::kBusyText);
}

void CTraceDeckController::ContinueSaveAll(int kind, bool prepared)
{
    // The job is tested again, as Close may have dropped it between the request and the callback.
    if (!prepared || !m_saveJob)
        return;
    // An empty path or a refused column dialog means the user cancelled, and the export ends
    // without a message.
    const std::string path = m_view.AskExportPath(kind);
    if (path.empty() || !m_view.AskExportColumns(*m_saveJob))
        return;
    m_view.ShowExportProgress(path);
    // Can still be refused although the preparation went through: while the dialogs were open, a
    // request on the IMC thread may have started a run of its own.
    if (!m_saveJob->StartSavingLog(kind, path))
        Box(kind == CTextLogSavedJob::kCsv ? "A file is being converted!" : CTextLogSavedJob::kBusyText);
}

void CTraceDeckController::OnSavingTxtWithZip(CMsgSavingTxtWithZip& message)
{
    m_cacheCsv = message.m_cacheCsv;
}

void CTraceDeckController::KeepOnlyShowableRows()
{
    // Rows the cached CSV rows do not want and the list would never show need not wait. The
    // flag may change on the IMC thread: the user-interface thread passes it on.
    if (m_onlineJob)
        m_onlineJob->KeepNewest(m_cacheCsv.load() ? 0 : static_cast<size_t>(kMaxRows));
}

// ---- its own messages

void CTraceDeckController::OnNumberOutOfRange()
{
    Box("You entered message number is out of range!");
}

void CTraceDeckController::OnClearList(bool live)
{
    ClearList();
    if (live)
        DropCachedCsv();
}

void CTraceDeckController::OnReloadPage(bool live)
{
    // The flag was set when the message was posted; a live reload shows the busy state, an offline
    // one comes without it.
    if (live)
        Reload(true);
    else if (!m_online)
        Reload(false);
}

void CTraceDeckController::OnPageReadEnded(bool ok, uint64_t last)
{
    // Comes first and for failed reads too, so that paging is possible again whatever the outcome.
    RestoredState();
    if (!ok)
        Box(Format("Read message = [%" PRIu64 "] from log file error, action stopped!", last));
}

void CTraceDeckController::OnBeginReached()
{
    RestoredState();
    Box("Reach log file begin!");
}

void CTraceDeckController::OnEndReached()
{
    RestoredState();
    Box("End of file reached");
}

void CTraceDeckController::OnSameScanAbort()
{
    if (m_sameLoader)
        m_sameLoader->StopThread(true);
    m_view.HideProgress();
}

void CTraceDeckController::OnSameScanStarted()
{
    BusyState();
    // m_sameRange was stored by OnSameBookmarkStarted before this message was posted, and is read
    // here under the same lock.
    std::lock_guard lock(m_mtxSame);
    m_view.ShowProgress(static_cast<int>(m_sameRange));
}

void CTraceDeckController::OnSameScanProgress(uint64_t position)
{
    m_view.SetProgress(static_cast<int>(position));
}

void CTraceDeckController::OnSameScanFinished(uint64_t position)
{
    RestoredState();
    m_view.SetProgress(static_cast<int>(position));
    m_view.CloseProgress();
}

void CTraceDeckController::OnTitleChanged()
{
    if (m_online || m_logPath.empty())
        return;
    // Both kinds of slash count, so the title shows the bare file name: "/logs/a/run.log" gives
    // "run.log", and a path without a slash is used whole.
    const size_t slash = m_logPath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? m_logPath : m_logPath.substr(slash + 1);
    m_view.SetTitle(std::string(kModuleName) + " - " + name);
}

void CTraceDeckController::OnDecodedText(uint64_t request)
{
    std::string text;
    // When the runner has no result for this request, the pane keeps its present text.
    if (m_decoder && m_decoder->TakeResult(request, text))
        m_view.SetDecodedText(text);
}

void CTraceDeckController::OnExportStarted()
{
    m_view.ShowExportProgress(TakeRelayed(m_progressPaths));
}

// ---- commands

bool CTraceDeckController::CommandEnabled(unsigned command, const CommandState& state)
{
    // Most commands need a log that stands still: a saved one, or a capture that is halted. The
    // function works from the state passed in alone, so it can be evaluated without a window.
    const bool review = !state.online || state.runState == kHalted;
    const bool bookmarks = state.bookmarks > 0 && review;
    switch (command) {
    case CmdStart:
        return state.online && state.enablers.start;
    case CmdPause:
        return state.online && state.enablers.pause;
    case CmdStop:
        return state.online && state.enablers.stop;
    case CmdFileStart:
    case CmdPrevPage:
    case CmdNextPage:
    case CmdFileEnd:
        return review && state.enablers.paging;
    case CmdFind:
    case CmdSavePageAsText:
    case CmdSaveAllAsText:
    case CmdSaveAllAsCsv:
    case CmdGoTo:
    case CmdToggleBookmark:
    case CmdBookmarkSame:
    case CmdUnbookmarkSame:
    case CmdShowAsn1Pane:
    case CmdShowStructPane:
        return review;
    // Open FS reads a file-system image: not while the capture runs.
    case CmdOpenFs:
        // Wider than review: only kRunning forbids it, so a state that is neither running nor
        // halted would pass.
        return !state.online || state.runState != kRunning;
    case CmdViewBookmarks:
    case CmdNextBookmark:
    case CmdPrevBookmark:
    case CmdDeleteAllBookmarks:
        return bookmarks;
    case CmdColumnOwnerName:
        return state.chip == CHIP_MV220 || state.chip == CHIP_MV400;
    case CmdLogColor:
        return state.chip == CHIP_MV400;
    default:
        // Commands not named above are always enabled, so a new command that needs a condition has
        // to be added to the switch.
        return true;
    }
}

bool CTraceDeckController::IsCommandEnabled(unsigned command) const
{
    CommandState state;
    state.online = m_online;
    state.runState = m_runState;
    state.enablers = m_enablers;
    state.bookmarks = m_bookmarkStore ? m_bookmarkStore->GetBookmarks().size() : 0;
    state.chip = m_services.database.CheckDataFormat();
    return CommandEnabled(command, state);
}

CTraceDeckController::KeyAction CTraceDeckController::MapKey(Key key, bool ctrl, bool shift, bool alt)
{
    // A key held with Alt is the window's or the menu bar's (Alt+F4 closes), never the list's.
    if (alt)
        return {};
    // Ctrl combinations not listed here fall through to the plain keys, so Ctrl+PageUp acts as
    // PageUp. F3 and F4 refuse Ctrl and Shift themselves further down.
    if (ctrl) {
        switch (key) {
        case Key::F:
            return {CmdFind, 0, false};
        case Key::G:
            return {0, WM_TD_FRM_GOTO_DIALOG, true};
        case Key::S:
            return {0, 0, true};
        case Key::C:
            return {CmdCopy, 0, false};
        case Key::F2:
            return {0, WM_TD_FRM_TOGGLE_BOOKMARK, true};
        case Key::B:
            return {CmdViewBookmarks, 0, false};
        default:
            break;
        }
    }
    switch (key) {
    case Key::PageUp:
        return {0, WM_TD_FRM_ROW_PAGE_UP, false};
    case Key::PageDown:
        return {0, WM_TD_FRM_ROW_PAGE_DOWN, false};
    case Key::End:
        return {0, WM_TD_FRM_ROW_END, false};
    case Key::Home:
        return {0, WM_TD_FRM_ROW_HOME, false};
    case Key::Up:
        return {0, WM_TD_FRM_ROW_UP, false};
    case Key::Down:
        return {0, WM_TD_FRM_ROW_DOWN, false};
    case Key::F2:
        return {shift ? CmdPrevBookmark : CmdNextBookmark, 0, false};
    case Key::F3:
    case Key::F4:
        if (ctrl || shift)
            return {};
        return {0, 0, false, key == Key::F3 ? CFindWorkflow::kBackward : CFindWorkflow::kForward};
    default:
        return {};
    }
}

// Turns a key message into a row to select or a page to turn, without touching the list. A page is
// turned only from the edge row: a step that would pass the edge first stops on it, and the next
// key press turns the page.
CTraceDeckController::RowMove CTraceDeckController::NavigateRow(unsigned message, int row, int count)
{
    if (count <= 0)
        return {};
    const int last = count - 1;
    const bool up = message == WM_TD_FRM_ROW_UP || message == WM_TD_FRM_ROW_PAGE_UP || message == WM_TD_FRM_ROW_HOME;
    if (row < 0 || row > last) {
        // Nothing selected: the keys down the list start from the top.
        if (up)
            return {};
        if (message == WM_TD_FRM_ROW_DOWN)
            return {RowMove::select, 0};
        // One key page counted from the top, less one because rows start at 0. If kRowsPerKeyPage
        // were 20 this selects row 19, or the last row of a shorter list.
        if (message == WM_TD_FRM_ROW_PAGE_DOWN)
            return {RowMove::select, std::min(kRowsPerKeyPage - 1, last)};
        if (message == WM_TD_FRM_ROW_END)
            return {RowMove::select, last};
        return {};
    }
    if (up && row == 0)
        return {RowMove::previousPage};
    if (!up && row == last)
        return {RowMove::nextPage};
    switch (message) {
    case WM_TD_FRM_ROW_UP:
        return {RowMove::select, row - 1};
    case WM_TD_FRM_ROW_DOWN:
        return {RowMove::select, row + 1};
    case WM_TD_FRM_ROW_PAGE_UP:
        // With a key page of 20 rows, row 12 goes to 0 rather than -8; downward in a list of 60,
        // row 50 goes to 59.
        return {RowMove::select, std::max(row - kRowsPerKeyPage, 0)};
    case WM_TD_FRM_ROW_PAGE_DOWN:
        return {RowMove::select, std::min(row + kRowsPerKeyPage, last)};
    case WM_TD_FRM_ROW_HOME:
        return {RowMove::select, 0};
    case WM_TD_FRM_ROW_END:
        return {RowMove::select, last};
    default:
        return {};
    }
}

void CTraceDeckController::OnRowKey(unsigned key)
{
    const int count = RowCount();
    // While a page is being read paging is off and keys are dropped, so holding a key down at an
    // edge does not pile up page requests.
    if (count == 0 || !m_enablers.paging)
        return;
    const RowMove move = NavigateRow(key, m_view.SelectedRow(), count);
    switch (move.kind) {
    case RowMove::select:
        m_view.SelectRow(move.row, move.row);
        break;
    case RowMove::previousPage:
        RunCommand(CmdPrevPage);
        break;
    case RowMove::nextPage:
        RunCommand(CmdNextPage);
        break;
    case RowMove::none:
        break;
    }
}

// Carries out a command without asking CommandEnabled; the paging methods still check
// ReviewAllowed themselves. Commands not listed are ignored.
void CTraceDeckController::RunCommand(unsigned command)
{
    switch (command) {
    case CmdStart:
    case CmdPause:
    case CmdStop:
    case CmdClearLog:
        PlayCommand(command);
        break;
    case CmdFileStart:
        FileStart();
        break;
    case CmdPrevPage:
        PrevPage();
        break;
    case CmdNextPage:
        NextPage();
        break;
    case CmdFileEnd:
        FileEnd();
        break;
    case CmdToggleBookmark:
        ToggleBookmark();
        break;
    case CmdNextBookmark:
    case CmdPrevBookmark:
        // The search for the neighbouring bookmark starts from the selected message, so it needs a
        // selected row as well as a store.
        if (const int row = m_view.SelectedRow(); row >= 0 && m_bookmarkStore) {
            if (command == CmdNextBookmark)
                m_bookmarkStore->NextBookmark(RowNumber(row));
            else
                m_bookmarkStore->PrevBookmark(RowNumber(row));
        }
        break;
    case CmdDeleteAllBookmarks:
        if (m_bookmarkStore)
            m_bookmarkStore->DeleteAll();
        break;
    case CmdBookmarkSame:
    case CmdUnbookmarkSame:
        BookmarkSameMessages(command == CmdBookmarkSame);
        break;
    case CmdSaveAllAsText:
        SaveAll(CTextLogSavedJob::kText);
        break;
    case CmdSaveAllAsCsv:
        SaveAll(CTextLogSavedJob::kCsv);
        break;
    case CmdAddToFilter:
    case CmdAddFavorite:
        AddToFilter(command == CmdAddFavorite);
        break;
    default:
        break;
    }
}

void CTraceDeckController::PlayCommand(unsigned command)
{
    CImcBulidIn imc;
    switch (command) {
    case CmdStart:
        // Only a start from a state other than kHalted empties the list. The buttons change at
        // once, but m_runState stays as it is until PlayStarted, whereas pause and stop below set
        // kHalted right away.
        if (m_runState != kHalted) {
            ClearList();
            DropCachedCsv();
        }
        m_enablers.start = false;
        m_enablers.pause = m_enablers.stop = true;
        imc.Start(kModuleName, false);
        break;
    case CmdPause:
        imc.Pause(kModuleName, false);
        m_enablers.start = true;
        m_enablers.pause = false;
        m_enablers.stop = true;
        m_runState = kHalted;
        break;
    case CmdStop:
        imc.Stop(kModuleName, false);
        m_enablers.start = true;
        m_enablers.pause = m_enablers.stop = false;
        m_runState = kHalted;
        break;
    case CmdClearLog:
        imc.Clear(kModuleName, false);
        ClearList();
        // Payloads are looked up by message number, so those of the cleared messages are dropped
        // together with the rows.
        m_services.database.ClearASN1Data();
        m_services.database.ClearNVMData();
        break;
    default:
        return;
    }
    m_view.EnablersChanged();
}

void CTraceDeckController::AddToFilter(bool favourite)
{
    const int row = m_view.SelectedRow();
    // A copy of the table, so the lookup needs no lock while live rows may still be added.
    const std::map<int, int> table = RowTable();
    const auto it = table.find(row);
    // A row without a database id (0) has nothing to filter or keep.
    if (row < 0 || it == table.end() || it->second == 0)
        return;
    const auto id = static_cast<uint32_t>(it->second);
    if (favourite) {
        if (m_services.favorites)
            m_services.favorites->AddNewSignal(id);
        return;
    }
    // The id is passed for the three panes 0 to 2; the refresh message afterwards makes the
    // viewers apply it.
    for (int pane = 0; pane < 3; ++pane)
        m_services.filters.SetFilterPass(pane, 0, id, 0);
    auto* refresh = new CMsgRefrshViewerByFilter;
    refresh->Post();
    // Gives up this method's own reference; the message must not be used after this line.
    refresh->DecRef();
}

void CTraceDeckController::OnRowClicked(const std::string& column, int row)
{
    // The row is checked again, because the list may have been cleared between the click and this
    // call.
    if (row < 0 || row >= RowCount())
        return;
    const uint64_t number = RowNumber(row);
    const bool review = !m_online || m_runState == kHalted;
    if (m_view.IsTextPaneVisible() && column == "Message" && review)
        ShowDecodedText(number);
    if (m_view.IsStructPaneVisible()) {
        // payload is kept in a local variable so that its buffer stays alive during OpenStructure,
        // which gets only the bare pointer and the length. A message without data opens nothing.
        const auto payload = m_services.database.GetNVMData(number);
        if (payload && payload->data && payload->length > 0)
            m_view.OpenStructure(payload->name, payload->data.get(), payload->length);
    }
}

void CTraceDeckController::ShowDecodedText(uint64_t number)
{
    // Returns at once; the text arrives later through OnDecodedText.
    if (m_decoder)
        m_decoder->Request(number);
}

void CTraceDeckController::OnColumnMenu()
{
    const auto& catalogue = m_services.columns.Catalogue();
    const int chip = m_services.database.CheckDataFormat();
    if (catalogue.size() >= 8 && chip != CHIP_MV220 && chip != CHIP_MV400)
        m_view.HideColumn(catalogue[7].Name);
}

// ---- bookmarks

void CTraceDeckController::OpenLogBookmarks(const std::string& path)
{
    // Replaces the scan loader and the store for another log, the loader first, as its results
    // belong to the old store.
    m_sameLoader.reset();
    DropBookmarks();
    m_bookmarkStore = std::make_unique<CBookmarkStore>(m_services.sinks);
    // The listener is added before loading is asked for, so that the report of the loaded file is
    // not missed.
    m_bookmarkStore->AddListener(this);
    m_view.BookmarkStoreChanged(m_bookmarkStore.get());
    m_bookmarkStore->CacheLater(path);
    m_sameLoader = std::make_unique<CSameBookmarkLoader>();
    m_sameLoader->SetBroker(this);
    // Numbers each opened log. If log A gets 1 and log B then gets 2, A's range arriving late
    // finds 1 against 2 and is ignored, so the loader of B never receives the range of A. The null
    // test covers a Close in between, which does not raise the number.
    const uint64_t log = ++m_bookmarkLog;
    ReadRangeLater(path, [this, log, path](bool, uint64_t first, uint64_t last) {
        if (log == m_bookmarkLog && m_sameLoader)
            m_sameLoader->SetLog(path, first, last);
    });
}

void CTraceDeckController::DropBookmarks()
{
    // A scan's results still on their way belong to the store that goes.
    {
        std::lock_guard lock(m_mtxSame);
        m_samePending.clear();
    }
    if (!m_bookmarkStore)
        return;
    // The view holds a plain pointer to the store, so it has to let go before the store is
    // destroyed.
    m_view.BookmarkStoreChanged(nullptr);
    m_bookmarkStore.reset();
}

void CTraceDeckController::ToggleBookmark()
{
    const int row = m_view.SelectedRow();
    if (row < 0) {
        ZLOG_ERROR("HitItem = %d < 0 !", row);
        return;
    }
    if (!m_bookmarkStore) {
        ZLOG_ERROR("m_pBookmarkStore = nullptr!");
        return;
    }
    const uint64_t number = RowNumber(row);
    // A bookmark that exists is deleted without a question; only a new one asks for a description,
    // and cancelling that adds nothing.
    if (m_bookmarkStore->GetBookmarks().count(number)) {
        ZLOG_INFO("nMsgNumber %" PRIu64 " already exist!Delete it!", number);
        m_bookmarkStore->Delete(number);
        return;
    }
    std::string description;
    if (!m_view.AskBookmarkDescription(description))
        return;
    ZLOG_NOTICE("Bookmark MsgNumber %" PRIu64 ", name  %s", number, description.c_str());
    m_bookmarkStore->Add(number, description, m_view.CellText(row, "Message"), true);
}

void CTraceDeckController::BookmarkSameMessages(bool bookmark)
{
    if (m_sameLoader && m_sameLoader->IsBusy()) {
        Box(bookmark ? "One operation of bookmark/unbookmark all same messages is running!"
                     : "One operation of bookmark/unbookmark all same messages is on going!");
        return;
    }
    const int row = m_view.SelectedRow();
    // 0 stands for no selection here, so a message numbered 0 cannot start a scan either.
    const uint64_t number = row >= 0 ? RowNumber(row) : 0;
    if (number == 0 || !m_sameLoader)
        return;
    // Start has the last word: it can refuse even though IsBusy was false a moment ago.
    if (!m_sameLoader->Start(number, bookmark))
        Box(bookmark ? "One operation of bookmark/unbookmark all same messages is running!"
                     : "One operation of bookmark/unbookmark all same messages is on going!");
}

void CTraceDeckController::ApplySameResults(bool bookmark)
{
    std::vector<uint64_t> numbers;
    {
        std::lock_guard lock(m_mtxSame);
        // Swapped out so that the store, which calls back into MarkRows, is changed without the
        // lock held. DropBookmarks empties the same vector, so a message posted for a store that
        // has gone finds nothing to apply.
        numbers.swap(m_samePending);
    }
    if (!m_bookmarkStore || numbers.empty())
        return;
    std::vector<BookmarkRequest> batch;
    batch.reserve(numbers.size());
    for (uint64_t number : numbers)
        batch.push_back({number, {}, {}});
    if (bookmark)
        m_bookmarkStore->Add(std::move(batch));
    else
        m_bookmarkStore->Delete(batch);
}

// Touches only messages on the page; the others get their mark when InsertBatch shows them. Each
// number costs a walk through the rows, so the work grows with both counts.
void CTraceDeckController::MarkRows(const std::vector<uint64_t>& numbers, bool mark)
{
    for (uint64_t number : numbers) {
        const int row = FindRow(number);
        if (row < 0)
            continue;
        if (mark)
            m_view.MarkRow(row);
        else
            m_view.UnmarkRow(row);
    }
}

void CTraceDeckController::OnBookmarksAdded(const std::vector<uint64_t>* numbers)
{
    // A null list means the store was loaded as a whole, not that nothing was added.
    if (numbers) {
        MarkRows(*numbers, true);
        return;
    }
    // The bookmark file was loaded after the page: every shown row that it holds.
    if (!m_bookmarkStore)
        return;
    std::vector<uint64_t> shown;
    for (const auto& [number, record] : m_bookmarkStore->GetBookmarks())
        shown.push_back(number);
    MarkRows(shown, true);
}

void CTraceDeckController::OnBookmarkAdded(uint64_t number)
{
    MarkRows({number}, true);
}

void CTraceDeckController::OnBookmarksRemoved(const std::vector<uint64_t>& numbers)
{
    MarkRows(numbers, false);
}

void CTraceDeckController::OnBookmarkRemoved(uint64_t number)
{
    MarkRows({number}, false);
}

void CTraceDeckController::OnBookmarksCleared()
{
    m_view.ClearMarks();
}

void CTraceDeckController::OnGotoBookmark(uint64_t number)
{
    PostGoToMessage(m_sink.get(), number);
}

void CTraceDeckController::OnSameBookmarkProgress(uint64_t position)
{
    PostSameScanProgress(m_sink.get(), position);
}

void CTraceDeckController::OnSameBookmarkStarted(uint64_t first, uint64_t last)
{
    {
        std::lock_guard lock(m_mtxSame);
        // The length of the progress bar: a scan from 100 to 600 gives 500. A reversed range gives
        // 0 instead of wrapping.
        m_sameRange = last >= first ? last - first : 0;
    }
    PostSameScanStarted(m_sink.get());
}

void CTraceDeckController::OnSameBookmarkFinished(uint64_t position)
{
    PostSameScanFinished(m_sink.get(), position);
}

void CTraceDeckController::OnSameBookmarkResults(const std::vector<uint64_t>& numbers, bool bookmark)
{
    {
        std::lock_guard lock(m_mtxSame);
        // Replaces what was pending rather than adding to it, and is stored before the message is
        // posted so that ApplySameResults finds it.
        m_samePending = numbers;
    }
    PostSameResults(m_sink.get(), bookmark);
}

// ---- the search

void CTraceDeckController::SetFindDialog(CFindDialogLogic* dialog)
{
    // The dialog is not owned. It must be alive while set here, since PostFindRange calls it;
    // passing null ends those calls.
    m_findDialog = dialog;
    if (dialog)
        m_findWorker->AddListener(dialog);
}

// Both 0 for a log whose last message number is 0.
void CTraceDeckController::PostFindRange(uint64_t first, uint64_t last)
{
    if (m_findDialog)
        m_findDialog->PostLogRange(last == 0 ? 0 : first, last);
}

int CTraceDeckController::FindInPage(bool restart, const std::string& column, bool backward)
{
    // The page is a fresh wrapper for each call, while m_pageFinder remembers the position and the
    // hit cell between calls; restart tells it to begin anew. A negative row means no hit and
    // leaves the selection alone.
    const ListPage page(*this, m_view);
    const int row = backward ? m_pageFinder.FindPrev(page, restart, column) : m_pageFinder.FindNext(page, restart, column);
    if (row >= 0)
        m_view.SelectCell(row, m_pageFinder.HitCell());
    return row;
}

int CTraceDeckController::FindNextInPage(bool restart, const std::string& column)
{
    return FindInPage(restart, column, false);
}

int CTraceDeckController::FindPrevInPage(bool restart, const std::string& column)
{
    return FindInPage(restart, column, true);
}

bool CTraceDeckController::GetPageRange(uint64_t& first, uint64_t& last)
{
    return CPageFinder::GetPageRange(ListPage(*this, m_view), first, last);
}

void CTraceDeckController::SetPageFindRow(uint64_t number)
{
    m_pageFinder.SetPageFindRow(ListPage(*this, m_view), number);
}

// number is written only when a row that exists is selected; on false the caller's value is
// unchanged.
bool CTraceDeckController::GetSelectedNumber(uint64_t& number)
{
    const int row = m_view.SelectedRow();
    if (row < 0 || row >= RowCount())
        return false;
    number = RowNumber(row);
    return true;
}

// The found message's page, read anew around it; the go-to selects it.
void CTraceDeckController::ShowMessage(uint64_t number)
{
    // The emptied list leaves no old rows on screen while the page around the hit is read, and a
    // quick ReShowPage finds nothing to go back to.
    ClearList();
    PostGoToMessage(m_sink.get(), number);
}

void CTraceDeckController::AnnounceMessage(uint64_t number)
{
    m_services.requests.SyncMessage(number, kModuleName, 0);
}
