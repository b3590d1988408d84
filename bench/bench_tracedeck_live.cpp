// The log viewer's live feed: paced receive callbacks through the device observer and the
// dispatcher to the viewer's parser job (its bound of 1001 waiting messages), beside a bare
// receiver of the same road; the parser's rows are collected as the online job does and a
// "rows ready" event goes to a CGUIWindow on the running event loop, whose handler moves them
// into a list of at most 1,000 rows (rows it is done with are freed on the parser's thread).
// A stall probe measures the user-interface thread.
// Args: rate (messages a second), column set (0: the shipped default, 1: "Message" and "Hex"),
// loaded (1: one busy thread per core beside the run). Each case runs 3 times (min/median/max).
// Counters: renders_per_s and road_per_s (the bare receiver) in the same run, dropped (by the
// job's bound), stall_ms (worst lateness of the user-interface thread; stall_waiting_ms, the
// part of it the thread was ready but had no processor), load (the machine's
// one-minute load average at the end; other builders share this machine). The bound holds
// 20 ms of messages at 50,000 a second, so two counters tell what a drop there came from:
// feeder_late_ms, the device thread's worst lateness (it then catches up at no more than twice
// the rate); handover_ms, the longest the parser's thread spent handing one row over (the lock
// it shares with the user-interface thread and the post), i.e. waiting for the user-interface
// thread; parser_runqueue_ms, the longest it waited for a processor while runnable, and
// backlog_max, the most messages seen waiting for it (both sampled every millisecond).
// ZIRK_BENCH_SECONDS sets each run's length (default 60).
#include "BenchApp.h"
#include "ui/CGUIWindow.h"
#include "LiveBench.h"
#include "WindowBench.h"
#include "LoadedRuns.h"
#include "ParserSampler.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CLogColors.h"
#include "core/COmnitraceMessageParserJob.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "core/IOmnitraceMessageObject.h"
#include "core/TraceDeckMessages.h"
#include "core/TraceDeckServices.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"
#include "ui/CUiStallProbe.h"
#include "core/CImcBulidIn.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace livebench;

// The online job's part: rows under a lock, one event when the first row of a batch comes.
// The user-interface thread only moves rows: what it is done with (the emptied live list, the
// taken batch's nodes) goes back under the lock and is freed on the parser's thread, which
// made it, so the user-interface thread neither frees a row nor waits for the allocator's
// lock of another thread.
class RowCollector : public IOmnitraceMessageObject, public IMessageProc {
public:
    explicit RowCollector(CGUIWindow& window) : m_window(window) { window.Create(this); }

    void OnParsedMessage(uint64_t number, const Row& row) override
    {
        ParsedRows one;
        one.emplace(number, ToFields(row));
        Spent spent;
        bool first;
        const auto start = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            first = m_cache.empty();
            m_cache.merge(one);
            spent.swap(m_spent);
        }
        m_rendered.fetch_add(1, std::memory_order_relaxed);
        if (first)
            m_window.Post(WM_USER + 413, 0, 0);
        m_worstHandover = std::max(m_worstHandover, Clock::now() - start);
    }
    LRESULT OnMessage(unsigned, WPARAM, LPARAM, bool&) override
    {
        Spent spent;
        ParsedRows taken;
        {
            std::lock_guard lock(m_mutex);
            taken.swap(m_cache);
        }
        // The live list holds at most 1,000 rows: the 1,001st empties it.
        for (auto& [number, fields] : taken) {
            if (m_list.size() == 1000) {
                spent.lists.push_back(std::move(m_list));
                m_list.clear();
                m_list.reserve(1000);
            }
            m_list.push_back(std::move(fields));
        }
        spent.batches.push_back(std::move(taken));
        std::lock_guard lock(m_mutex);
        m_spent.Append(std::move(spent));
        return 0;
    }
    uint64_t Rendered() const { return m_rendered.load(); }
    // Read once the parser's thread has stopped.
    double WorstHandoverMs() const { return std::chrono::duration<double, std::milli>(m_worstHandover).count(); }

