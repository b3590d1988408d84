/*
 * Loads a log on background threads while keeping its order. A reader takes an empty LogBatch from
 * its room, fills it and pushes it to its read queue; the owner collects it with TakeRead,
 * analyses it into the batch from Filling and returns it with GiveBack. Hand numbers each result
 * batch, StoreResults turns it into points and cells in that order, and the batch goes back to
 * m_resultRoom. File() must be open and positioned before Start, and WaitStored waits for the
 * batch that HandLast marks.
 */
#include "CGraphLoader.h"

#include "CCellFIFO.h"
#include "CGraphFIFO.h"
#include "CPluginManager.h"
#include "CResultReader.h"
#include "SignalAnalizer.h"
#include "core/CLog.h"
#include "core/CUtil.h"
#include "platform/CFileException.h"
#include "platform/CThreadName.h"
#include "trace/message/CZIRKMessage.h"

#include <new>

CGraphLoader::CGraphLoader(const CPluginManager& plugins, CGraphFIFO& points, CCellFIFO& cells,
                           std::function<void()> wake)
    : m_plugins(plugins), m_points(points), m_cells(cells), m_wake(std::move(wake))
{
}

// The stages' waits are released before the first join, the hand-overs by Close and WaitTurn by
// m_closing; a reader still waiting for room would otherwise never be joined. The files are closed
// last because the reader threads use them until then.
CGraphLoader::~CGraphLoader()
{
    for (Reader& reader : m_readers) {
        reader.room.Close();
        reader.read.Close();
    }
    m_resultRoom.Close();
    for (auto& analysed : m_analysed)
        analysed.Close();
    {
        // Set under the mutex WaitTurn checks it with, so a thread between its check and its sleep
        // cannot miss the notification.
        std::lock_guard lock(m_storedMutex);
        m_closing = true;
    }
    m_storedCond.notify_all();
    for (Reader& reader : m_readers)
        if (reader.thread.joinable())
            reader.thread.join();
    for (std::thread& thread : m_resultReaders)
        if (thread.joinable())
            thread.join();
    for (Reader& reader : m_readers)
        if (reader.file.IsOpen())
            reader.file.Close();
}

void CGraphLoader::Start(const std::string& path, uint64_t end)
{
    // Read before any thread moves this handle; the other handles start at the same record, so all
    // readers count batches alike.
    const uint64_t start = File().GetPosition();
    m_readerCount = 1;
    for (size_t i = 1; i < kReaders; ++i) {
        COmnitraceFile& file = m_readers[i].file;
        if (!file.Open(path, 0, 0, 1)) {
            ZLOG_WARNING("%s opens only once (%s): one reader reads it", path.c_str(), file.GetLastErrorText().c_str());
            break;
        }
        file.Seek(static_cast<int64_t>(start), CFile::begin);
        ++m_readerCount;
    }
    // Each reader gets an equal share of the pool: 64 / 2 = 32 batches with two readers, all 64
    // with one. m_readerCount no longer changes from here, so the threads read it without a lock.
    for (size_t i = 0; i < m_readerCount; ++i)
        for (size_t b = 0; b < kReadBatches / m_readerCount; ++b) {
            auto batch = std::make_unique<LogBatch>();
            batch->records.reserve(kRecordsPerBatch);
            m_readers[i].room.Push(std::move(batch));
        }
    for (size_t i = 0; i < kResultReaders; ++i)
        m_resultReaders[i] = std::thread([this, i] {
            CThreadName::SetCurrent("GraphResults" + std::to_string(i));
            MakeResultBatches(i);
            StoreResults(m_analysed[i]);
        });
    for (size_t i = 0; i < m_readerCount; ++i)
        m_readers[i].thread = std::thread([this, i, end] {
            CThreadName::SetCurrent("GraphLogReader" + std::to_string(i));
            ReadRecords(m_readers[i], i, end);
        });
}

bool CGraphLoader::IsLiveTrace(const CZIRKMessage& message)
{
    // The device as stored: the interpretation reads 3 and above as 0.
    return message.GetSource() == 1 && message.GetStoredDevice() >= 0 && message.GetStoredDevice() <= 2;
}

// ---- reading -------------------------------------------------------------------------------

void CGraphLoader::SetTable(std::shared_ptr<const plotdesk::SignalAnalizer> table)
{
    std::lock_guard lock(m_tableMutex);
    m_table = std::move(table);
}

// Returns a copy of the pointer, so a batch keeps its table alive after SetTable has replaced it.
std::shared_ptr<const plotdesk::SignalAnalizer> CGraphLoader::Table() const
{
    std::lock_guard lock(m_tableMutex);
    return m_table;
}

void CGraphLoader::LogBatch::LookUp(std::shared_ptr<const plotdesk::SignalAnalizer> by)
{
    table = std::move(by);
    for (Record& record : records) {
        // Starts at 0 for each record, so that with a null table no id from an earlier lookup
        // stays behind.
        int signalId = 0;
        record.selected = table && table->Lookup(record.msgId, signalId);
        record.input.signalId = static_cast<uint32_t>(signalId);
    }
}

