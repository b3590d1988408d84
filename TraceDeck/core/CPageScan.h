#pragma once
#include "CPageRecordLoader.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CFilterMgr;

// Scans a stretch of a log ahead of a page read, on helper threads: the stretch is cut into
// runs of index elements, each helper scans whole runs with a loader of its own
// (CPageRecordLoader, its own log and index) and the reader takes the runs in the read's
// order, so a sparse filter is decided on several processors at once.
//
// Forward, a run is the log's records from the offset of its first element up to that of the
// next run's first element (the last run: until a record numbered at least the range's last);
// the reader checks that each run begins where the one before ended. Backward, a run is the
// records its elements name, taken from the highest down, as the page reader reads them.
// At most a few runs wait ahead of the reader, each with a bounded number of messages built:
// where many may pass, the reader is better off alone.
//
// Threading: construction, Next and destruction on the reader's thread. The helpers
// ("PageScan1", ...) start in the constructor with the reader's priority and end when the
// reader's stop flag is set or the scan is destroyed; the destructor joins them.
class CPageScan {
public:
    static constexpr uint64_t kNoOffset = UINT64_MAX;

    enum class End {
        whole,   // the run was scanned to its end; the next run follows
        last,    // forward: a record numbered at least the range's last ends the read
        ended,   // backward: the index holds no element below the run's last
        failed,  // no record could be read where one should be
        stopped, // the reader's stop flag was set
        dense,   // more records of the run may pass than are kept ahead: none is kept, the
                 // reader reads the run by itself
    };

    struct Run {
        // The records that may pass or hold no data, in the read's order.
        std::vector<CPageRecordLoader::Record> records;
        bool any = false;        // a record was scanned
        uint64_t lastNumber = 0; // the number of the last record scanned
        // Forward: the log offsets where the run began (kNoOffset: its element could not be
        // read) and where its last record ended. Backward: the index position below its
        // lowest element, where the read goes on from (end).
        uint64_t begin = kNoOffset;
        uint64_t end = 0;
        End how = End::whole;
    };

    struct Plan {
        std::string path; // the log; its index beside it
        bool backward = false;
        // Forward: the index position of the first run's first element; backward: the position
        // just above the first run's highest element.
        uint64_t position = 0;
        uint64_t tableEnd = 0;        // forward: the index's table end as the reader saw it
        uint64_t runElements = 65536; // elements per run
        size_t keptPerRun = 4096;     // records that may pass a run keeps at most
        size_t helpers = 1;
        uint64_t first = 0; // the index's range
        uint64_t last = 0;
    };

    CPageScan(const Plan& plan, CFilterMgr& filters, const std::atomic<bool>& stop);
    ~CPageScan();
    CPageScan(const CPageScan&) = delete;
    CPageScan& operator=(const CPageScan&) = delete;

    // Waits for the next run in the read's order. False when no run follows, or when no
    // helper could open the files or the reader's stop flag was set before the run was
    // scanned: the reader goes on by itself from the end of the last run it took.
    bool Next(Run& run);

private:
    class Helper;

    uint64_t RunCount() const;
    void Serve(size_t member);
    // The next run to scan, waiting while enough runs wait ahead; false when none is left.
    bool Take(uint64_t& index);
    void Done(uint64_t index, Run&& run);
    void Leave();
    bool Quitting() const { return m_quit.load(std::memory_order_relaxed); }

    const Plan m_plan;
    CFilterMgr& m_filters;
    const std::atomic<bool>& m_stop;
    const uint64_t m_runs;
    std::vector<std::thread> m_threads;

    std::mutex m_mutex; // what follows
    std::condition_variable m_ready; // a run was scanned, or a helper left
    std::condition_variable m_room;  // the reader took a run, or the scan ends
    std::map<uint64_t, Run> m_done;
    uint64_t m_nextRun = 0;  // the next run a helper takes
    uint64_t m_taken = 0;    // runs the reader took
    size_t m_live = 0;       // helpers that may still scan
    std::atomic<bool> m_quit{false}; // set under m_mutex, read by the helpers as they scan
};
