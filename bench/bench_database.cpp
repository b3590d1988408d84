// Signal database: load time and memory of a 100,000-line database text with half of its
// lines enciphered, the first load in a fresh process of that text (aim: under 0.25 s) and
// of a 1,000,000-line one (aims: under 2 s, peak memory at most 1.5 times the text; the
// bench runs itself with --load-once: its heap starts cold there), and lookups per second
// by id and by name from 1 and 8 threads.
#include "ScratchDir.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CLineCipher.h"

#include "FreshProcess.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Per scale unit: 100,000 lines.
constexpr int kMessages = 90000; // every other one enciphered
constexpr int kStructs = 5000;   // all enciphered
constexpr int kEnumLines = 5000; // plain
constexpr const char* kKeyHex = "2b7e151628aed2a6abf7158809cf4f3c";

struct Name {
    std::string core, module, name;
};

// The generated text, written line by line so that making it leaves no heap behind.
struct Database {
    ScratchDir dir; // goes however the program ends
    std::string path = dir / "reports.txt";
    CDatabaseKey key;
    std::vector<uint32_t> ids;
    std::vector<Name> names;
    size_t lines = 0;
    size_t enciphered = 0;

    explicit Database(int scale)
    {
        CDatabaseKey::FromHex(kKeyHex, key);
        CLineCipher cipher(key);
        std::ofstream out(path, std::ios::binary);
        const auto plain = [&](const std::string& line) {
            out << line << '\n';
            ++lines;
        };
        const auto secret = [&](const std::string& line) {
            out << cipher.Encipher(line) << '\n';
            ++lines;
            ++enciphered;
        };
        plain("DbVersion");
        plain("305419896,100");
        plain("<end>");
        plain("BuildInfo");
        plain("generated for the benchmark");
        plain("<end>");
        plain("EnumVals");
        for (int i = 0; i < kMessages * scale; ++i) {
            Name n{"CORE" + std::to_string(i % 8), "MODULE_" + std::to_string(i % 400), "message_" + std::to_string(i)};
            const uint32_t id = static_cast<uint32_t>(i + 1);
            const std::string head = std::to_string(i) + "," + std::to_string(id << 11) + ",0,";
            const std::string tail = "," + n.core + "," + n.module + "," + n.name + ",P_INFO,MVTEL_TRACE(\"value %d, state %e<State_e>, count %u\", v, s, c)";
            if (i % 2 == 0)
                plain(head + "0" + tail + ";"); // "0,0," keeps it plain
            else
                secret(head + "1" + tail);
            ids.push_back(id);
            names.push_back(std::move(n));
        }
        plain("<end>");
        plain("Structs");
        for (int i = 0; i < kStructs * scale; ++i)
            secret("{\"Struct" + std::to_string(i) +
                   "\":{\"a\":{\"d\":\"UINT32\",\"t\":\"unsigned int\"},\"b\":{\"d\":\"UINT16\",\"t\":\"unsigned short\",\"b\":4}}}");
        plain("<end>");
        plain("Enums");
        for (int i = 0; i < kEnumLines * scale; ++i)
            plain("Enum" + std::to_string(i / 10) + ",MEMBER_" + std::to_string(i % 10) + "," + std::to_string(i % 10));
        plain("<end>");
    }
};

Database& Db()
{
    static Database db(1);
    return db;
}

Database& BigDb()
{
    static Database db(10);
    return db;
}

long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Peak and retained memory of one load into a fresh reader.
void MeasureOneLoad(benchmark::State& state, const Database& db)
{
    malloc_trim(0);
    const bool peakReset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
    const long rssBefore = StatusKiB("VmRSS");
    // Heap in use: small blocks plus the large ones malloc maps on its own.
    const auto heapInUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t heapBefore = heapInUse();
    auto reader = std::make_unique<CDataReader>();
    reader->SetKey(db.key);
    if (!reader->LoadDataBase(db.path))
        state.SkipWithError("load failed");
    if (peakReset)
        state.counters["peak_rss_MiB"] = (StatusKiB("VmHWM") - rssBefore) / 1024.0;
    state.counters["tables_heap_MiB"] = static_cast<double>(heapInUse() - heapBefore) / (1024.0 * 1024.0);
}

