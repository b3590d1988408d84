#pragma once
#include "CAnalysisBlocks.h"
#include "CHandOver.h"
#include "PlotFeedExchange.h"
#include "storage/COmnitraceFile.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCellFIFO;
class CGraphFIFO;
class CPluginManager;
class CZIRKMessage;
namespace plotdesk {
class SignalAnalizer;
}

// The offline loading of one log in stages on several threads, in the log's order. Two readers
// ("GraphLogReader0", "GraphLogReader1", each on a handle of its own) take turns at batches of
// kRecordsPerBatch records, stepping over the other's batches by their lengths alone: building
// a message costs more than any other stage. They also build the plug-ins' inputs and look each
// message up in the host table given last (SetTable); a batch carries the table it was looked up
// in, and the owner looks a batch up again (LookUp) when its table has changed since. The owner's
// thread takes the batches in the log's order (TakeRead) and calls the plug-ins on them into a
// result batch (the plug-ins' calls stay on one thread and in order), handed on once it is full
// (MakeRoom) or the log ends (HandLast); two result readers ("GraphResults0", "GraphResults1")
// take turns at them, turn the blocks into graph points and cells, and append each batch's to
// the FIFOs under one lock once the batch before is in. A fixed number of batches goes round,
// so each stage stays at most that far ahead.
//
// A record that cannot be read ends the log there; the batch it ends is marked last.
//
// Threading: made, fed and destroyed on the owner's thread. The wake callback runs on a
// reader's thread after the last batch; the owner looks for the others (HasRead) every
// CHandOver::kRecheck, and the stages waiting for the owner look every kRecheck as well: the
// owner wakes nobody per batch. Destroying the loader stops and joins every
// thread and drops what they have not done; the owner must not hold a lock the callback takes.
class CGraphLoader {
public:
    // Batches of records and of results going round: the readers may run some 64 K records
    // ahead of the analysis, the analysis some 4 MiB of results ahead of their reading, so that a
    // stage the system leaves waiting for a while holds up the others less.
    static constexpr size_t kReaders = 2;
    static constexpr size_t kResultReaders = 2;
    static constexpr size_t kRecordsPerBatch = 1024;
    static constexpr size_t kReadBatches = 64;
    static constexpr size_t kResultBytes = 64 * 1024;
    static constexpr size_t kResultBatches = 64;

    // A trace message of a live device (source 1, devices 0 to 2) of protocol 1.
    struct Record {
        AnalizeInput input; // its signal id once selected, its data once the batch is read
        uint32_t msgId;
        int device;
        size_t dataAt; // in LogBatch::data; dataLen 0: no data
        bool selected; // the batch's table maps msgId
    };
    struct LogBatch {
        std::vector<Record> records;
        std::vector<uint8_t> data;
        std::shared_ptr<const plotdesk::SignalAnalizer> table; // the records were looked up in; may be null
        uint64_t taken = 0; // trace messages of live devices read, of any protocol
        size_t reader = 0;  // whose it is
        uint64_t end = 0;   // the log's position after the batch
        bool last = false;  // the log ends after it
        // Selects the records again by table (null: none).
        void LookUp(std::shared_ptr<const plotdesk::SignalAnalizer> by);
    };
    // A message handed to the plug-ins; its blocks are message i of the batch's.
    struct Analysed {
        uint64_t number;
        int device;
        int dataLen;
    };
    struct ResultBatch {
        explicit ResultBatch(size_t plugins) : blocks(plugins, kResultBytes) {}
        void Clear()
        {
            messages.clear();
            blocks.Clear();
            last = false;
        }
        std::vector<Analysed> messages;
        CAnalysisBlocks blocks; // full past kResultBytes
        uint64_t sequence = 0;  // handed on before it
        bool last = false;
    };

    // The plug-ins' manager outlives the loader (the points and cells may outlive both).
    CGraphLoader(const CPluginManager& plugins, CGraphFIFO& points, CCellFIFO& cells, std::function<void()> wake);
    ~CGraphLoader();
    CGraphLoader(const CGraphLoader&) = delete;
    CGraphLoader& operator=(const CGraphLoader&) = delete;

    // The log, opened and placed at its first record by the owner before Start.
    COmnitraceFile& File() { return m_readers[0].file; }
    // Starts the threads; the readers stop before the offset end. The other readers open the
    // log at path themselves (one that cannot leaves the reading to those that could).
    void Start(const std::string& path, uint64_t end);

    // The host table the readers look the next batches up in (null: none is selected).
    void SetTable(std::shared_ptr<const plotdesk::SignalAnalizer> table);

    // Whether the next batch read waits.
    bool HasRead() const { return !m_readers[m_next % m_readerCount].read.Empty(); }
    // The next batch read, or null when none waits yet.
    std::unique_ptr<LogBatch> TakeRead();
    // A read batch done with.
    void GiveBack(std::unique_ptr<LogBatch> batch);
    // The result batch being filled, across read batches until it is full or the log ends:
    // fewer hand-overs. NeedsRoom: there is none yet or it is full; MakeRoom hands a full one on
    // and takes an empty one, waiting for a result reader to give one back (false: the loader
    // goes). Filling only after MakeRoom.
    bool NeedsRoom() const { return !m_filling || m_filling->blocks.Full(); }
    bool MakeRoom();
    ResultBatch& Filling() { return *m_filling; }
    // Hands on what is filled, marked last; false when the loader goes.
    bool HandLast();
    // Waits until the points and cells of the batch marked last are in the FIFOs.
    void WaitStored();

    // Whether the message is a trace message of a live device, as stored.
    static bool IsLiveTrace(const CZIRKMessage& message);

private:
    struct Reader {
        COmnitraceFile file;
        CHandOver<std::unique_ptr<LogBatch>> room, read;
        std::thread thread;
    };

    void ReadRecords(Reader& reader, size_t index, uint64_t end);
    // One record into the batch; false when the log ends there.
    static bool ReadRecord(COmnitraceFile& file, std::shared_ptr<CZIRKMessage>& message, LogBatch& batch);
    std::shared_ptr<const plotdesk::SignalAnalizer> Table() const;
    // Steps over a batch's records; false when the log ends among them.
    static bool SkipBatch(COmnitraceFile& file, uint64_t end);
    // The result reader's share of the result batches, their memory touched.
    void MakeResultBatches(size_t reader);
    void StoreResults(CHandOver<std::unique_ptr<ResultBatch>>& analysed);
    void Hand(std::unique_ptr<ResultBatch> batch);
    // Waits until the batches before sequence are stored; false when the loader goes.
    bool WaitTurn(uint64_t sequence);
    void SetStored(bool last);

    const CPluginManager& m_plugins;
    CGraphFIFO& m_points;
    CCellFIFO& m_cells;
    std::function<void()> m_wake;
    mutable std::mutex m_tableMutex;
    std::shared_ptr<const plotdesk::SignalAnalizer> m_table;

    Reader m_readers[kReaders];
    size_t m_readerCount = 1;
    size_t m_next = 0;      // the batch the owner takes next (the owner's thread)
    uint64_t m_handed = 0;  // result batches handed on (the owner's thread)
    std::unique_ptr<ResultBatch> m_filling; // the owner's thread
    CHandOver<std::unique_ptr<ResultBatch>> m_resultRoom;
    CHandOver<std::unique_ptr<ResultBatch>> m_analysed[kResultReaders];
    std::thread m_resultReaders[kResultReaders];
    std::mutex m_storedMutex;
    std::condition_variable m_storedCond;
    uint64_t m_storedBatches = 0;
    bool m_stored = false;  // the last batch is stored
    bool m_closing = false;
};