void CGraphLoader::ReadRecords(Reader& reader, size_t index, uint64_t end)
{
    COmnitraceFile& file = reader.file;
    // One message read into again and again: a record costs no allocation of its own.
    auto message = std::make_shared<CZIRKMessage>();
    // The number counts the batches of the whole log: with two readers, reader 1 skips batch 0,
    // reads 1 and skips 2. A log of 2048 readable records gives full batches 0 and 1 and an empty
    // batch 2, which carries the last mark.
    for (size_t number = 0;; ++number) {
        // The batches take turns; the log's end among another reader's is that one's to mark.
        if (number % m_readerCount != index) {
            if (!SkipBatch(file, end))
                return;
            continue;
        }
        std::unique_ptr<LogBatch> batch;
        if (!reader.room.Take(batch))
            return;
        batch->records.clear();
        batch->data.clear();
        batch->taken = 0;
        batch->reader = index;
        bool more = true;
        // Counts records of the file, kept or not, as SkipBatch does; counting kept ones would
        // move the batch borders apart between the readers.
        for (size_t read = 0; more && read < kRecordsPerBatch; ++read)
            more = file.GetPosition() < end && ReadRecord(file, message, *batch);
        // The data has stopped moving.
        for (Record& record : batch->records)
            record.input.data = record.input.dataLen > 0 ? batch->data.data() + record.dataAt : nullptr;
        batch->LookUp(Table());
        batch->end = file.GetPosition();
        batch->last = !more;
        // The owner looks for batches every CHandOver::kRecheck: only the last wakes it.
        if (!reader.read.Push(std::move(batch), !more))
            return;
        if (!more) {
            m_wake();
            return;
        }
    }
}

bool CGraphLoader::SkipBatch(COmnitraceFile& file, uint64_t end)
{
    COmnitraceFile::RecordInfo info;
    for (size_t read = 0; read < kRecordsPerBatch; ++read) {
        const uint64_t before = file.GetPosition();
        if (before >= end)
            return false;
        try {
            if (!file.GetNextRecordInfo(info))
                return false;
        } catch (...) {
            // As ReadRecord goes on: the reader of the batch says what it was.
        }
        // A position that stays put would give the same record again, so the log counts as ended,
        // as in ReadRecord.
        if (file.GetPosition() <= before)
            return false;
    }
    return true;
}

bool CGraphLoader::ReadRecord(COmnitraceFile& file, std::shared_ptr<CZIRKMessage>& message, LogBatch& batch)
{
    const uint64_t before = file.GetPosition();
    try {
        if (!file.GetNextMessage(message) || file.GetPosition() <= before) {
            ZLOG_WARNING("%s: the record at offset %llu cannot be read; the log ends there",
                         file.GetOmnitraceFileName().c_str(), static_cast<unsigned long long>(before));
            return false;
        }
        const CZIRKMessage& m = *message;
        if (IsLiveTrace(m)) {
            ++batch.taken;
            if (m.GetProtocol() == 1) {
                const int dataLen = m.GetDataLen();
                const uint8_t* data = m.GetData(0);
                Record record{};
                record.input.msgIndex = m.GetMessageNumber();
                record.input.time = static_cast<double>(CUtil::SystemTimeToInt64(m.GetPCTimeStamp())) / 1000.0;
                record.input.targetTs = m.GetTargetTs();
                // Without data the length becomes 0 too, so that ReadRecords leaves the plug-ins a
                // null pointer and no length to read.
                record.input.dataLen = data ? dataLen : 0;
                record.msgId = m.GetMsgId();
                record.device = m.GetStoredDevice();
                // An offset rather than a pointer, as a later insert may reallocate the buffer;
                // ReadRecords sets the pointers when the batch is complete.
                record.dataAt = batch.data.size();
                if (record.input.dataLen > 0)
                    batch.data.insert(batch.data.end(), data, data + dataLen);
                batch.records.push_back(record);
            }
        }
    } catch (const CFileException& e) {
        ZLOG_WARNING("FileException, error: %d. (%s)", e.Error(), e.what());
    } catch (...) {
        ZLOG_WARNING("Exception. Index:%llu", static_cast<unsigned long long>(message->GetMessageNumber()));
    }
    // A failure that did not move the reader on would be met again and again.
    return file.GetPosition() > before;
}

std::unique_ptr<CGraphLoader::LogBatch> CGraphLoader::TakeRead()
{
    std::unique_ptr<LogBatch> batch;
    // m_next advances only when a batch was there, so the owner stays with one reader until it
    // delivers: batches 0, 1 and 2 come from readers 0, 1 and 0.
    if (m_readers[m_next % m_readerCount].read.TryTake(batch))
        ++m_next;
    return batch;
}

