#include "CGraphLoader.h"

#include "CCellFIFO.h"
#include "CGraphFIFO.h"
#include "CPluginManager.h"
#include "CResultReader.h"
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
    for (size_t i = 0; i < kBatches; ++i) {
        auto batch = std::make_unique<LogBatch>();
        batch->records.reserve(kRecordsPerBatch);
        m_logRoom.Push(std::move(batch));
        m_resultRoom.Push(std::make_unique<ResultBatch>(plugins.PluginCount()));
    }
}

CGraphLoader::~CGraphLoader()
{
    for (auto* handOver : {&m_logRoom, &m_read})
        handOver->Close();
    for (auto* handOver : {&m_resultRoom, &m_analysed})
        handOver->Close();
    if (m_reader.joinable())
        m_reader.join();
    if (m_resultReader.joinable())
        m_resultReader.join();
    if (m_file.IsOpen())
        m_file.Close();
}

void CGraphLoader::Start(uint64_t end)
{
    m_resultReader = std::thread([this] {
        CThreadName::SetCurrent("GraphResults");
        StoreResults();
    });
    m_reader = std::thread([this, end] {
        CThreadName::SetCurrent("GraphLogReader");
        ReadRecords(end);
    });
}

bool CGraphLoader::IsLiveTrace(const CZIRKMessage& message)
{
    // The device as stored: the interpretation reads 3 and above as 0.
    return message.GetSource() == 1 && message.GetStoredDevice() >= 0 && message.GetStoredDevice() <= 2;
}

// ---- reading -------------------------------------------------------------------------------

void CGraphLoader::ReadRecords(uint64_t end)
{
    // One message read into again and again: a record costs no allocation of its own.
    auto message = std::make_shared<CZIRKMessage>();
    for (bool more = true; more;) {
        std::unique_ptr<LogBatch> batch;
        if (!m_logRoom.Take(batch))
            return;
        batch->records.clear();
        batch->data.clear();
        batch->taken = 0;
        for (size_t read = 0; read < kRecordsPerBatch; ++read) {
            more = m_file.GetPosition() < end && ReadRecord(message, *batch);
            if (!more)
                break;
        }
        batch->end = m_file.GetPosition();
        batch->last = !more;
        if (!m_read.Push(std::move(batch)))
            return;
        m_wake();
    }
}

bool CGraphLoader::ReadRecord(std::shared_ptr<CZIRKMessage>& message, LogBatch& batch)
{
    const uint64_t before = m_file.GetPosition();
    try {
        if (!m_file.GetNextMessage(message) || m_file.GetPosition() <= before) {
            ZLOG_WARNING("%s: the record at offset %llu cannot be read; the log ends there",
                         m_file.GetOmnitraceFileName().c_str(), static_cast<unsigned long long>(before));
            return false;
        }
        const CZIRKMessage& m = *message;
        if (IsLiveTrace(m)) {
            ++batch.taken;
            if (m.GetProtocol() == 1) {
                const int dataLen = m.GetDataLen();
                const uint8_t* data = m.GetData(0);
                Record record{m.GetMessageNumber(),
                              static_cast<double>(CUtil::SystemTimeToInt64(m.GetPCTimeStamp())) / 1000.0,
                              m.GetTargetTs(),
                              m.GetMsgId(),
                              m.GetStoredDevice(),
                              data ? dataLen : 0,
                              batch.data.size()};
                if (record.dataLen > 0)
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
    return m_file.GetPosition() > before;
}

std::unique_ptr<CGraphLoader::LogBatch> CGraphLoader::TakeRead()
{
    std::unique_ptr<LogBatch> batch;
    m_read.TryTake(batch);
    return batch;
}

void CGraphLoader::GiveBack(std::unique_ptr<LogBatch> batch)
{
    m_logRoom.Push(std::move(batch));
}

// ---- results -------------------------------------------------------------------------------

std::unique_ptr<CGraphLoader::ResultBatch> CGraphLoader::TakeRoom()
{
    std::unique_ptr<ResultBatch> batch;
    m_resultRoom.Take(batch);
    return batch;
}

void CGraphLoader::Hand(std::unique_ptr<ResultBatch> batch)
{
    m_analysed.Push(std::move(batch));
}

void CGraphLoader::StoreResults()
{
    CResultReader reader(m_plugins);
    CResultReader::Points points;
    CResultReader::Cells cells;
    std::unique_ptr<ResultBatch> batch;
    while (m_analysed.Take(batch)) {
        for (size_t i = 0; i < batch->messages.size(); ++i) {
            const Analysed& message = batch->messages[i];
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
        if (!points.empty())
            m_points.AddTail(points);
        if (!cells.empty())
            m_cells.Append(cells);
        const bool last = batch->last;
        if (!m_resultRoom.Push(std::move(batch)))
            return;
        if (last)
            SetStored();
    }
}

void CGraphLoader::SetStored()
{
    {
        std::lock_guard lock(m_storedMutex);
        m_stored = true;
    }
    m_storedCond.notify_all();
}

void CGraphLoader::WaitStored()
{
    std::unique_lock lock(m_storedMutex);
    m_storedCond.wait(lock, [this] { return m_stored; });
}
