// libFuzzer target: the input is a log file (.otr). It is read as a viewer reads it (read-only
// open, every record with and without its data), then a copy is opened with write access,
// which repairs it, and read again.
#include "FuzzSupport.h"

#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <memory>

namespace {

// Logs past this are no more interesting and slow every run down.
constexpr size_t kMaxInput = 64 * 1024;
// More records than a log of kMaxInput bytes can hold (49 bytes each at least).
constexpr int kMaxRecords = kMaxInput / 49 + 2;

void ReadRecords(COmnitraceFile& log)
{
    for (int i = 0; i < kMaxRecords; ++i) {
        auto message = std::make_shared<CZIRKMessage>();
        if (!log.GetNextMessage(message))
            break;
    }
}

void ReadRecordInfos(COmnitraceFile& log)
{
    COmnitraceFile::RecordInfo info;
    for (int i = 0; i < kMaxRecords; ++i)
        if (!log.GetNextRecordInfo(info))
            break;
}

// One log object for every run: each one allocates a read-ahead buffer sized for big logs,
// which would cost more than reading a small input.
COmnitraceFile& Log()
{
    static COmnitraceFile log;
    return log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const auto& folder = fuzzsupport::Folder();
    const std::string path = folder.Put("input.otr", fuzzsupport::View(data, size));
    COmnitraceFile& log = Log();
    if (log.Open(path, 0, 0, 1)) {
        ReadRecords(log);
        log.Close();
    }
    if (log.Open(path, 0, 0, 1)) {
        ReadRecordInfos(log);
        log.Close();
    }
    const std::string copy = folder.Put("copy.otr", fuzzsupport::View(data, size));
    if (log.Open(copy, 0, 0, 0)) {
        log.RepairLogFile();
        ReadRecords(log);
        log.Close();
    }
    return 0;
}
