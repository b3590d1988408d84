/*
 * Keeps the bookmarks of one log in a map ordered by message number and mirrors them to the
 * bookmark file. Cache or CacheLater must name the log first, since additions need its path and
 * Flush the file name derived from it. Changes go to the map, then Flush passes a snapshot to the
 * worker, and listeners are told. Slow work runs elsewhere: OnLoaded, OnBatchRead and OnFileBusy
 * collect the outcome of a background load, a batch read and a refused write. Whatever is already
 * in the map wins over records arriving late.
 */
#include "CBookmarkStore.h"

#include "CBookmarkFile.h"
#include "GetLogRange.h"
#include "core/CLog.h"
#include "platform/CFile.h"
#include "storage/CLogRecordReader.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <utility>

namespace {

enum class BookmarkRead { read, failed, notBookmarks, tooBig };

// The whole bookmark file; its first line is looked at first, so the cached CSV log of the
// same name (which may be large) is never read whole. errno's code in error when it failed.
BookmarkRead ReadBookmarkFile(const std::string& path, std::string& text, int& error)
{
    CFile file;
    CFile::OpenError openError;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone, &openError)) {
        error = openError.error;
        return BookmarkRead::failed;
    }
    try {
        const size_t signature = std::string_view(CBookmarkFile::kSignature).size();
        // One byte more than the signature is read, 11 in all, because StartsAsBookmarkFile also
        // checks that the line ends there.
        text.resize(signature + 1);
        text.resize(file.Read(text.data(), static_cast<unsigned>(text.size())));
        if (!CBookmarkFile::StartsAsBookmarkFile(text))
            return BookmarkRead::notBookmarks;
        const uint64_t length = file.GetLength();
        // The limit is checked before the buffer grows, and it also keeps the remaining length
        // within the unsigned count that Read takes.
        if (length > CBookmarkFile::kMaxFileBytes)
            return BookmarkRead::tooBig;
        // The bytes already read for the signature stay in place and the rest is read in behind
        // them. The last resize cuts the text to what was really delivered.
        const size_t start = text.size();
        text.resize(static_cast<size_t>(length));
        if (length > start)
            text.resize(start + file.Read(text.data() + start, static_cast<unsigned>(length - start)));
    } catch (const std::exception& e) {
        ZLOG_ERROR("%s", e.what());
        // An exception brings no error code to report, so the general input/output error stands in
        // for it.
        error = EIO;
        return BookmarkRead::failed;
    }
    return BookmarkRead::read;
}

} // namespace

// The worker is handed the sink, so the sink has to be constructed before it.
CBookmarkStore::CBookmarkStore(const WorkerSinkFactory& sinks)
    : m_wndMsg(sinks(*this)), m_worker(std::make_unique<CBookmarkWorker>(*m_wndMsg))
{
}

CBookmarkStore::~CBookmarkStore()
{
    // A load still being read comes in first, so a change made meanwhile is written whole.
    if (m_loader && !m_loader->WaitIdle(std::chrono::minutes(1)))
        ZLOG_ERROR("the bookmarks of %s are still being read", m_strLogFile.c_str());
    // The loader goes before its result is taken, so OnLoaded below finds what the finished task
    // left in m_loaded.
    m_loader.reset();
    if (m_loading) {
        // Listeners are dropped first: this last load is merged, and a postponed write made,
        // without calling anyone while the store is being destroyed.
        m_vecListeners.clear();
        OnLoaded();
    }
}

void CBookmarkStore::AddListener(IBookmarkEvoker* listener)
{
    m_vecListeners.push_back(listener);
}

bool CBookmarkStore::TakeLog(const std::string& logPath)
{
    if (logPath.empty()) {
        ZLOG_ERROR("Bookmark file name is empty!");
        return false;
    }
    m_strLogFile = logPath;
    // A log not named "otr" leaves this empty. Its bookmarks then live in memory, because Flush
    // writes nothing without a file name.
    m_strBookmarkFile = CBookmarkFile::NameFor(logPath);
    return true;
}