void CGraphLoader::GiveBack(std::unique_ptr<LogBatch> batch)
{
    // The owner's thread wakes nobody per batch: a waiting stage looks again soon enough.
    m_readers[batch->reader].room.Push(std::move(batch), false);
}

// ---- results -------------------------------------------------------------------------------

bool CGraphLoader::MakeRoom()
{
    // The move leaves m_filling null, so NeedsRoom stays true if the loader closes during Take.
    if (m_filling)
        Hand(std::move(m_filling));
    if (!m_resultRoom.Take(m_filling))
        return false;
    m_filling->Clear();
    return true;
}

bool CGraphLoader::HandLast()
{
    // With nothing being filled, an empty batch is taken: the last mark needs a batch to travel
    // in, or WaitStored would not return.
    if (!m_filling && !MakeRoom())
        return false;
    m_filling->last = true;
    Hand(std::move(m_filling));
    return true;
}

void CGraphLoader::Hand(std::unique_ptr<ResultBatch> batch)
{
    batch->sequence = m_handed;
    // Read first, because among the arguments of Push the move could come before the read.
    const bool last = batch->last;
    // Sequence 5 goes to result reader 5 % 2 = 1. Each queue so holds rising sequences; a thread
    // that met 3 before 1 would wait for itself in WaitTurn.
    m_analysed[m_handed++ % kResultReaders].Push(std::move(batch), last);
}

void CGraphLoader::MakeResultBatches(size_t reader)
{
    try {
        for (size_t i = reader; i < kResultBatches; i += kResultReaders) {
            auto batch = std::make_unique<ResultBatch>(m_plugins.PluginCount());
            // Here rather than on the analysing thread, which would wait for every first touch.
            batch->blocks.Prefault();
            if (!m_resultRoom.Push(std::move(batch)))
                return;
        }
    } catch (const std::bad_alloc& e) {
        ZLOG_WARNING("fewer result batches: %s", e.what());
    }
}

void CGraphLoader::StoreResults(CHandOver<std::unique_ptr<ResultBatch>>& analysed)
{
    CResultReader reader(m_plugins);
    CResultReader::Points points;
    CResultReader::Cells cells;
    std::unique_ptr<ResultBatch> batch;
    while (analysed.Take(batch)) {
        for (size_t i = 0; i < batch->messages.size(); ++i) {
            const Analysed& message = batch->messages[i];
            // The vectors collect a whole batch; these marks delimit the current message's share,
            // for setting its device or removing it after a failure.
            const size_t firstPoint = points.size(), firstCell = cells.size();
            bool read = false;
            try {
                reader.Read(ANALIZE_TRACE_MESSAGE, message.number, batch->blocks, i, points, cells);
                read = true;
            } catch (const std::bad_alloc& e) {
                ZLOG_WARNING("MemException, MessageIndex:%llu, DataLen:%d, Err:%.256s",
                             static_cast<unsigned long long>(message.number), message.dataLen, e.what());
            } catch (...) {
                ZLOG_WARNING("Exception, MessageIndex:%llu, DataLen:%d", static_cast<unsigned long long>(message.number),
                             message.dataLen);
            }
            if (!read) {
                // A message whose reading failed half way leaves none of its points.
                points.resize(firstPoint);
                cells.resize(firstCell);
                continue;
            }
            for (size_t p = firstPoint; p < points.size(); ++p)
                points[p]->m_device = message.device;
            for (size_t c = firstCell; c < cells.size(); ++c)
                cells[c]->m_device = message.device;
        }
        // In the log's order: after the batch handed on before this one.
        if (!WaitTurn(batch->sequence))
            return;
        // A batch without points or cells appends nothing but still counts in SetStored, as the
        // next sequence waits for it.
        if (!points.empty())
            m_points.AddTail(points);
        if (!cells.empty())
            m_cells.Append(cells);
        const bool last = batch->last;
        // Has to follow both appends: it lets the next sequence append and, for the last batch,
        // lets WaitStored return.
        SetStored(last);
        if (!m_resultRoom.Push(std::move(batch)))
            return;
    }
}

bool CGraphLoader::WaitTurn(uint64_t sequence)
{
    std::unique_lock lock(m_storedMutex);
    // Sequence 3 goes on once batches 0, 1 and 2 are counted.
    m_storedCond.wait(lock, [&] { return m_closing || m_storedBatches == sequence; });
    return !m_closing;
}

void CGraphLoader::SetStored(bool last)
{
    {
        std::lock_guard lock(m_storedMutex);
        ++m_storedBatches;
        m_stored = m_stored || last;
    }
    // WaitTurn and WaitStored sleep on the same condition variable; notify_one could wake the one
    // that has to go on waiting.
    m_storedCond.notify_all();
}

void CGraphLoader::WaitStored()
{
    std::unique_lock lock(m_storedMutex);
    m_storedCond.wait(lock, [this] { return m_stored; });
}
