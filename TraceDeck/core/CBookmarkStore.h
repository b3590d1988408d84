#pragma once
#include "BookmarkRecord.h"
#include "BookmarkRequest.h"
#include "CBookmarkWorker.h"
#include "IBookmarkEvoker.h"
#include "IBookmarkStoreMessages.h"
#include "core/CTaskThread.h"
#include "core/IWorkerEventSink.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CZIRKMessage;

// The bookmarks of the saved log the frame shows, keyed by message number, each with the
// user's description and the message's texts taken from the log when it was bookmarked.
// Every change goes to the bookmark file beside the log (CBookmarkFile: a.otr -> a.csv) and
// to the listeners; Cache loads that file. A log whose name does not end in "otr" keeps its
// bookmarks in memory only. A file of that name that is not a bookmark file (the cached CSV
// log) is neither read nor replaced.
//
// Writing and reading batches run on the store's worker (CBookmarkWorker), so the
// user-interface thread never waits for them: Flush hands over a snapshot (shared records,
// the latest wins); Add of a batch returns once the batch is handed over, and its bookmarks
// are added and reported when the worker's result comes back through the event sink.
// CacheLater reads the log's range and its bookmark file on the thread "BookmarkLoad"; the
// bookmarks come in when the result is back (bookmarks made meanwhile stay, and the file is
// written only once it has been read).
//
// Threading: every call, and the message handlers, on the user-interface thread. The frame
// makes a new store for each loaded log; destroying it writes its last snapshot first and
// calls no listener.
class CBookmarkStore final : public IBookmarkStoreMessages {
public:
    using Records = std::map<uint64_t, std::shared_ptr<const BookmarkRecord>>;

    explicit CBookmarkStore(const WorkerSinkFactory& sinks);
    ~CBookmarkStore();

    void AddListener(IBookmarkEvoker* listener);
    // Takes the log and loads its bookmark file. False when the path is empty, the file does
    // not exist (the first change creates it), cannot be read, or is not a bookmark file.
    bool Cache(const std::string& logPath);
    // The same read on the thread "BookmarkLoad": the listeners hear of the bookmarks when
    // they come in. False when the path is empty.
    bool CacheLater(const std::string& logPath);
    bool IsLoading() const { return m_loading; }

    // With replace, a number already bookmarked is removed instead (a toggle); without, it
    // stays as it is.
    void Add(uint64_t number, const std::string& description, const std::string& message, bool replace);
    // Hands the batch to the worker (taken, so that a large one is not copied on the
    // user-interface thread); false for an empty batch or before Cache.
    bool Add(std::vector<BookmarkRequest> requests);
    void Delete(uint64_t number);
    void Delete(const std::vector<BookmarkRequest>& requests);
    void DeleteAll();
    // True when the number was bookmarked; the file is written and the listeners are told in
    // any case.
    bool SetDescription(uint64_t number, const std::string& description);
    void NextBookmark(uint64_t number);
    void PrevBookmark(uint64_t number);
    // The message of a number, read from the log; first and last get the index's range.
    // False (logged) when it is not in the index or cannot be read.
    bool GetMessage(uint64_t number, std::shared_ptr<CZIRKMessage>& message, uint64_t& first, uint64_t& last);
    void Flush();

    const Records& GetBookmarks() const { return m_mapBookmarks; }
    const std::string& GetLogFile() const { return m_strLogFile; }
    const std::string& GetBookmarkFile() const { return m_strBookmarkFile; }
    // For tests and benchmarks: waits until the worker has nothing left to do, and the load
    // has been read (its result comes in through the event sink).
    bool WaitIdle(std::chrono::milliseconds timeout)
    {
        return (!m_loader || m_loader->WaitIdle(timeout)) && m_worker->WaitIdle(timeout);
    }

    // IBookmarkStoreMessages: asks the user what to do with a held file; files a read batch.
    void OnFileBusy() override;
    void OnBatchRead() override;
    void OnLoaded() override;

private:
    // What reading a log's bookmarks gives.
    struct Loaded {
        bool ok = false;
        uint64_t logStart = 0;
        uint64_t logEnd = 0;
        Records records; // made where the file is read: the user-interface thread only takes them
    };
    static Loaded ReadBookmarks(const std::string& logPath, const std::string& bookmarkFile);
    bool TakeLog(const std::string& logPath);
    bool Apply(Loaded loaded);
    // Files bookmarks made elsewhere; one already here wins over one of its number, and the
    // numbers of those are returned (ascending). The incoming map takes the ones here rather
    // than the other way round, so the work grows with the bookmarks here, not with a batch.
    std::vector<uint64_t> FileIn(Records incoming);
    void Insert(BookmarkRecord record);

    std::unique_ptr<IWorkerEventSink> m_wndMsg;
    std::unique_ptr<CBookmarkWorker> m_worker;
    Records m_mapBookmarks;
    std::vector<IBookmarkEvoker*> m_vecListeners; // not owned
    std::string m_strLogFile;
    std::string m_strBookmarkFile;
    uint64_t m_nLogStart = 0;
    uint64_t m_nLogEnd = 0;
    // CacheLater: the file is not written while it is read; a change meanwhile is written after.
    bool m_loading = false;
    bool m_flushAfterLoad = false;
    std::mutex m_loadedMutex;
    std::unique_ptr<Loaded> m_loaded; // handed from the loader, under m_loadedMutex
    std::unique_ptr<CTaskThread> m_loader;
};
