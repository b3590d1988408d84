/*
 * Dispatches the first argument to a handler that inspects, lists, repairs, merges or imports
 * logs, and turns the outcome into an exit code. Logs opened for reading go through OpenLogToRead,
 * which has printed the reason when it returns false, so its callers just return 1. A listing
 * takes one of two paths: decoded, with the database loaded into the shared reader, or plain
 * record fields when that database is absent or does not load. Results go to stdout and complaints
 * to stderr, which keeps a listing clear of messages when it is piped.
 */
#include "DatabaseLoad.h"
#include "DecodedLogListing.h"
#include "LogListing.h"
#include "LogOpening.h"
#include "ToolCommands.h"

#include "core/CRawLogConverter.h"
#include "core/FileUtils.h"
#include "database/CBankWrapper.h"
#include "database/CDatabaseKey.h"
#include "platform/CAppPaths.h"
#include "platform/CFile.h"
#include "platform/CReplacingFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int LogUsage()
{
    std::fprintf(stderr, "usage: zirk-tool log info <log.otr>\n"
                         "       zirk-tool log list [--db <reports.txt>] <log.otr>\n"
                         "       zirk-tool log repair <log.otr>\n"
                         "       zirk-tool log merge [--raw] <destination> <source>...\n"
                         "       zirk-tool log import <raw.bin> <out.otr>\n");
    return 2;
}

// The log must be open, as LogInfo has made certain, because the header pointer is dereferenced
// without a test.
void PrintHeader(COmnitraceFile& log)
{
    const COmnitraceFileHeaderEx& h = *log.GetLogFileHeader();
    // Strings returned by value live until the end of this whole expression, so their c_str()
    // pointers hold through the printf.
    std::printf("version: %s\nsecond text: %s\nhex text: %s\nfourth text: %s\ncreated: %s\nextension: %s\n",
                h.GetVersion().c_str(), h.GetSecondText().c_str(), h.GetHexText().c_str(), h.GetFourthText().c_str(),
                FormatLogTime(h.GetCreateTime()).c_str(), h.GetExVersion().c_str());
    for (const auto& [number, device] : h.GetDevices())
        std::printf("device %d: value %d, text \"%s\"\n", device.m_device, device.m_value, device.m_text.c_str());
}

int LogInfo(const std::string& path)
{
    COmnitraceFile log;
    if (!OpenLogToRead(log, path, "log"))
        return 1;
    uint64_t count = 0, first = 0, last = 0;
    COmnitraceFile::RecordInfo record;
    while (log.GetNextRecordInfo(record)) {
        // count is tested before it is raised, so only the first record sets first: records 7, 8
        // and 9 leave first 7, last 9 and count 3. These are the first and last in reading order,
        // not the smallest and largest.
        first = count++ == 0 ? record.number : first;
        last = record.number;
    }
    std::printf("file: %s\nlength: %llu\nheader offset: %u\n", path.c_str(),
                static_cast<unsigned long long>(log.GetLength()), log.GetHeaderPosition());
    std::printf("state: %s\n", log.IsRecoveredInMemory()
                                   ? "unfinished (damaged or being written): read as far as its complete records go"
                                   : "finished");
    std::printf("records: %llu\n", static_cast<unsigned long long>(count));
    // Zeros printed for a log without records would read as a range holding record 0, which is a
    // possible number.
    if (count > 0)
        std::printf("numbers: %llu to %llu\n", static_cast<unsigned long long>(first), static_cast<unsigned long long>(last));
    PrintHeader(log);
    return 0;
}

// Without a database a log still lists: its record fields only.
int ListFields(COmnitraceFile& log)
{
    std::printf("%s\n", LogListTitleLine().c_str());
    // Each line is printed before the next record is read: one message serves them all.
    const auto message = std::make_shared<CZIRKMessage>();
    while (log.GetNextMessage(message))
        std::printf("%s\n", LogListLine(*message).c_str());
    return 0;
}

