#include "CPageScan.h"
#include "OpenIndexedLog.h"

#include "core/CLog.h"
#include "platform/CThreadName.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr uint64_t kFirst = CLogExtFile::kHeaderSize; // position of the first element
constexpr uint64_t kStep = CLogExtFile::kElementSize;
// Runs waiting ahead of the reader, per helper.
constexpr uint64_t kAheadPerHelper = 2;
// Records between looks at the stop flags.
constexpr unsigned kStopEvery = 4096;
// Index elements read at once backward.
constexpr size_t kBlock = 1024;

} // namespace

// One helper's files and loader.
class CPageScan::Helper {
public:
    explicit Helper(const CPageScan& scan) : m_scan(scan), m_loader(scan.m_filters, scan.m_plan.first, scan.m_plan.last) {}

    bool Open()
    {
        return OpenIndexedLog(m_scan.m_plan.path, m_index, m_log);
    }

    Run Scan(uint64_t index)
    {
        // A database reload moves no generation: each run takes the tables again.
        m_loader.Refresh();
        return m_scan.m_plan.backward ? Backward(index) : Forward(index);
    }

private:
    bool Stopping() const { return m_scan.m_stop.load() || m_scan.Quitting(); }

    uint64_t OffsetAt(uint64_t position)
    {
        CLogExtFile::ExtElement element;
        if (position >= m_index.GetTableEnd() || !m_index.ReadElement(position, element))
            return kNoOffset;
        return element.offset;
    }

    Run Forward(uint64_t index)
    {
        const Plan& plan = m_scan.m_plan;
        const uint64_t position = plan.position + index * plan.runElements * kStep;
        Run run;
        run.begin = OffsetAt(position);
        if (run.begin == kNoOffset)
            return run;
        // The last run reads on to the range's last number, past what the index held.
        const uint64_t limit = index + 1 < m_scan.m_runs ? OffsetAt(position + plan.runElements * kStep) : kNoOffset;
        m_log.Seek(static_cast<int64_t>(run.begin), CFile::begin);
        CPageRecordLoader::Record record;
        for (unsigned n = 0; m_log.GetPosition() < limit; ++n) {
            if (n % kStopEvery == 0 && Stopping()) {
                run.how = End::stopped;
                break;
            }
            if (!m_loader.Load(m_log, record)) {
                run.how = End::failed;
                break;
            }
            if (!Keep(record, run))
                break;
            if (record.number >= plan.last) {
                run.how = End::last;
                break;
            }
        }
        run.end = m_log.GetPosition();
        return run;
    }

    Run Backward(uint64_t index)
    {
        Run run;
        const uint64_t top = m_scan.m_plan.position - index * m_scan.m_plan.runElements * kStep;
        run.end = Offsets(top, run.how);
        // The records are read upward, so the log streams as forward and seeks only where a
        // record does not follow the one before; they are taken from the highest down.
        m_kept.clear();
        bool failed = false;
        CPageRecordLoader::Record record;
        const size_t count = m_offsets.size();
        for (size_t i = count; i-- > 0;) {
            if (i % kStopEvery == 0 && Stopping()) {
                run.how = End::stopped;
                return run;
            }
            if (m_log.GetPosition() != m_offsets[i])
                m_log.Seek(static_cast<int64_t>(m_offsets[i]), CFile::begin);
            if (!m_loader.Load(m_log, record)) {
                // The read stops at the highest record that cannot be read: none above it counts.
                failed = true;
                m_kept.clear();
                continue;
            }
            if (i == count - 1) {
                run.any = true;
                run.lastNumber = record.number; // the last one taken
            }
            if (record.message || record.noData)
                m_kept.push_back(std::move(record));
            if (m_kept.size() > m_scan.m_plan.keptPerRun) {
                run.how = End::dense;
                return run;
            }
        }
        if (failed)
            run.how = End::failed;
        run.records.assign(std::make_move_iterator(m_kept.rbegin()), std::make_move_iterator(m_kept.rend()));
        return run;
    }