// A first load: a fresh reader each time (its destruction is not timed).
void BM_LoadDatabase(benchmark::State& state)
{
    const Database& db = Db();
    MeasureOneLoad(state, db);
    for (auto _ : state) {
        auto reader = std::make_unique<CDataReader>();
        reader->SetKey(db.key);
        if (!reader->LoadDataBase(db.path))
            state.SkipWithError("load failed");
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(db.lines);
    state.counters["enciphered"] = static_cast<double>(db.enciphered);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(db.lines));
}
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child's part: one load into a fresh process, its wall time in seconds on stdout.
int LoadOnce(const char* path)
{
    CDatabaseKey key;
    CDatabaseKey::FromHex(kKeyHex, key);
    const auto start = std::chrono::steady_clock::now();
    CDataReader reader;
    reader.SetKey(key);
    const bool loaded = reader.LoadDataBase(path) != 0;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return loaded ? 0 : 1;
}

// Runs this program with --load-once; false when it could not be run or the load failed.
bool LoadInChild(const std::string& path, double& seconds, long& peakKiB)
{
    std::string text;
    struct rusage usage {};
    if (!benchchild::RunSelf({"--load-once", path}, text, &usage))
        return false;
    seconds = std::strtod(text.c_str(), nullptr);
    peakKiB = usage.ru_maxrss;
    return seconds > 0;
}

void FreshProcessLoad(benchmark::State& state, const Database& db)
{
    long peakKiB = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!LoadInChild(db.path, seconds, peakKiB)) {
            state.SkipWithError("the load in a fresh process failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    const double textBytes = static_cast<double>(std::filesystem::file_size(db.path));
    state.counters["lines"] = static_cast<double>(db.lines);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["rss_per_text"] = static_cast<double>(peakKiB) * 1024.0 / textBytes;
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["machine_load"] = load[0];
}

void BM_LoadDatabaseFreshProcess(benchmark::State& state)
{
    FreshProcessLoad(state, Db());
}
BENCHMARK(BM_LoadDatabaseFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_LoadDatabase1MFreshProcess(benchmark::State& state)
{
    FreshProcessLoad(state, BigDb());
}
BENCHMARK(BM_LoadDatabase1MFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A reload into the same reader, which also frees the tables it replaces.
void BM_ReloadDatabase(benchmark::State& state)
{
    const Database& db = Db();
    CDataReader reader;
    reader.SetKey(db.key);
    reader.LoadDataBase(db.path);
    for (auto _ : state) {
        if (!reader.LoadDataBase(db.path))
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(db.lines));
}
BENCHMARK(BM_ReloadDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

// One loaded reader shared by the lookup benchmarks, as the facade shares its reader.
CDataReader& Loaded()
{
    static CDataReader reader;
    static const bool loaded = [] {
        reader.SetKey(Db().key);
        return reader.LoadDataBase(Db().path) != 0;
    }();
    (void)loaded;
    return reader;
}

void BM_LookupById(benchmark::State& state)
{
    const CDataReader& reader = Loaded();
    const std::vector<uint32_t>& ids = Db().ids;
    size_t i = static_cast<size_t>(state.thread_index()) * 7919;
    for (auto _ : state) {
        i = (i + 104729) % ids.size();
        benchmark::DoNotOptimize(reader.GetRecord(ids[i]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupById)->Threads(1)->Threads(8)->UseRealTime();

void BM_LookupByName(benchmark::State& state)
{
    const CDataReader& reader = Loaded();
    const std::vector<Name>& names = Db().names;
    size_t i = static_cast<size_t>(state.thread_index()) * 7919;
    int report = 0;
    uint32_t id = 0;
    for (auto _ : state) {
        i = (i + 104729) % names.size();
        const Name& n = names[i];
        benchmark::DoNotOptimize(reader.OmnitraceNameToID(n.core, n.module, n.name, report, id));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByName)->Threads(1)->Threads(8)->UseRealTime();

void BM_MessageIndex(benchmark::State& state)
{
    const CDataReader& reader = Loaded();
    const std::vector<uint32_t>& ids = Db().ids;
    size_t i = static_cast<size_t>(state.thread_index()) * 7919;
    for (auto _ : state) {
        i = (i + 104729) % ids.size();
        benchmark::DoNotOptimize(reader.GetMsgIndexFromTree(ids[i]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageIndex)->Threads(8)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0)
        return LoadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
