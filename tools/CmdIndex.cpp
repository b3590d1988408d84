/*
 * Builds, describes, searches and merges the index files that belong to logs. CmdIndex picks the
 * action by its first word and the argument count, and each action returns the exit code: 0 for
 * success, 1 for failed work or a number not found, 2 for wrong arguments. An index that is a
 * header alone does not open, so Build and IndexInfo treat that case apart from a real read error.
 */
#include "LogOpening.h"
#include "ToolCommands.h"

#include "core/FileUtils.h"
#include "storage/CDevPtInfo.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

int IndexUsage()
{
    std::fprintf(stderr, "usage: zirk-tool index build <log.otr>\n"
                         "       zirk-tool index info <index.lif>\n"
                         "       zirk-tool index lookup <index.lif> <number>...\n"
                         "       zirk-tool index merge <into.lif> <source.lif>...\n");
    return 2;
}

// Says why an index did not open, naming the index file the path led to; the exit code.
int CannotRead(const CLogExtFile& index, const std::string& path)
{
    // The index path is empty when the open did not get as far as deriving one; the path as given
    // is named then.
    const std::string& file = index.GetIndexPath().empty() ? path : index.GetIndexPath();
    // A system error, when there is one, takes precedence over the index's own message.
    const std::string why = index.GetErrno() != 0 ? std::strerror(index.GetErrno()) : index.GetError();
    std::fprintf(stderr, "zirk-tool index: cannot read the index %s: %s\n", file.c_str(), why.c_str());
    return 1;
}

// For callers that need just yes or no: the reason is already printed on a false return, so they
// return 1 without a message of their own.
bool OpenToRead(CLogExtFile& index, const std::string& path)
{
    if (index.Open(path, 0, 0))
        return true;
    CannotRead(index, path);
    return false;
}

bool ParseNumber(const std::string& text, uint64_t& number)
{
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal and "0x" forms: "16" and "0x10" are the same message number.
    number = std::strtoull(text.c_str(), &end, 0);
    // The minus sign needs its own test, since strtoull would turn "-1" into 18446744073709551615
    // without an error.
    return !text.empty() && text[0] != '-' && end && *end == '\0' && errno == 0;
}

int Build(const std::string& logPath)
{
    {
        // Opened just to find out whether the log is readable, with the reason reported if not.
        // The block ends its life before CreateFromLog goes to the same log by path.
        COmnitraceFile log;
        if (!OpenLogToRead(log, logPath, "index"))
            return 1;
    }
    CLogExtFile index("zirk-tool");
    CDevPtInfo devices;
    // Progress rewrites one line with \r, which makes sense on a terminal but would fill a
    // redirected stderr with noise. An empty Progress is passed in that case.
    const bool tty = isatty(STDERR_FILENO);
    auto progress = [](int percent) { std::fprintf(stderr, "\rindexing: %d%%", percent); };
    const int built = index.CreateFromLog(logPath, tty ? CLogExtFile::Progress(progress) : CLogExtFile::Progress(),
                                          nullptr, &devices);
    // Ends the progress line, so that the next message does not start behind the percentage.
    if (tty)
        std::fprintf(stderr, "\n");
    if (!built) {
        std::fprintf(stderr, "zirk-tool index: cannot build the index of %s: %s\n", logPath.c_str(),
                     index.GetError().c_str());
        return 1;
    }
    // Must come before OpenToRead, which would report the index of a log without records as
    // unreadable.
    if (CLogExtFile::IsEmptyIndex(index.GetIndexPath())) {
        std::printf("index: %s\nno records: empty index written\n", index.GetIndexPath().c_str());
        return 0;
    }
    // A second object reads the index back from disk, so the count printed is that of the written
    // file, and an index that cannot be opened again fails the build.
    CLogExtFile result("zirk-tool");
    if (!OpenToRead(result, index.GetIndexPath()))
        return 1;
    std::printf("index: %s\nelements: %u\n", result.GetFilePath().c_str(), result.GetElementCnt());
    for (const auto& [device, value] : devices.Items())
        std::printf("device %d: value %d\n", device, value);
    return 0;
}

// The tests run left to right and stop at the first failure. A missing log, one that does not open
// and one without records all give false; the first record found is enough for true.
bool LogHoldsRecords(const std::string& logPath)
{
    COmnitraceFile log;
    COmnitraceFile::RecordInfo record;
    return FileUtils::FileExist(logPath) && log.Open(logPath, 0, 0, 1) && log.GetNextRecordInfo(record);
}

