#pragma once
#include "BookmarkRecord.h"
#include "BookmarkRequest.h"
#include "CBookmarkFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class IWorkerEventSink;

// The bookmark store's thread "BookmarkStore", so that the user-interface thread never waits
// for the disk: it writes the bookmark file from the latest snapshot handed to it (a newer
// snapshot replaces one not yet begun), and reads the messages of batches.
//
// Writing: the existing file is first opened for reading and writing, exclusive, without
// truncation, so another process's hold is seen. A file that does not start as a bookmark
// file (a cached CSV log of the same name) is left untouched. A refused open posts the
// store's "file busy" (IBookmarkStoreMessages; one at a time until ClearRefused). Otherwise the file is replaced
// whole (CReplacingFile). Failures are logged.
//
// Reading: each batch's requests are looked up and read in order; the store's "batch read"
// tells that a result waits (TakeBatchResults).
//
// Threading: every call on the owner's (user-interface) thread. The destructor writes the
// snapshot still pending, drops batches not begun, and joins.
class CBookmarkWorker {
public:
    struct Snapshot {
        std::string path;
        uint64_t logStart = 0;
        uint64_t logEnd = 0;
        CBookmarkFile::Records records;
    };
    struct Batch {
        std::string logPath;
        std::vector<BookmarkRequest> requests;
    };
    struct BatchResult {
        // Made here, so that the user-interface thread only files them: the records by number,
        // and their numbers in request order (a number asked for twice counts once).
        std::map<uint64_t, std::shared_ptr<const BookmarkRecord>> records;
        std::vector<uint64_t> numbers;
        bool complete = false; // false: the batch ended early on an error
    };

    explicit CBookmarkWorker(IWorkerEventSink& sink);
    ~CBookmarkWorker();
    CBookmarkWorker(const CBookmarkWorker&) = delete;
    CBookmarkWorker& operator=(const CBookmarkWorker&) = delete;

    void Write(Snapshot snapshot);
    void Read(Batch batch);
    std::vector<BatchResult> TakeBatchResults();
    // The path of the file whose write was refused; empty when none. Until ClearRefused,
    // further refusals post nothing, so the user is asked once at a time.
    std::string Refused();
    void ClearRefused();
    // Waits until nothing is pending or running; false when the time ran out.
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    void Run();
    void WriteFile(const Snapshot& snapshot);
    BatchResult ReadBatch(const Batch& batch);

    IWorkerEventSink& m_sink;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Snapshot> m_pending;
    std::deque<Batch> m_batches;
    std::vector<BatchResult> m_results;
    std::string m_refused;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
