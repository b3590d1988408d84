#pragma once
#include "CAudioRows.h"
#include "core/INotifier.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CDiskManager;
class COmnitraceFile;

// The two exports of the captured audio, and their file formats:
// - the list as text: a header line, then per row "index,UE time,PC time,message", 8-bit
//   text with CR LF line ends, every CR LF inside a row's texts turned into two blanks;
// - the raw samples of chosen message kinds as a .pcm file: the argument bytes of every
//   matching omnitrace record of the logs, message after message, in file and record order,
//   nothing else (no header, separator or time stamp). A record whose argument length runs
//   past its data gives the data it holds.
// Both write through CReplacingFile: the target is replaced only when the new file is
// complete; a failure leaves an existing file as it was and no partial file.
//
// Stateless; runs on the thread that calls it (the controller's export thread).
class CAudioExport {
public:
    static constexpr const char* kTextHeader = "Index, UE Time, PC Time, Message\r\n";
    static constexpr const char* kTypeTextHeader = "Index, UE Time, PC Time, Type, Message\r\n";
    static constexpr const char* kTextCompleted = "Save Text File Completed!";
    static constexpr const char* kTextCreateFailed = "Save text file failed";
    static constexpr const char* kTextCreateCaption = "Create Error";
    static constexpr const char* kTextWriteFailed = "Save text file failed!!!";
    static constexpr const char* kAudioSucceeded = "Saving audio data succeeded!";
    static constexpr const char* kAudioFailed = "Saving audio data failed!";
    static constexpr const char* kAudioReadError = "Error reading log file";
    static constexpr const char* kNoLogFile = "No log file holds audio data to export: nothing was saved.";

    // What an export came to: the box to show.
    struct Outcome {
        bool ok = false;
        std::string text;
        std::string caption;
        INotifier::Icon icon = INotifier::Information;
    };

    // One row as a line of the text export, its line end included.
    static std::string TextLine(const CMediaPacket& row);
    static Outcome SaveText(const std::string& path, const std::vector<CAudioRows::Row>& rows, bool typeHeader);

    // The samples of the messages with the ids from the logs, in order. A log held open
    // through the disk manager (when given) is not deleted while it is read. stop ends the
    // export without writing the file.
    static Outcome SaveAudioData(const std::string& path, const std::vector<std::string>& logs,
                                 const std::vector<uint32_t>& ids, const std::atomic<bool>& stop,
                                 CDiskManager* diskManager = nullptr);

private:
    class Output;
    enum class LogEnd { done, stopped, writeFailed };
    // Appends the samples of one open log to the output.
    static LogEnd ExtractLog(COmnitraceFile& file, const std::vector<uint32_t>& ids, Output& output,
                           const std::atomic<bool>& stop);
};
