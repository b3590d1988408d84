#include "DecodedLogListing.h"
#include "LogListing.h"
#include "ToolCommands.h"

#include "core/FileUtils.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

int LogUsage()
{
    std::fprintf(stderr, "usage: zirk-tool log info <log.otr>\n"
                         "       zirk-tool log list [--db <reports.txt>] <log.otr>\n"
                         "       zirk-tool log repair <log.otr>\n"
                         "       zirk-tool log merge [--raw] <destination> <source>...\n");
    return 2;
}

// Opens a log for reading only; says why when it cannot.
bool OpenToRead(COmnitraceFile& log, const std::string& path)
{
    if (log.Open(path, 0, 0, 1))
        return true;
    std::fprintf(stderr, "zirk-tool log: cannot read %s: %s\n", path.c_str(), log.GetLastErrorText().c_str());
    return false;
}

void PrintHeader(COmnitraceFile& log)
{
    const COmnitraceFileHeaderEx& h = *log.GetLogFileHeader();
    std::printf("version: %s\nsecond text: %s\nhex text: %s\nfourth text: %s\ncreated: %s\nextension: %s\n",
                h.GetVersion().c_str(), h.GetSecondText().c_str(), h.GetHexText().c_str(), h.GetFourthText().c_str(),
                FormatLogTime(h.GetCreateTime()).c_str(), h.GetExVersion().c_str());
    for (const auto& [number, device] : h.GetDevices())
        std::printf("device %d: value %d, text \"%s\"\n", device.m_device, device.m_value, device.m_text.c_str());
}

int LogInfo(const std::string& path)
{
    COmnitraceFile log;
    if (!OpenToRead(log, path))
        return 1;
    uint64_t count = 0, first = 0, last = 0;
    COmnitraceFile::RecordInfo record;
    while (log.GetNextRecordInfo(record)) {
        first = count++ == 0 ? record.number : first;
        last = record.number;
    }
    std::printf("file: %s\nlength: %llu\nheader offset: %u\n", path.c_str(),
                static_cast<unsigned long long>(log.GetLength()), log.GetHeaderPosition());
    std::printf("state: %s\n", log.IsRecoveredInMemory()
                                   ? "unfinished (damaged or being written): read as far as its complete records go"
                                   : "finished");
    std::printf("records: %llu\n", static_cast<unsigned long long>(count));
    if (count > 0)
        std::printf("numbers: %llu to %llu\n", static_cast<unsigned long long>(first), static_cast<unsigned long long>(last));
    PrintHeader(log);
    return 0;
}

// Without a database a log still lists: its record fields only.
int ListFields(COmnitraceFile& log)
{
    std::printf("%s\n", LogListTitleLine().c_str());
    for (;;) {
        auto message = std::make_shared<CZIRKMessage>();
        if (!log.GetNextMessage(message))
            break;
        std::printf("%s\n", LogListLine(*message).c_str());
    }
    return 0;
}

int ListDecoded(COmnitraceFile& log)
{
    DecodedLogListing listing;
    std::printf("%s\n", listing.TitleLine().c_str());
    uint64_t hidden = 0;
    std::string line;
    for (;;) {
        auto message = std::make_shared<CZIRKMessage>();
        if (!log.GetNextMessage(message))
            break;
        if (listing.Line(message, line))
            std::printf("%s\n", line.c_str());
        else
            ++hidden;
    }
    if (hidden > 0)
        std::fprintf(stderr, "%llu records hidden by the message filter\n", static_cast<unsigned long long>(hidden));
    return 0;
}

// The database named by --db, else the one the program ships; "" with a note when there is
// none, an error when the named one cannot be loaded.
int LoadDatabase(ToolArgs& args, bool& loaded)
{
    loaded = false;
    std::string db = CAppPaths::ProgramDir() + "/DB/" + CBankWrapper::kDatabaseFileName;
    const auto option = std::find(args.begin(), args.end(), "--db");
    const bool named = option != args.end();
    if (named) {
        if (option + 1 == args.end())
            return LogUsage();
        db = *(option + 1);
        args.erase(option, option + 2);
    }
    if (!FileUtils::FileExist(db)) {
        if (named) {
            std::fprintf(stderr, "zirk-tool log: no database %s\n", db.c_str());
            return 1;
        }
        std::fprintf(stderr, "zirk-tool log: no database at %s: listing record fields only\n", db.c_str());
        return 0;
    }
    if (!CBankWrapper::Instance(0)->LoadDataBase(db)) {
        std::fprintf(stderr, "zirk-tool log: cannot load the database %s (see the trace log)\n", db.c_str());
        return 1;
    }
    loaded = true;
    return 0;
}

int List(ToolArgs args)
{
    bool decoded = false;
    if (const int failed = LoadDatabase(args, decoded))
        return failed;
    if (args.size() != 1)
        return LogUsage();
    COmnitraceFile log;
    if (!OpenToRead(log, args[0]))
        return 1;
    return decoded ? ListDecoded(log) : ListFields(log);
}

int Repair(const std::string& path)
{
    {
        COmnitraceFile probe;
        if (!OpenToRead(probe, path))
            return 1;
        if (!probe.IsRecoveredInMemory()) {
            std::printf("sound: header offset %u\n", probe.GetHeaderPosition());
            return 0;
        }
    }
    COmnitraceFile log;
    if (!log.Open(path, 0, 0, 0) || !log.WasRepaired()) {
        std::fprintf(stderr, "zirk-tool log: cannot repair %s: %s\n", path.c_str(),
                     log.GetLastErrorText().empty() ? "it is held by a writer" : log.GetLastErrorText().c_str());
        return 1;
    }
    std::printf("repaired: header offset %u\n", log.GetHeaderPosition());
    return 0;
}

int LogMerge(ToolArgs args)
{
    const bool raw = !args.empty() && args[0] == "--raw";
    if (raw)
        args.erase(args.begin());
    if (args.size() < 2)
        return LogUsage();
    const std::string destination = args[0];
    const std::vector<std::string> sources(args.begin() + 1, args.end());
    const unsigned done = raw ? COmnitraceFile::MergeBinLogFiles(destination, sources)
                              : COmnitraceFile::MergeOmnitraceFiles(destination, sources);
    if (!done) {
        std::fprintf(stderr, "Merge file failed!\n");
        return 1;
    }
    std::printf("merged %zu files into %s\n", sources.size(), destination.c_str());
    return 0;
}

} // namespace

int CmdLog(const ToolArgs& args)
{
    if (args.empty())
        return LogUsage();
    const std::string& what = args[0];
    if (what == "merge")
        return LogMerge(ToolArgs(args.begin() + 1, args.end()));
    if (what == "list")
        return List(ToolArgs(args.begin() + 1, args.end()));
    if (args.size() != 2)
        return LogUsage();
    if (what == "info")
        return LogInfo(args[1]);
    if (what == "repair")
        return Repair(args[1]);
    return LogUsage();
}
