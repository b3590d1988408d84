/*
 * Reports on throughput files and joins several into one. CmdTdf checks the number of words before
 * it picks a handler, so the handlers can index args without a test. TdfInfo reads the samples
 * once, in file order, and sums them by kind, while TdfMerge leaves the joining to
 * CThroughputFile.
 */
#include "LogListing.h"
#include "ToolCommands.h"

#include "core/FileUtils.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

int TdfUsage()
{
    std::fprintf(stderr, "usage: zirk-tool tdf info <file.tdf>\n"
                         "       zirk-tool tdf merge <destination.tdf> <source.tdf>...\n");
    return 2;
}

struct KindTotals {
    uint64_t samples = 0;
    uint64_t total = 0;
    uint32_t max = 0;
};

int TdfInfo(const std::string& path)
{
    CThroughputFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        std::fprintf(stderr, "zirk-tool tdf: %s is not a readable throughput file\n", path.c_str());
        return 1;
    }
    const uint64_t count = file.GetCount();
    std::printf("file: %s\nsamples: %llu\n", file.GetFilePath().c_str(), static_cast<unsigned long long>(count));
    // What is left after the header and the counted samples is a sample not written to its end.
    // The arithmetic is unsigned, so it relies on GetCount counting whole samples only.
    const uint64_t extra = file.GetLength() - CThroughputFile::kHeaderSize - count * RWTSPt::kSize;
    if (extra != 0)
        std::printf("cut sample at the end: %llu bytes\n", static_cast<unsigned long long>(extra));
    std::map<unsigned, KindTotals> kinds;
    RWTSPt sample;
    for (uint64_t i = 0; i < count; ++i) {
        file.ReadPT(sample);
        // With a single sample both tests hold and the same time is printed twice.
        if (i == 0)
            std::printf("first: %s\n", FormatLogTime(sample).c_str());
        if (i + 1 == count)
            std::printf("last: %s\n", FormatLogTime(sample).c_str());
        // A kind met for the first time starts from zeroed totals. Values 300 and 50 of kind 1 end
        // as 2 samples, total 350, largest 300; the map lists kinds in rising order.
        KindTotals& k = kinds[sample.m_kind];
        ++k.samples;
        k.total += sample.m_value;
        k.max = std::max(k.max, sample.m_value);
    }
    for (const auto& [kind, k] : kinds)
        std::printf("kind %u: %llu samples, total %llu, largest %u\n", kind, static_cast<unsigned long long>(k.samples),
                    static_cast<unsigned long long>(k.total), k.max);
    return 0;
}

// The destination is made anew from the sources; it takes its name only when every source
// was joined.
int TdfMerge(const ToolArgs& args)
{
    std::string destination = args[0];
    // Done before the merge, so the message below names the file really written.
    FileUtils::ReplaceExtension(destination, "tdf");
    if (!CThroughputFile::MergeFilesAnew(destination, ToolArgs(args.begin() + 1, args.end()))) {
        std::fprintf(stderr, "Merge file failed!\n");
        return 1;
    }
    std::printf("merged %zu files into %s\n", args.size() - 1, destination.c_str());
    return 0;
}

} // namespace

int CmdTdf(const ToolArgs& args)
{
    if (args.size() == 2 && args[0] == "info")
        return TdfInfo(args[1]);
    if (args.size() >= 3 && args[0] == "merge")
        return TdfMerge(ToolArgs(args.begin() + 1, args.end()));
    return TdfUsage();
}