int ListDecoded(COmnitraceFile& log)
{
    DecodedLogListing listing;
    std::printf("%s\n", listing.TitleLine().c_str());
    uint64_t hidden = 0;
    std::string line;
    while (const auto message = log.GetNextMessage()) {
        if (listing.Line(message, line))
            std::printf("%s\n", line.c_str());
        else
            ++hidden;
    }
    // Told on stderr after the table, so that stdout holds nothing but title and record lines.
    if (hidden > 0)
        std::fprintf(stderr, "%llu records hidden by the message filter\n", static_cast<unsigned long long>(hidden));
    return 0;
}

// The database named by --db, else the one the program ships, loaded for the decoded
// listing. Without one the log lists its record fields: quietly when the program ships
// none and none was named, else after saying why, and the command then fails.
enum class ListDatabase { none, loaded, failed };

ListDatabase LoadDatabase(const std::string& named)
{
    const std::string db = named.empty() ? CAppPaths::ProgramDir() + "/DB/" + CBankWrapper::kDatabaseFileName : named;
    // A path given with --db skips this test: if the file is missing, the load below fails and the
    // command ends with 1, while a missing shipped database ends with 0.
    if (named.empty() && !FileUtils::FileExist(db)) {
        std::fprintf(stderr, "zirk-tool log: no database at %s: listing record fields only\n", db.c_str());
        return ListDatabase::none;
    }
    CDatabaseKey key;
    std::string error;
    // ListDecoded is given only the log, so the tables have to outlive this function in the shared
    // reader; a local one would be gone on return.
    CDataReader& reader = *CDataReader::Instance(0);
    if (!CDatabaseKey::LoadFile(CDatabaseKey::DefaultPath(), key, error)) {
        std::fprintf(stderr, "zirk-tool log: %s\n", error.c_str());
    } else {
        // The key goes in before the load, as LoadDatabaseText expects. An incomplete database
        // counts as loaded too, what it lacks having been printed already.
        reader.SetKey(key);
        if (LoadDatabaseText(reader, db, "log") != DatabaseLoad::failed)
            return ListDatabase::loaded;
    }
    std::fprintf(stderr, "zirk-tool log: the database %s did not load: listing record fields only\n", db.c_str());
    return ListDatabase::failed;
}

int List(ToolArgs args)
{
    std::string named;
    const auto option = std::find(args.begin(), args.end(), "--db");
    // The option may stand before or after the log: "--db r.txt a.otr" and "a.otr --db r.txt" both
    // leave args holding just a.otr. A second --db stays in args and is refused by the size test.
    if (option != args.end()) {
        if (option + 1 == args.end())
            return LogUsage();
        // Copied before the erase, which invalidates option.
        named = *(option + 1);
        args.erase(option, option + 2);
    }
    if (args.size() != 1)
        return LogUsage();
    // Opened ahead of the database, so a wrong log path is reported before any time goes into
    // loading tables.
    COmnitraceFile log;
    if (!OpenLogToRead(log, args[0], "log"))
        return 1;
    switch (LoadDatabase(named)) {
    case ListDatabase::loaded:
        return ListDecoded(log);
    case ListDatabase::none:
        return ListFields(log);
    case ListDatabase::failed:
        break;
    }
    // The fields are still worth printing, but the exit code tells a script that nothing was
    // decoded.
    ListFields(log);
    return 1;
}