// Three outcomes when the index does not open: a read error returns 1, a bare header beside a log
// with records returns 1 with advice to build, and a bare header otherwise counts as empty and
// returns 0.
int IndexInfo(const std::string& path)
{
    CLogExtFile index("zirk-tool");
    if (!index.Open(path, 0, 0)) {
        // The index of a log with no record is its header alone, which does not open.
        if (!CLogExtFile::IsEmptyIndex(path))
            return CannotRead(index, path);
        // A writer that was stopped leaves the header alone beside a log full of records.
        const std::string log = FileUtils::FullPathWithExtension(index.GetIndexPath(), "otr");
        if (LogHoldsRecords(log)) {
            std::fprintf(stderr,
                         "zirk-tool index: %s holds no elements but its log %s holds records: the index was never "
                         "written (its writer stopped); zirk-tool index build %s makes it\n",
                         index.GetIndexPath().c_str(), log.c_str(), log.c_str());
            return 1;
        }
        std::printf("index: %s\nempty: its log holds no records\n", index.GetIndexPath().c_str());
        return 0;
    }
    std::printf("index: %s\nversion: %s\nelements: %u\n", index.GetFilePath().c_str(), index.GetVersion().c_str(),
                index.GetElementCnt());
    uint64_t first = 0, last = 0;
    if (index.GetAreas(first, last))
        std::printf("numbers: %llu to %llu\n", static_cast<unsigned long long>(first), static_cast<unsigned long long>(last));
    for (const CLogExtFile::ExtArea& a : index.GetAreaList())
        std::printf("area at %u: %u elements, offsets moved by %lld\n", a.start, a.length / CLogExtFile::kElementSize,
                    static_cast<long long>(a.add) - 4);
    return 0;
}

// Parses all the numbers before opening the index, so a typing error returns 2 without any partial
// output.
int Lookup(const std::string& path, const ToolArgs& numbers)
{
    std::vector<uint64_t> wanted;
    for (const std::string& text : numbers) {
        uint64_t n = 0;
        if (!ParseNumber(text, n)) {
            std::fprintf(stderr, "zirk-tool index: '%s' is not a message number\n", text.c_str());
            return 2;
        }
        wanted.push_back(n);
    }
    CLogExtFile index("zirk-tool");
    if (!OpenToRead(index, path))
        return 1;
    int missing = 0;
    for (uint64_t n : wanted) {
        uint64_t found = 0, position = 0;
        // found tells the cases apart: equal to n is a hit, kNotFound means there is nothing to
        // offer, and another number is the next one in the index, with offset belonging to that
        // one.
        const uint64_t offset = index.GetOffset(n, found, &position, true);
        CLogExtFile::ExtElement element;
        if (found == n && index.ReadElement(position, element)) {
            std::printf("%llu: offset %llu, length %u\n", static_cast<unsigned long long>(n),
                        static_cast<unsigned long long>(offset), element.length);
            continue;
        }
        ++missing;
        if (found != CLogExtFile::kNotFound)
            std::printf("%llu: not in the index; the next is %llu at offset %llu\n", static_cast<unsigned long long>(n),
                        static_cast<unsigned long long>(found), static_cast<unsigned long long>(offset));
        else
            std::printf("%llu: not in the index\n", static_cast<unsigned long long>(n));
    }
    // One missing number is enough for exit code 1, though the results of the others have been
    // printed.
    return missing ? 1 : 0;
}

// paths[0] is the index merged into and the rest are sources, so three paths report 2 merged
// indexes. CmdIndex makes sure there are at least two.
int IndexMerge(const ToolArgs& paths)
{
    std::string error;
    if (!CLogExtFile::MergeFiles(paths, &error)) {
        std::fprintf(stderr, "zirk-tool index: merge failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("merged %zu indexes into %s\n", paths.size() - 1, paths[0].c_str());
    return 0;
}

} // namespace

int CmdIndex(const ToolArgs& args)
{
    // Each action needs at least one path after its name, and this check also makes args[0] below
    // valid.
    if (args.size() < 2)
        return IndexUsage();
    const std::string& what = args[0];
    if (what == "build" && args.size() == 2)
        return Build(args[1]);
    if (what == "info" && args.size() == 2)
        return IndexInfo(args[1]);
    // The numbers start at the third argument: "lookup a.lif 5 7" passes on 5 and 7.
    if (what == "lookup" && args.size() >= 3)
        return Lookup(args[1], ToolArgs(args.begin() + 2, args.end()));
    if (what == "merge" && args.size() >= 3)
        return IndexMerge(ToolArgs(args.begin() + 1, args.end()));
    return IndexUsage();
}