    // The offsets of the run's elements below top, highest first, into m_offsets; the position
    // below the lowest. how becomes ended when the index holds no element below them.
    uint64_t Offsets(uint64_t top, End& how)
    {
        const uint64_t low = top - std::min(m_scan.m_plan.runElements * kStep, top - kFirst);
        uint64_t position = top;
        m_offsets.clear();
        while (position > low) {
            const size_t have = m_offsets.size();
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, (position - low) / kStep));
            m_offsets.resize(have + want);
            const size_t got = m_index.GetOffsetsFore(position, m_offsets.data() + have, want);
            m_offsets.resize(have + got);
            // Fewer: the first element or one that cannot be read comes next.
            if (got < want) {
                how = End::ended;
                return position;
            }
        }
        if (position <= kFirst)
            how = End::ended;
        return position;
    }

    // False when the run became too dense to keep.
    bool Keep(CPageRecordLoader::Record& record, Run& run) const
    {
        run.any = true;
        run.lastNumber = record.number;
        if (!record.message && !record.noData)
            return true;
        if (run.records.size() >= m_scan.m_plan.keptPerRun) {
            run.records.clear();
            run.how = End::dense;
            return false;
        }
        run.records.push_back(std::move(record));
        return true;
    }

    const CPageScan& m_scan;
    CLogExtFile m_index{"PageScan"};
    COmnitraceFile m_log;
    CPageRecordLoader m_loader;
    std::vector<uint64_t> m_offsets; // backward: the run's, highest first
    std::vector<CPageRecordLoader::Record> m_kept; // backward: lowest first
};

CPageScan::CPageScan(const Plan& plan, CFilterMgr& filters, const std::atomic<bool>& stop)
    : m_plan(plan), m_filters(filters), m_stop(stop), m_runs(RunCount())
{
    const size_t helpers = static_cast<size_t>(std::min<uint64_t>(plan.helpers, m_runs));
    std::lock_guard lock(m_mutex);
    for (size_t member = 1; member <= helpers; ++member) {
        try {
            m_threads.emplace_back([this, member] { Serve(member); });
            ++m_live;
        } catch (const std::system_error& e) {
            ZLOG_WARNING("cannot start thread PageScan%zu: %s", member, e.what());
            break;
        }
    }
}

CPageScan::~CPageScan()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_room.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

uint64_t CPageScan::RunCount() const
{
    const uint64_t span = m_plan.runElements * kStep;
    if (span == 0)
        return 0;
    if (m_plan.backward)
        return m_plan.position > kFirst ? (m_plan.position - kFirst + span - 1) / span : 0;
    return m_plan.tableEnd > m_plan.position ? (m_plan.tableEnd - m_plan.position + span - 1) / span : 0;
}

bool CPageScan::Next(Run& run)
{
    std::unique_lock lock(m_mutex);
    if (m_taken >= m_runs)
        return false;
    // The stop flag is set without a word to the scan: look at it now and then.
    while (!m_ready.wait_for(lock, std::chrono::milliseconds(20),
                             [&] { return m_done.count(m_taken) != 0 || m_live == 0; })) {
        if (m_stop.load())
            return false;
    }
    const auto found = m_done.find(m_taken);
    if (found == m_done.end())
        return false;
    run = std::move(found->second);
    m_done.erase(found);
    ++m_taken;
    lock.unlock();
    m_room.notify_all();
    return true;
}

void CPageScan::Serve(size_t member)
{
    CThreadName::SetCurrent("PageScan" + std::to_string(member));
    uint64_t index = 0;
    bool scanning = false;
    try {
        Helper helper(*this);
        if (helper.Open())
            while ((scanning = Take(index))) {
                Done(index, helper.Scan(index));
                scanning = false;
            }
    } catch (const std::exception& e) {
        ZLOG_WARNING("PageScan%zu: %s", member, e.what());
        // As a read by one thread that met the error there: it fails.
        if (scanning) {
            Run run;
            run.how = End::failed;
            Done(index, std::move(run));
        }
    }
    Leave();
}

bool CPageScan::Take(uint64_t& index)
{
    std::unique_lock lock(m_mutex);
    const uint64_t ahead = kAheadPerHelper * std::max<size_t>(m_threads.size(), 1);
    m_room.wait(lock, [&] { return m_quit || m_stop.load() || m_nextRun >= m_runs || m_nextRun < m_taken + ahead; });
    if (m_quit || m_stop.load() || m_nextRun >= m_runs)
        return false;
    index = m_nextRun++;
    return true;
}

void CPageScan::Done(uint64_t index, Run&& run)
{
    {
        std::lock_guard lock(m_mutex);
        m_done.emplace(index, std::move(run));
    }
    m_ready.notify_all();
}

void CPageScan::Leave()
{
    {
        std::lock_guard lock(m_mutex);
        --m_live;
    }
    m_ready.notify_all();
}
