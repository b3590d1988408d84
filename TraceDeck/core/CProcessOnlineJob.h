#pragma once
#include "CLiveRow.h"
#include "CLogPager.h"
#include "COptMessageObject.h"
#include "IOmnitraceMessageObject.h"
#include "ParsedRows.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class COmnitraceMessageParserJob;
class IProcessOnlineLogObject;

// The online frame's job. While the capture runs, the live parser's rows (CLiveRow, their
// fields only) wait in a cache until the frame's 200 ms timer has them moved into the list
// (OnProcParserMessageStart), which builds list rows only for the rows it shows.
// Paused or stopped, the view pages over the capture's file: RefreshDisplayMessage asks for
// the current capture (a one-name IMC 6031) and the newest files (a list 6031 of
// RecentFileCount: 20, or the disk manager's lower threshold while automatic deletion is on),
// and the frame then reads the last page (FileEnd). Go To looks a number up among those files
// by their ranges (on the page reader's thread) and pages into the file that holds it.
//
// The capture's files are learnt only through 6031 (the log-loader contract): the one-name
// answer is the capture being written, or the finished log while no capture runs.
//
// Threading: paging, the timer hand-off, Init and destruction on the user-interface thread;
// OnParsedMessage on the parser's thread. The cache has its own lock: the hand-off takes the
// whole batch under it and gives it to the listener without it. What the user-interface thread
// is done with (a taken batch, the rows of an emptied list) is handed back and freed on the
// parser's thread, which made it, at its next row; a taken batch's rows instead hold the next
// parsed rows, one row each, their strings' memory used again (more than one batch waiting:
// one more row is freed with each). Freeing or making a whole batch's rows at once (10,000 at
// 50,000 a second) costs the parser more than its bound of waiting messages lasts. IMC relays
// on the delivering thread, which only call the listener or write the parser job's atomics.
class CProcessOnlineJob : public CLogPager, public IOmnitraceMessageObject {
public:
    static constexpr int kRecentFiles = 20;

    explicit CProcessOnlineJob(const TraceDeckServices& services);
    ~CProcessOnlineJob() override;

    // Before Init.
    void AddListener(IProcessOnlineLogObject* listener);
    void Init();
    void StartThread();
    // Throws away the messages still waiting.
    void StopThread();
    // The frame's timer: hands the cached rows to the listener, outside the cache's lock.
    void OnProcParserMessageStart();
    // Rows the user-interface thread is done with, freed on the parser's thread at its next row
    // (or with the job). Any thread; null does nothing.
    void HandBack(std::shared_ptr<void> spent);
    // Before a capture starts: nothing loaded, no range, no files.
    void Reset();
    // Loads the capture's file for paging; 1 when it and the newest files are known. The page
    // bounds are the list's first and last rows.
    int RefreshDisplayMessage(uint64_t pageFirst, uint64_t pageLast);
    void JumpToSpecNumber(uint64_t n);
    // The paged file's range; true when it holds more than one message.
    bool GetRange(uint64_t& first, uint64_t& last) const;
    // The files Go To looks in, by path, with their place in the list received.
    const std::map<std::string, int>& GetLogFiles() const { return m_mapLogFiles; }
    COmnitraceMessageParserJob* GetParserJob() const { return m_pParserJob.get(); }
    size_t CachedRows() const;
    // How many rows the list shows before it empties itself for the next one; 0 (the default)
    // when every row is wanted, as the cached CSV rows want them. While the cache holds twice
    // as many, the oldest that many are used again at once: they would never reach the list,
    // which shows only what comes after its last emptying. Any thread.
    void KeepNewest(size_t rows) { m_keepNewest = rows; }
    // Rows of taken batches handed back and not yet used again or freed. On the parser's thread,
    // or while it is stopped.
    size_t SpentRows() const;

    void OnParsedMessage(uint64_t messageNumber, const Row& row) override;
    void OnParseLogLocated(uint64_t number, int index, uint64_t first, uint64_t last) override;

    void OnMessageDatabaseChanged(CMsgDatabaseChanged* message) override;
    void OnMessageStart(CMsgStart* message) override;
    void OnMessagePause(CMsgPause* message) override;
    void OnMessageStop(CMsgStop* message) override;
    void OnMessageOmnitraceSigIntervelTime(CMsgOmnitraceSigIntervelTime* message) override;
    void OnMessageSyncSaveInfo(CMsgSyncSaveInfo* message) override;
    void OnMessageSavingTxtWithZip(CMsgSavingTxtWithZip* message) override;

protected:
    void OnRangeLearnt() override;

private:
    void RangeReady();
    // The parser's thread: a row of the taken batches handed back for the next parsed row
    // (empty when none is left), and one more freed while more than one batch waits.
    LiveRows::node_type ReuseSpentRow();

    std::vector<IProcessOnlineLogObject*> m_lstListeners; // not owned
    std::unique_ptr<COmnitraceMessageParserJob> m_pParserJob;
    bool m_joined = false;
    std::map<std::string, int> m_mapLogFiles;
    bool m_rangeReadyPending = false;
    mutable std::mutex m_mtxCache;
    LiveRows m_rowsCache;
    std::vector<std::shared_ptr<void>> m_spent; // under m_mtxCache
    std::vector<LiveRows> m_spentBatches;       // under m_mtxCache
    std::deque<LiveRows> m_reused;              // the parser's thread only
    std::atomic<size_t> m_keepNewest{0};
};