// The repair is made on a copy that replaces the log only when whole, while the log is held
// against writers; a failure leaves the log as it was.
int RepairCopy(const std::string& path)
{
    // Gives each failing step one way out. Returning before Commit is what leaves the log in
    // place.
    auto fail = [&path](const std::string& why) {
        std::fprintf(stderr, "zirk-tool log: cannot repair %s: %s\n", path.c_str(), why.c_str());
        return 1;
    };
    // Stays open until the function returns, so no writer can add records between the copying and
    // the Commit, which would lose them.
    CFile original;
    CFile::OpenError openError;
    if (!original.Open(path, CFile::modeRead | CFile::shareDenyWrite, &openError))
        return fail(openError.sharingViolation ? "it is being written" : openError.text);
    CReplacingFile copy;
    if (!copy.Open(path, CReplacingFile::ModeRule::keepOld))
        return fail(copy.GetError());
    std::vector<char> buffer(COmnitraceFile::kMergeBufferSize);
    // The last block is mostly shorter than the buffer, so got bytes are written, not the buffer's
    // size; a read of 0 bytes ends the loop.
    for (unsigned got; (got = original.Read(buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;)
        if (!copy.Write(buffer.data(), got))
            return fail(copy.GetError());
    uint32_t headerOffset = 0;
    {
        COmnitraceFile log;
        // Unlike the read-only open of the probe, this one mends the file it opens, here the
        // temporary copy. Asking for WasRepaired as well keeps a copy that was not mended from
        // replacing the log.
        if (!log.Open(copy.GetTempPath(), 0, 0, 0) || !log.WasRepaired())
            return fail(log.GetLastErrorText().empty() ? "the copy did not repair" : log.GetLastErrorText());
        // Taken while the log is open, and printed only once Commit has succeeded. Close then lets
        // go of the temporary file before it takes the log's name.
        headerOffset = log.GetHeaderPosition();
        log.Close();
    }
    if (!copy.Commit())
        return fail(copy.GetError());
    std::printf("repaired: header offset %u\n", headerOffset);
    return 0;
}

// Probes the log read-only first, so a finished one is never rewritten. The probe lives in its own
// block and is gone before RepairCopy opens the same path against writers.
int Repair(const std::string& path)
{
    {
        COmnitraceFile probe;
        if (!OpenLogToRead(probe, path, "log"))
            return 1;
        if (!probe.IsRecoveredInMemory()) {
            std::printf("sound: header offset %u\n", probe.GetHeaderPosition());
            return 0;
        }
    }
    // Caught here rather than in main, whose message could not name the log.
    try {
        return RepairCopy(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zirk-tool log: cannot repair %s: %s\n", path.c_str(), e.what());
        return 1;
    }
}

int LogMerge(ToolArgs args)
{
    // Recognised only as the first word; anywhere else it is taken for a file name.
    const bool raw = !args.empty() && args[0] == "--raw";
    if (raw)
        args.erase(args.begin());
    if (args.size() < 2)
        return LogUsage();
    const std::string destination = args[0];
    const std::vector<std::string> sources(args.begin() + 1, args.end());
    // Raw files may hold anything; a log merge takes logs only.
    if (!raw) {
        // Each source is opened once before the merge starts, so one that is no log ends the
        // command while the destination is still untouched.
        for (const std::string& source : sources) {
            COmnitraceFile log;
            if (!OpenLogToRead(log, source, "log"))
                return 1;
        }
    }
    std::string error;
    const unsigned done = raw ? COmnitraceFile::MergeBinLogFiles(destination, sources, &error)
                              : COmnitraceFile::MergeOmnitraceFiles(destination, sources, &error);
    if (!done) {
        std::fprintf(stderr, "Merge file failed! %s\n", error.c_str());
        return 1;
    }
    std::printf("merged %zu files into %s\n", sources.size(), destination.c_str());
    return 0;
}

// A raw stream file of the device link becomes a log with its index, as an offline open makes it.
int Import(const std::string& raw, const std::string& out)
{
    std::string error;
    CRawLogConverter::Result result;
    // Damaged frames and stray bytes do not by themselves fail the import: they are counted in
    // result and reported with exit code 0.
    if (!CRawLogConverter::Convert(raw, out, error, &result)) {
        std::fprintf(stderr, "zirk-tool log import: %s\n", error.c_str());
        return 1;
    }
    std::printf("imported %llu messages into %s (%llu damaged frames, %llu bytes outside frames skipped)\n",
                static_cast<unsigned long long>(result.messages), out.c_str(),
                static_cast<unsigned long long>(result.damagedFrames),
                static_cast<unsigned long long>(result.skippedBytes));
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
    if (what == "import")
        return args.size() == 3 ? Import(args[1], args[2]) : LogUsage();
    // The commands above count their own arguments; info and repair need exactly one path, so args
    // must be two words, such as "info" and "a.otr".
    if (args.size() != 2)
        return LogUsage();
    if (what == "info")
        return LogInfo(args[1]);
    if (what == "repair")
        return Repair(args[1]);
    return LogUsage();
}