CBookmarkStore::Loaded CBookmarkStore::ReadBookmarks(const std::string& logPath, const std::string& bookmarkFile)
{
    Loaded loaded;
    // The range is fetched before the bookmark file is looked at, so Apply has it even when that
    // file is missing or refused.
    GetLogRange(logPath, loaded.logStart, loaded.logEnd);
    // No bookmark file name counts as success with no records, whereas a named file that does not
    // exist leaves ok false.
    if (bookmarkFile.empty()) {
        loaded.ok = true;
        return loaded;
    }
    std::error_code ec;
    if (!std::filesystem::exists(bookmarkFile, ec)) {
        ZLOG_NOTICE("no bookmark file!");
        return loaded;
    }
    std::string text;
    int error = 0;
    switch (ReadBookmarkFile(bookmarkFile, text, error)) {
    case BookmarkRead::read:
        break;
    case BookmarkRead::failed:
        ZLOG_ERROR("Open bookmark file failed : %s, reason:%d (%s)", bookmarkFile.c_str(), error, std::strerror(error));
        return loaded;
    case BookmarkRead::notBookmarks:
        // The cached CSV log has the same name: it is neither read nor replaced.
        ZLOG_ERROR("%s is not a bookmark file, left untouched; the bookmarks stay in memory", bookmarkFile.c_str());
        return loaded;
    case BookmarkRead::tooBig:
        ZLOG_ERROR("%s is larger than a bookmark file may be (%zu MiB), left untouched; the bookmarks stay in memory",
                   bookmarkFile.c_str(), CBookmarkFile::kMaxFileBytes >> 20);
        return loaded;
    }
    // Two lines of one number: the first wins.
    for (BookmarkRecord& record : CBookmarkFile::Parse(text, bookmarkFile)) {
        // Copied out first because the record is moved away in the next statement. The end hint
        // makes inserting cheap for a file in ascending order.
        const uint64_t number = record.number;
        loaded.records.try_emplace(loaded.records.end(), number, std::make_shared<const BookmarkRecord>(std::move(record)));
    }
    loaded.ok = true;
    return loaded;
}

// The range and the records are taken over whether or not the read succeeded; ok only becomes the
// return value. Listeners get null instead of a list of numbers, and only when the map holds
// something.
bool CBookmarkStore::Apply(Loaded loaded)
{
    m_nLogStart = loaded.logStart;
    m_nLogEnd = loaded.logEnd;
    // Bookmarks made while the file was read stay as they are.
    FileIn(std::move(loaded.records));
    if (!m_mapBookmarks.empty())
        for (IBookmarkEvoker* listener : m_vecListeners)
            listener->OnBookmarksAdded(nullptr);
    return loaded.ok;
}

bool CBookmarkStore::Cache(const std::string& logPath)
{
    return TakeLog(logPath) && Apply(ReadBookmarks(logPath, m_strBookmarkFile));
}

// True means that the read was queued, not that it worked. The result reaches the map in OnLoaded.
bool CBookmarkStore::CacheLater(const std::string& logPath)
{
    if (!TakeLog(logPath))
        return false;
    if (!m_loader)
        m_loader = std::make_unique<CTaskThread>("BookmarkLoad", [this](CTaskThread::Finish) {
            PostLoaded(m_wndMsg.get());
        }, CThreadPriority::Role::bulk);
    // Set before the task starts, so a change made from now on has its write postponed by Flush.
    m_loading = true;
    // The paths are captured by value, so the task does not read members that may change while it
    // runs.
    m_loader->Run([this, logPath, bookmarkFile = m_strBookmarkFile]() -> CTaskThread::Finish {
        auto loaded = std::make_unique<Loaded>(ReadBookmarks(logPath, bookmarkFile));
        // The lock covers just the handover; the file is read before it is taken.
        std::lock_guard lock(m_loadedMutex);
        m_loaded = std::move(loaded);
        return [] {}; // the store's handler takes the result
    });
    return true;
}

void CBookmarkStore::OnLoaded()
{
    std::unique_ptr<Loaded> loaded;
    {
        std::lock_guard lock(m_loadedMutex);
        loaded = std::move(m_loaded);
    }
    // Nothing is waiting when an earlier call has already taken the result.
    if (!loaded)
        return;
    // Cleared before the postponed write, or Flush would merely postpone it again.
    m_loading = false;
    Apply(std::move(*loaded));
    if (std::exchange(m_flushAfterLoad, false))
        Flush();
}

void CBookmarkStore::Insert(BookmarkRecord record)
{
    const uint64_t number = record.number;
    // A number already in the map keeps its record.
    m_mapBookmarks.try_emplace(number, std::make_shared<const BookmarkRecord>(std::move(record)));
}

void CBookmarkStore::Add(uint64_t number, const std::string& description, const std::string& message, bool replace)
{
    if (m_mapBookmarks.count(number)) {
        if (replace) {
            Delete(number);
            ZLOG_NOTICE("%" PRIu64 " alread existed, Delete it ", number);
        } else {
            ZLOG_NOTICE("%" PRIu64 " alread existed. return.", number);
        }
        return;
    }
    if (m_strLogFile.empty()) {
        ZLOG_ERROR("LogFile %s is empty now!", m_strLogFile.c_str());
        return;
    }
    std::shared_ptr<CZIRKMessage> read;
    // Copies, because GetMessage takes the range by reference and the store's own values are to
    // stay as they are.
    uint64_t first = m_nLogStart;
    uint64_t last = m_nLogEnd;
    if (!GetMessage(number, read, first, last)) {
        ZLOG_WARNING("Message is null!");
        return;
    }
    // The record must be in the map before Flush, which writes the map's contents, and before the
    // listeners are told of it.
    Insert(BookmarkRecord::Make(read, description, message));
    ZLOG_NOTICE("%" PRIu64 " is flushed to file ", number);
    Flush();
    for (IBookmarkEvoker* listener : m_vecListeners)
        listener->OnBookmarkAdded(number);
}

