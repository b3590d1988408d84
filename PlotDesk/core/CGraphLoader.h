#pragma once
#include "CAnalysisBlocks.h"
#include "CHandOver.h"
#include "storage/COmnitraceFile.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CCellFIFO;
class CGraphFIFO;
class CPluginManager;
class CZIRKMessage;

// The offline loading of one log in three stages on three threads, in the log's order: the
// reader ("GraphLogReader") reads the records up to an end offset and hands over batches of the
// trace messages the analysis may want; the owner's thread takes them (TakeRead), calls the
// plug-ins on them into a result batch (TakeRoom, the plug-ins' calls stay on one thread and in
// order) and hands that on (Hand); the result reader ("GraphResults") turns the blocks into
// graph points and cells and appends each batch's to the FIFOs under one lock. A fixed number
// of batches goes round, so the reader stays at most that far ahead.
//
// A record that cannot be read ends the log there; the last batch is marked.
//
// Threading: made, fed and destroyed on the owner's thread. The wake callback runs on the
// reader's thread after each batch it hands over. Destroying the loader stops and joins both
// threads and drops what they have not done; the owner must not hold a lock the callback takes.
class CGraphLoader {
public:
    static constexpr size_t kRecordsPerBatch = 256;
    static constexpr size_t kBatches = 8;

    // A trace message of a live device (source 1, devices 0 to 2) of protocol 1.
    struct Record {
        uint64_t number;
        double time; // seconds of the PC time stamp
        uint32_t targetTs;
        uint32_t msgId;
        int device;
        int dataLen;
        size_t dataAt; // in LogBatch::data; dataLen 0: no data
    };
    struct LogBatch {
        std::vector<Record> records;
        std::vector<uint8_t> data;
        uint64_t taken = 0; // trace messages of live devices read, of any protocol
        uint64_t end = 0;   // the log's position after the batch
        bool last = false;  // the log ends after it
        const uint8_t* Data(const Record& record) const
        {
            return record.dataLen > 0 ? data.data() + record.dataAt : nullptr;
        }
    };
    // A message handed to the plug-ins; its blocks are message i of the batch's.
    struct Analysed {
        uint64_t number;
        int device;
        int dataLen;
    };
    struct ResultBatch {
        explicit ResultBatch(size_t plugins) : blocks(kRecordsPerBatch, plugins) {}
        std::vector<Analysed> messages;
        CAnalysisBlocks blocks;
        bool last = false;
    };

    // The plug-ins' manager outlives the loader (the points and cells may outlive both).
    CGraphLoader(const CPluginManager& plugins, CGraphFIFO& points, CCellFIFO& cells, std::function<void()> wake);
    ~CGraphLoader();
    CGraphLoader(const CGraphLoader&) = delete;
    CGraphLoader& operator=(const CGraphLoader&) = delete;

    // The log, opened and placed at its first record by the owner before Start.
    COmnitraceFile& File() { return m_file; }
    // Starts both threads; the reader stops before the offset end.
    void Start(uint64_t end);

    // Whether a batch read waits.
    bool HasRead() const { return !m_read.Empty(); }
    // The next batch read, or null when none waits yet.
    std::unique_ptr<LogBatch> TakeRead();
    // A read batch done with.
    void GiveBack(std::unique_ptr<LogBatch> batch);
    // An empty result batch; waits for the result reader to give one back.
    std::unique_ptr<ResultBatch> TakeRoom();
    void Hand(std::unique_ptr<ResultBatch> batch);
    // Waits until the points and cells of the batch marked last are in the FIFOs.
    void WaitStored();

    // Whether the message is a trace message of a live device, as stored.
    static bool IsLiveTrace(const CZIRKMessage& message);

private:
    void ReadRecords(uint64_t end);
    // One record into the batch; false when the log ends there.
    bool ReadRecord(std::shared_ptr<CZIRKMessage>& message, LogBatch& batch);
    void StoreResults();
    void SetStored();

    const CPluginManager& m_plugins;
    CGraphFIFO& m_points;
    CCellFIFO& m_cells;
    std::function<void()> m_wake;
    COmnitraceFile m_file;

    CHandOver<std::unique_ptr<LogBatch>> m_logRoom, m_read;
    CHandOver<std::unique_ptr<ResultBatch>> m_resultRoom, m_analysed;
    std::mutex m_storedMutex;
    std::condition_variable m_storedCond;
    bool m_stored = false;

    std::thread m_reader;
    std::thread m_resultReader;
};
