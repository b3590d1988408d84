/*
 * Turns captured audio into files: rows become lines of text, and the payload bytes of selected
 * log records become one raw stream. SaveText builds the whole text in memory and writes it in one
 * go. SaveAudioData opens the target first, then hands log after log to ExtractLog, which appends
 * into one shared Output. The target is committed only after the last log, so an early return
 * gives up everything gathered so far. Failures are logged with their details, while the returned
 * Outcome carries the text for the user.
 */
#include "CAudioExport.h"

#include "core/CLog.h"
#include "platform/CFileException.h"
#include "platform/CReplacingFile.h"
#include "storage/CDiskManager.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>
#include <exception>

// The replacing file with a write buffer: a few system calls per megabyte, not one per record.
class CAudioExport::Output {
public:
    // A threshold, not a cap: with 262,000 bytes buffered, a 1,000-byte record brings the buffer
    // to 263,000, which is past 262,144, and all of it is written at once.
    static constexpr size_t kFlushAt = 256 * 1024;

    bool Open(const std::string& path) { return m_file.Open(path, CReplacingFile::ModeRule::keepOld); }
    // True may only mean that the bytes are buffered; a write error shows up in the Append that
    // crosses the threshold, or in Commit.
    bool Append(const uint8_t* data, size_t size)
    {
        m_buffer.append(reinterpret_cast<const char*>(data), size);
        return m_buffer.size() < kFlushAt || Flush();
    }
    // The buffer is emptied even when the write fails, so those bytes are gone and the caller has
    // to give up the export after a false.
    bool Flush()
    {
        const bool written = m_file.Write(m_buffer);
        m_buffer.clear();
        return written;
    }
    // The tail below the threshold is still in memory here, so it is flushed first; if that fails,
    // the file is not committed.
    bool Commit() { return Flush() && m_file.Commit(); }
    const std::string& Error() const { return m_file.GetError(); }
    int Errno() const { return m_file.GetErrno(); }

private:
    CReplacingFile m_file;
    std::string m_buffer;
};

namespace {
// Holds a log in the disk manager's open files while it is read.
class OpenLogHold {
public:
    // Keeps its own copy of the path, so the destructor removes the same string that was added.
    // Without a manager both ends do nothing.
    OpenLogHold(CDiskManager* manager, std::string path) : m_manager(manager), m_path(std::move(path))
    {
        if (m_manager)
            m_manager->AddOpenFile(m_path);
    }
    ~OpenLogHold()
    {
        if (m_manager)
            m_manager->RemoveOpenFile(m_path);
    }
    // A copy would take the path out of the open files a second time.
    OpenLogHold(const OpenLogHold&) = delete;
    OpenLogHold& operator=(const OpenLogHold&) = delete;

private:
    CDiskManager* m_manager;
    std::string m_path;
};

void ReplaceLineBreaks(std::string& line)
{
    // Two characters replace two, so the length stays the same and the search resumes right behind
    // them: "a\r\nb" is hit at 1, becomes "a  b", and goes on at 3. A lone CR or LF is left as it
    // is.
    for (size_t at = 0; (at = line.find("\r\n", at)) != std::string::npos; at += 2)
        line.replace(at, 2, "  ");
}
} // namespace

// ---- the list as text ----

std::string CAudioExport::TextLine(const CMediaPacket& row)
{
    std::string line = row.index + "," + row.ueTime + "," + row.pcTime + "," + row.message;
    // Done before the line's own CR LF is added, which would otherwise be blanked too.
    ReplaceLineBreaks(line);
    return line + "\r\n";
}

CAudioExport::Outcome CAudioExport::SaveText(const std::string& path, const std::vector<CAudioRows::Row>& rows,
                                             bool typeHeader)
{
    CReplacingFile file;
    if (!file.Open(path)) {
        ZLOG_WARNING("Create txt file failed, code:%d (%s: %s)", file.GetErrno(), path.c_str(), file.GetError().c_str());
        return {false, kTextCreateFailed, kTextCreateCaption, INotifier::Warning};
    }
    std::string text = typeHeader ? kTypeTextHeader : kTextHeader;
    // Null rows are skipped and leave no empty line.
    for (const auto& row : rows)
        if (row)
            text += TextLine(*row);
    if (!file.Write(text) || !file.Commit()) {
        ZLOG_WARNING("Save log as text failed, code:%d (%s: %s)", file.GetErrno(), path.c_str(), file.GetError().c_str());
        return {false, kTextWriteFailed, {}, INotifier::Warning};
    }
    return {true, kTextCompleted, {}, INotifier::Information};
}