// True means the batch went to the worker, even if the filter left nothing in it. Numbers already
// bookmarked are taken out to save reading them; those bookmarked while the worker reads are
// sorted out in OnBatchRead.
bool CBookmarkStore::Add(std::vector<BookmarkRequest> requests)
{
    if (requests.empty())
        return false;
    if (m_strLogFile.empty()) {
        ZLOG_ERROR("Log File is empty!");
        return false;
    }
    if (!m_mapBookmarks.empty())
        std::erase_if(requests, [this](const BookmarkRequest& request) { return m_mapBookmarks.count(request.number) > 0; });
    m_worker->Read({m_strLogFile, std::move(requests)});
    return true;
}

std::vector<uint64_t> CBookmarkStore::FileIn(Records incoming)
{
    // With 1 and 2 in the map and 2 and 3 coming in, merge moves 1 across and leaves 2 behind. The
    // loop then puts the old record of 2 over the new one, the swap makes 1, 2, 3 the map, and the
    // result is the single number 2.
    incoming.merge(m_mapBookmarks); // what stays behind is in both
    std::vector<uint64_t> kept;
    for (auto& [number, record] : m_mapBookmarks) {
        kept.push_back(number);
        incoming[number] = std::move(record);
    }
    m_mapBookmarks.swap(incoming);
    return kept;
}

void CBookmarkStore::OnBatchRead()
{
    for (CBookmarkWorker::BatchResult& result : m_worker->TakeBatchResults()) {
        const std::vector<uint64_t> kept = FileIn(std::move(result.records));
        std::vector<uint64_t> added = std::move(result.numbers);
        // The binary search relies on kept being ascending, which it is because FileIn collects it
        // in map order. Numbers 2 and 3 with 2 kept are reported as 3 alone.
        if (!kept.empty())
            std::erase_if(added, [&kept](uint64_t n) { return std::binary_search(kept.begin(), kept.end(), n); });
        // A batch that ended on a read error keeps what it added for the next write, unreported.
        if (!result.complete)
            continue;
        for (IBookmarkEvoker* listener : m_vecListeners)
            listener->OnBookmarksAdded(&added);
        Flush();
    }
}

// Deleting a number without a bookmark changes nothing in the map, yet the write and the
// notification still follow.
void CBookmarkStore::Delete(uint64_t number)
{
    m_mapBookmarks.erase(number);
    Flush();
    for (IBookmarkEvoker* listener : m_vecListeners)
        listener->OnBookmarkRemoved(number);
}

void CBookmarkStore::Delete(const std::vector<BookmarkRequest>& requests)
{
    std::vector<uint64_t> numbers;
    numbers.reserve(requests.size());
    for (const BookmarkRequest& request : requests) {
        m_mapBookmarks.erase(request.number);
        // Listeners get the numbers as requested, including those that had no bookmark.
        numbers.push_back(request.number);
    }
    Flush();
    // An empty request still leads to a write but is not reported.
    if (numbers.empty())
        return;
    for (IBookmarkEvoker* listener : m_vecListeners)
        listener->OnBookmarksRemoved(numbers);
}

void CBookmarkStore::DeleteAll()
{
    m_mapBookmarks.clear();
    Flush();
    for (IBookmarkEvoker* listener : m_vecListeners)
        listener->OnBookmarksCleared();
}

bool CBookmarkStore::SetDescription(uint64_t number, const std::string& description)
{
    const auto it = m_mapBookmarks.find(number);
    const bool found = it != m_mapBookmarks.end();
    if (found) {
        // Records are shared with snapshots being written: change a copy.
        auto record = std::make_shared<BookmarkRecord>(*it->second);
        // The name is compared without regard to case, and a record without such a field stays
        // unchanged.
        for (auto& [name, value] : record->fields)
            if (strcasecmp(name.c_str(), BookmarkRecord::kDescription) == 0)
                value = description;
        it->second = std::move(record);
    }
    // An unknown number is written and reported like a known one; the return value alone tells
    // them apart.
    Flush();
    for (IBookmarkEvoker* listener : m_vecListeners)
        listener->OnBookmarkRenamed(number, description);
    return found;
}

