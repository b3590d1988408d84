/*
 * Converts a raw stream file by reading it in chunks and feeding them to a frame decoder, whose
 * callback writes each message frame as a record. The callback and the read loop share the counts
 * and the write-failure flag. Records go to a temporary file that gets the log's name only after
 * reading, writing and closing are done; the index is then built from the named log.
 */
#include "CRawLogConverter.h"

#include "CFrameDecoder.h"
#include "core/FileUtils.h"
#include "platform/CFile.h"
#include "platform/CFileException.h"
#include "platform/CReplacingFile.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kChunk = 1 << 20;

// Needed once the log has its final name: left in place, it would make a second try fail as
// existing already. The index has the log's name with the extension lif.
void Discard(const std::string& log)
{
    FileUtils::RmFile(log);
    std::string index = log;
    FileUtils::ReplaceExtension(index, "lif");
    FileUtils::RmFile(index);
}

} // namespace

int CRawLogConverter::DeviceOfTitle(const std::string& title)
{
    // "UE12_a" gives 12, as atoi stops at the underscore; "UE", "UE_1" and "ue3" give 0. The cast
    // matters because isdigit is undefined for negative char values.
    if (title.size() < 3 || title.compare(0, 2, "UE") != 0 || !std::isdigit(static_cast<unsigned char>(title[2])))
        return 0;
    return std::atoi(title.c_str() + 2);
}

bool CRawLogConverter::Convert(const std::string& raw, const std::string& log, std::string& error, Result* result,
                               const LogOpenProgress::Hook& progress)
{
    // A FIFO or a device would never end (and would not open without O_NONBLOCK): regular
    // files only, checked before the log is made.
    CFile in;
    CFile::OpenError openError;
    if (!in.Open(raw, CFile::modeRead | CFile::shareDenyNone, &openError)) {
        error = openError.text;
        return false;
    }
    // Checked early to spare a long conversion; CommitNew still catches a log that appears in the
    // meantime.
    if (FileUtils::FileExist(log)) {
        error = log + ": exists already; it is not overwritten";
        return false;
    }
    // Written beside its name, which it takes only when whole: an import that fails or is
    // killed leaves no log that a second try would refuse.
    CReplacingFile replacing;
    if (!replacing.Open(log, CReplacingFile::ModeRule::shared)) {
        error = log + ": cannot be created: " + replacing.GetError();
        return false;
    }
    // Declared after replacing, so on an early return it is destroyed first.
    COmnitraceFile out;
    if (!out.Open(replacing.GetTempPath(), 1, 1, 0)) {
        error = log + ": cannot be created: " + out.GetLastErrorText();
        return false;
    }
    const int device = DeviceOfTitle(FileUtils::GetTitleInPath(raw));
    out.GetLogFileHeader()->EraseAllDeviceInfo();
    out.GetLogFileHeader()->SetDeviceInfo(CDeviceInfo(device, 1, "UE" + std::to_string(device)));
    // Taken once: the header and all records carry this import time as their PC time.
    const SYSTEMTIME now = GetLocalSystemTime();
    out.GetLogFileHeader()->SetCreateTime(now);

    Result counts;
    bool writeFailed = false;
    // After a failed write, the frames left in the current chunk are ignored and the read loop
    // then ends. The number advances only after a successful write, so records run 0, 1, 2 without
    // gaps.
    CFrameDecoder decoder([&](const CLinkFrame& frame) {
        if (!frame.IsMessage() || writeFailed)
            return;
        auto message = CZIRKMessage::Create(frame.code, CZIRKMessage::SOURCE_DEVICE, device, frame.data,
                                            static_cast<int>(frame.length), frame.stamp, frame.logSource);
        message->SetPCTime(now);
        message->SetMessageNumber(counts.messages);
        if (!out.WriteMessage(*message))
            writeFailed = true;
        else
            ++counts.messages;
    });
    std::vector<uint8_t> chunk(kChunk);
    // At least 1, so that an empty file does not cause a division by zero below.
    const uint64_t rawSize = static_cast<uint64_t>(std::max<int64_t>(FileUtils::GetFileSize(raw), 1));
    uint64_t read = 0;
    int reported = -1;
    bool readFailed = false;
    // Starts at 1 only to enter the loop; a read of 0 bytes ends it.
    for (unsigned got = 1; got > 0 && !writeFailed;) {
        try {
            got = in.Read(chunk.data(), static_cast<unsigned>(chunk.size()));
        } catch (const CFileException&) {
            readFailed = true;
            break;
        }
        decoder.Feed(chunk.data(), got);
        read += got;
        // A 3 MiB file reports 33, 66 and 100; the final empty read gives 100 again and is not
        // repeated. The cap covers a file that grows while it is read.
        const int percent = static_cast<int>(std::min<uint64_t>(read * 100 / rawSize, 100));
        if (progress && percent != reported)
            progress(LogOpenProgress::Stage::Converting, raw, reported = percent);
    }
    // Called while the log is open and before the statistics are taken, so whatever the decoder
    // still settles here is included.
    decoder.Idle();
    const CFrameDecoder::Stats stats = decoder.GetStats();
    counts.damagedFrames = stats.corruptFrames + stats.truncatedFrames;
    counts.skippedBytes = stats.skippedBytes;
    // Closed before CommitNew, so the final name never stands for a log still being written.
    out.Close();

    // One read error discards the records already converted; a partial log is not kept.
    if (readFailed || writeFailed || counts.messages == 0) {
        if (readFailed)
            error = raw + ": reading failed";
        else if (writeFailed)
            error = log + ": writing failed (the disk may be full)";
        else
            error = raw + ": holds no message frame of the device link";
        return false;
    }
    if (!replacing.CommitNew()) {
        error = replacing.GetErrno() == EEXIST ? log + ": exists already; it is not overwritten"
                                               : log + ": cannot be created: " + replacing.GetError();
        return false;
    }
    CLogExtFile index("Logger");
    CLogExtFile::Progress indexed;
    if (progress)
        indexed = [&](int percent) { progress(LogOpenProgress::Stage::Indexing, log, percent); };
    if (!index.CreateFromLog(log, indexed)) {
        error = log + ": its index cannot be built: " + index.GetError();
        Discard(log);
        return false;
    }
    // Filled in only on full success; after a failure the caller's result is unchanged.
    if (result)
        *result = counts;
    return true;
}
