#pragma once
#include "CLogWorker.h"
#include "CPageRecordLoader.h"
#include "IOmnitraceFileParserMessages.h"
#include "ParsedRows.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class COmnitraceMessageParser;
class IParseLogProcObject;
struct TraceDeckServices;

// The page reader: reads one page of a log (.otr) through its index (.lif) on its own thread
// "OmnitraceParser", forward from a number up to the index's last, or backward down to its
// first, until 1,000 messages have passed the filters. A page that is not full after the
// first records is read on with helper threads that scan runs of records ahead (CPageScan),
// taken in the read's order: the rows are those of a read by one thread. Each read reports the index's range,
// then its rows in batches of at most 1,000, framed by begin and end (then empty when no row
// passed).
//
// The index and the log are opened by the thread for each read and closed after it; the
// range (first, last) is read there too, so the user-interface thread never opens an index
// and a growing capture is read up to what its index names at the start of the read.
//
// IMC: 6025 closes (a running read is stopped and its events are dropped, no read starts
// until the next Load); 6026 loads the log the loader answers to 6029 and reads its first
// page forward unasked.
//
// Events (IOmnitraceFileParserMessages) carry the read's serial, so the events of a read that
// was stopped are told apart and dropped.
//
// Threading: construction, Load, the start calls and destruction on the user-interface
// thread, which also runs the message handlers and so every listener call. A start
// while a read runs (from the start until its end reached the listeners) or before a
// successful Load is dropped. The IMC handlers run on the delivering thread and only post.
// The destructor leaves the fan-out, stops the thread and drops what is still queued: no
// listener is called once it has begun. Unlike the other workers over a log, the reader and
// its helpers keep the normal priority: a read is short and the user waits for its page.
class COmnitraceFileParser : public CLogWorker<IParseLogProcObject, IOmnitraceFileParserMessages> {
public:
    static constexpr uint64_t kPageRows = 1000;
    static constexpr const char* kModuleName = "TraceDeck";

    // How a read scans ahead: once it has read alone records by itself and the page is not
    // full, helpers scan runs of runElements index elements; no helper: one thread only. A run
    // where more than keptPerRun messages may pass is read by the reader alone.
    struct ScanShape {
        uint64_t alone = 131072;
        uint64_t runElements = 65536;
        size_t keptPerRun = 4096;
        size_t helpers = DefaultHelpers();
    };
    // One per processor the process may run on beside the reader's own, at most 7.
    static size_t DefaultHelpers();

    explicit COmnitraceFileParser(const TraceDeckServices& services);
    ~COmnitraceFileParser() override;

    // Takes the log for the next reads; false (logged) for an empty path or when the log or
    // its index does not exist. Files are opened only by the reads.
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_bLoaded; }
    // A read runs: from its start until its end reached the listeners.
    bool IsBusy() const { return m_bReading; }
    const std::string& GetLogFile() const { return m_strLogFile; }
    // While no read runs.
    void SetScanShape(const ScanShape& shape) { m_scanShape = shape; }

    void StartForeMessage(uint64_t start);
    void StartReverseMessage(uint64_t start);
    // From the first or the last message the index names when the read opens it: File Start
    // and File End before the job knows the range.
    void StartForeFromFirst();
    void StartReverseFromLast();
    // Looks a number up among logs by the ranges of their indexes, on the reader's thread (it
    // opens them); the listeners then get OnParseLogLocated. Needs no Load; dropped like a
    // start while a read runs.
    void StartLocate(uint64_t number, std::vector<std::string> files);

    // IOmnitraceFileParserMessages
    void OnRowsReady(int64_t read) override;
    void OnReadEmpty(int64_t read) override;
    void OnReadBegin(int64_t read, uint64_t number, bool backward) override;
    void OnReadEnd(int64_t read, uint64_t last, bool ok) override;
    void OnReadRange(int64_t read) override;
    void OnLocated(int64_t read, uint64_t number) override;
    void OnLogReloaded(uint64_t first) override { Reload(first); }
    void OnLogClosing() override { Close(); }

    void OnMessageLoadingNewLog(CMsgLoadingNewLog* message) override;
    void OnMessageNewLogLoaded(CMsgNewLogLoaded* message) override;

protected:
    void Process() override;

private:
    using Record = CPageRecordLoader::Record;
    class Read;

    void Start(uint64_t start, bool backward, bool fromEnd);
    void Launch();
    void Locate();
    void ReportLocated(uint64_t number);
    bool ReadForward(Read& read);
    bool ReadBackward(Read& read);
    // The rest of a read with helpers from an index position on: the read's result, or none
    // when the read goes on by itself (from where the log or position was left).
    std::optional<bool> ScanForward(Read& read, uint64_t position);
    std::optional<bool> ScanBackward(Read& read, uint64_t& position);
    void AddParsedRows(uint64_t number, const Row& row);
    void FlushRows();
    void ReportRange();
    // Whether the event is of the read that runs (or ran last).
    bool IsCurrent(int64_t read) const { return read == m_nSerial; }
    void OnStop();
    void Reload(uint64_t first);
    void Close();
    // Stops a running read and forgets its rows and events; user-interface thread.
    void DropRead();

    // User-interface thread.
    std::string m_strLogFile;
    bool m_bLoaded = false;
    bool m_bReading = false;
    // The running read's request: written by Start while no thread runs; a read from an
    // end sets its own start.
    std::string m_readPath;
    bool m_bBackward = false;
    uint64_t m_nStart = 0;
    int64_t m_nSerial = 0;
    ScanShape m_scanShape;

    bool m_bFromEnd = false;
    bool m_bLocate = false;
    std::vector<std::string> m_locateFiles;

    std::mutex m_mtxRows; // m_rowsPending, m_nRowsSinceFlush, the range and the look-up's result
    ParsedRows m_rowsPending;
    uint64_t m_nRowsSinceFlush = 0;
    uint64_t m_nRangeFirst = 0;
    uint64_t m_nRangeLast = 0;
    int m_nLocated = -1;
};