// ---- the samples ----

CAudioExport::Outcome CAudioExport::SaveAudioData(const std::string& path, const std::vector<std::string>& logs,
                                                  const std::vector<uint32_t>& ids, const std::atomic<bool>& stop,
                                                  CDiskManager* diskManager)
{
    // Checked before the output is opened, so an empty list never touches the target.
    if (logs.empty())
        return {false, kNoLogFile, {}, INotifier::Warning};
    Output output;
    if (!output.Open(path)) {
        const std::string text = "Create file " + path + " failed, error:" + std::to_string(output.Errno());
        ZLOG_WARNING("%s (%s)", text.c_str(), output.Error().c_str());
        return {false, text, {}, INotifier::Warning};
    }
    try {
        for (const std::string& log : logs) {
            // Declared before the file, so on every way out, exceptions included, the reader is
            // destroyed before the log is released.
            OpenLogHold hold(diskManager, log);
            COmnitraceFile file;
            // One log that cannot be opened ends the whole export, even when earlier logs already
            // gave samples.
            if (!file.Open(log, 0, 0, 1)) {
                ZLOG_ERROR("Open Log File failed: %s, reason:%s", log.c_str(), file.GetLastErrorText().c_str());
                return {false, "Opening file error " + log, {}, INotifier::Warning};
            }
            ZLOG_INFO("Export audio data from: %s", log.c_str());
            const LogEnd end = ExtractLog(file, ids, output, stop);
            file.Close();
            // The user gets the same text for a stop as for a failed write; only the log tells
            // them apart.
            if (end == LogEnd::stopped) {
                ZLOG_INFO("audio export to %s stopped; nothing written", path.c_str());
                return {false, kAudioFailed, {}, INotifier::Warning};
            }
            if (end == LogEnd::writeFailed) {
                ZLOG_WARNING("writing %s failed: %s", path.c_str(), output.Error().c_str());
                return {false, kAudioFailed, {}, INotifier::Warning};
            }
        }
        if (!output.Commit()) {
            ZLOG_WARNING("writing %s failed: %s", path.c_str(), output.Error().c_str());
            return {false, kAudioFailed, {}, INotifier::Warning};
        }
    } catch (const std::exception& e) {
        ZLOG_WARNING("audio export to %s failed: %s", path.c_str(), e.what());
        return {false, kAudioFailed, {}, INotifier::Warning};
    }
    return {true, kAudioSucceeded, {}, INotifier::Information};
}

// Reuses one message object for all records. A read error also ends as done, so the caller goes on
// with the next log and keeps what this one gave.
CAudioExport::LogEnd CAudioExport::ExtractLog(COmnitraceFile& file, const std::vector<uint32_t>& ids, Output& output,
                                               const std::atomic<bool>& stop)
{
    auto message = std::make_shared<CZIRKMessage>();
    uint64_t broken = 0;
    for (;;) {
        try {
            // Every call advances past a record or answers 0 (the header, or a record cut short).
            if (!file.GetNextMessage(message))
                return LogEnd::done;
        } catch (const CFileException& e) {
            // A log that cannot be read to its end gives what it held up to there.
            ZLOG_WARNING("Encounter ArchiveException, message number:%llu, cause: %d (%s)",
                         static_cast<unsigned long long>(message->GetMessageNumber()), e.GetCause(), e.what());
            return LogEnd::done;
        }
        // Looked at once per record; relaxed order is enough because the flag only asks for an end
        // and hands over no other data.
        if (stop.load(std::memory_order_relaxed))
            return LogEnd::stopped;
        // Empty or oversized records are dropped before their id or data are used. The count in
        // the log line starts again with each log.
        if (message->IsEmpty() || (message->GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE &&
                                   message->GetDataLength() > CZIRKMessage::kMaxOmnitraceData)) {
            ZLOG_ERROR("Read log data error %llu, skip it!", static_cast<unsigned long long>(++broken));
            continue;
        }
        if (message->GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE ||
            std::find(ids.begin(), ids.end(), message->GetMsgId()) == ids.end())
            continue;
        const uint8_t* data = message->GetData(0);
        // The smaller length wins: an argument length of 640 with 600 bytes of data gives 600.
        const size_t size = std::min<size_t>(message->GetArgLen(), message->GetDataLen());
        // A record without data is passed over and does not count as a write failure.
        if (data && size > 0 && !output.Append(data, size))
            return LogEnd::writeFailed;
    }
}
