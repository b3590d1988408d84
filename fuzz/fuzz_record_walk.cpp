// libFuzzer target: the input is a saved log (.otr), walked as the signalling viewer, its
// favourites reader and the pcap export walk it (CRecordWalk over CRecordPeek): once taking
// every record, once with a check that asks each record's reader debug level first. The
// first byte picks the chip type of the database the levels are looked up in.
#include "FuzzChipDatabase.h"
#include "FuzzSupport.h"

#include "core/CRecordWalk.h"

#include <atomic>
#include <memory>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

bool WantedByLevel(const CRecordPeek& record)
{
    return record.ReaderDebugLevel() != 0xFFFF && record.Device() >= 0;
}

void Walk(COmnitraceFile& log, CRecordWalk::RecordCheck wanted)
{
    const std::atomic<bool> stop{false};
    std::shared_ptr<CZIRKMessage> kept;
    unsigned seen = 0;
    log.Seek(int64_t{COmnitraceFile::kFirstRecord}, CFile::begin);
    CRecordWalk::ForEach(
        log, stop,
        [&](const std::shared_ptr<CZIRKMessage>& message) {
            // Keeping one now and then makes the walk load the next into a new message.
            if (++seen % 3 == 0)
                kept = message;
            return message->GetDataLength() != 0xFFFFFFFFu;
        },
        wanted);
}

COmnitraceFile& Log()
{
    static COmnitraceFile log;
    return log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    fuzzsupport::UseChipType(fuzzsupport::kChipTypes[data[0] % 4]);
    const std::string path = fuzzsupport::Folder().Put("walk.otr", fuzzsupport::View(data + 1, size - 1));
    COmnitraceFile& log = Log();
    if (!log.Open(path, 0, 0, 1))
        return 0;
    Walk(log, nullptr);
    Walk(log, &WantedByLevel);
    log.Close();
    return 0;
}