private:
    // Rows and nodes the user-interface thread is done with.
    struct Spent {
        std::vector<std::vector<RowFields>> lists;
        std::vector<ParsedRows> batches;
        void swap(Spent& other)
        {
            lists.swap(other.lists);
            batches.swap(other.batches);
        }
        void Append(Spent&& other)
        {
            std::move(other.lists.begin(), other.lists.end(), std::back_inserter(lists));
            std::move(other.batches.begin(), other.batches.end(), std::back_inserter(batches));
        }
    };

    CGUIWindow& m_window;
    std::mutex m_mutex;
    ParsedRows m_cache;
    Spent m_spent;
    std::vector<RowFields> m_list;
    std::atomic<uint64_t> m_rendered{0};
    Clock::duration m_worstHandover{}; // the parser's thread's alone
};

void BM_LiveParsing(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool messageAndHex = state.range(1) == 1;
    const bool loaded = state.range(2) == 1;
    static const std::vector<std::string> pool = Pool();
    if (pool.empty() || !CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt")) {
        state.SkipWithError("the sample database does not load");
        return;
    }
    std::filesystem::path dir = std::filesystem::path(ZIRK_BUILD_DIR) / "bench-tracedeck-live";
    std::filesystem::create_directories(dir);
    CXMLAdapter config((dir / "zirk.xml").string());
    CLogColors colors(config);
    CListColumn columns;
    columns.SetConfigFolders({ProgramDir() + "/config"}, {});
    columns.InitColumns();
    columns.BuildCurrentColumns();
    if (messageAndHex)
        columns.ApplyHeader({{"Message", 0, 600}, {"Hex", 1, 300}});
    CIMCMessageWrapper imc;
    CMessageDispatcher dispatcher;
    CDeviceObserver observer{"", dispatcher};
    QuietNotifier quiet;
    TraceDeckServices services{imc, columns, colors, CFilterMgr::Instance(), dispatcher, CGUIWindow::Factory(), quiet,
                                *CBankWrapper::Instance(0), CImcBulidIn::Instance()};

    std::atomic<uint64_t> bareCount{0};
    COmnitraceMessageLooper bare;
    bare.SetCallback(&Bare, &bareCount);
    bare.SetName("bare");
    bare.Register(true, dispatcher);

    CGUIWindow window;
    RowCollector collector(window);
    COmnitraceMessageParserJob job(services);
    job.AddListener(&collector);
    job.Start();

    CUiStallProbe probe;
    double seconds = 0;
    double feederLateMs = 0;
    tdbench::ParserSampler sampler(job);
    for (auto _ : state) {
        loadedruns::Load load(state, loaded);
        seconds = PacedRun(probe, [&](std::atomic<bool>& running) {
            return std::thread(Device, &observer, &pool, rate, &running, nullptr, &feederLateMs);
        });
        load.Stop();
        state.SetIterationTime(seconds);
    }
    sampler.Stop();
    job.Stop();
    bare.Unregister();
    state.counters["renders_per_s"] = static_cast<double>(collector.Rendered()) / seconds;
    state.counters["road_per_s"] = static_cast<double>(bareCount.load()) / seconds;
    state.counters["dropped"] = static_cast<double>(job.GetDroppedCount());
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["feeder_late_ms"] = feederLateMs;
    state.counters["handover_ms"] = collector.WorstHandoverMs();
    state.counters["parser_runqueue_ms"] = sampler.LongestRunQueueMs();
    state.counters["backlog_max"] = static_cast<double>(sampler.MostWaiting());
    state.counters["load"] = LoadAverage();
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

BENCHMARK(BM_LiveParsing)
    ->Apply(loadedruns::Repeated)
    ->ArgNames({"rate", "message_hex", "loaded"})
    ->Args({500000, 0, 0})
    ->Args({500000, 0, 1})
    ->Args({500000, 1, 0})
    ->Args({500000, 1, 1})
    ->Args({50000, 0, 0})
    ->Args({50000, 1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunWithApplication(argc, argv, std::filesystem::path(ZIRK_BUILD_DIR) / "bench-tracedeck-live/data");
}