void CBookmarkStore::NextBookmark(uint64_t number)
{
    if (m_mapBookmarks.empty())
        return;
    // Finds the first bookmark strictly after number and wraps to the lowest. With 10, 20 and 30,
    // both 20 and 25 lead to 30, and 30 leads to 10.
    auto it = m_mapBookmarks.upper_bound(number);
    const uint64_t picked = it != m_mapBookmarks.end() ? it->first : m_mapBookmarks.begin()->first;
    for (IBookmarkEvoker* listener : m_vecListeners)
        listener->OnGotoBookmark(picked);
}

void CBookmarkStore::PrevBookmark(uint64_t number)
{
    if (m_mapBookmarks.empty())
        return;
    // The step back from the first bookmark not below number gives the nearest lower one, wrapping
    // to the highest. With 10, 20 and 30, 25 leads to 20, 20 to 10, and 10 to 30.
    auto it = m_mapBookmarks.lower_bound(number);
    const uint64_t picked = it != m_mapBookmarks.begin() ? std::prev(it)->first : m_mapBookmarks.rbegin()->first;
    for (IBookmarkEvoker* listener : m_vecListeners)
        listener->OnGotoBookmark(picked);
}

bool CBookmarkStore::GetMessage(uint64_t number, std::shared_ptr<CZIRKMessage>& message, uint64_t& first,
                                uint64_t& last)
{
    ZLOG_NOTICE("msgNumber:%" PRIu64 ", start = %" PRIu64 ", end = %" PRIu64, number, first, last);
    // Cleared at the start, so a caller's earlier message does not survive a failure to open the
    // log.
    message.reset();
    CLogRecordReader reader("Bookmark2");
    if (!reader.OpenIndex(m_strLogFile)) {
        ZLOG_ERROR("Open file %s failed, Error :%d ", m_strLogFile.c_str(), reader.Errno());
        return false;
    }
    reader.Range(first, last);
    if (!reader.OpenLog(m_strLogFile)) {
        ZLOG_WARNING("open log file failed: %s, errcode:%d", m_strLogFile.c_str(), reader.Errno());
        return false;
    }
    switch (reader.Read(number, message)) {
    case CLogRecordReader::Result::ok:
        return true;
    case CLogRecordReader::Result::missing:
        ZLOG_ERROR("%" PRIu64 " isn't exist in log file.", number);
        return false;
    case CLogRecordReader::Result::unreadable:
        ZLOG_NOTICE("GetOneMessage failed,msgNumber:%" PRIu64, number);
        return false;
    case CLogRecordReader::Result::failed:
        ZLOG_WARNING("GetOneMessage: reading log file error. %d.", reader.Errno());
        return false;
    }
    return false;
}

void CBookmarkStore::Flush()
{
    if (m_strBookmarkFile.empty()) {
        ZLOG_ERROR("LogFile is empty.");
        return;
    }
    // Until the load is in, the map lacks the bookmarks from the file, and writing it now would
    // lose them. OnLoaded makes up for the write after merging.
    if (m_loading) {
        m_flushAfterLoad = true;
        return;
    }
    // The snapshot shares the records instead of copying them, so a record must not be changed in
    // place once it is in the map; SetDescription swaps in a new one.
    CBookmarkWorker::Snapshot snapshot{m_strBookmarkFile, m_nLogStart, m_nLogEnd, {}};
    snapshot.records.reserve(m_mapBookmarks.size());
    for (const auto& [number, record] : m_mapBookmarks)
        snapshot.records.push_back(record);
    m_worker->Write(std::move(snapshot));
}

void CBookmarkStore::OnFileBusy()
{
    const std::string path = m_worker->Refused();
    if (path.empty())
        return;
    const std::string text = "Save bookmark failed:" + path +
                             ",\n The process cannot access the file because it is being used by another "
                             "process.\nPlease close it and retry!";
    IBookmarkEvoker::SaveAnswer answer = IBookmarkEvoker::SaveAnswer::none;
    for (IBookmarkEvoker* listener : m_vecListeners) {
        // Listeners are asked in the order they were added, and the first answer other than none
        // decides. Without any such answer the bookmarks stay in memory.
        answer = listener->OnBookmarkSaveRefused(text);
        if (answer != IBookmarkEvoker::SaveAnswer::none)
            break;
    }
    // Cleared before the retry, so that a new refusal of that write is not wiped out along with
    // the old one.
    m_worker->ClearRefused();
    if (answer == IBookmarkEvoker::SaveAnswer::retry)
        Flush();
    else
        ZLOG_NOTICE("bookmarks of %s kept in memory only", m_strLogFile.c_str());
}
