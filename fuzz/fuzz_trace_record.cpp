// libFuzzer target: the input's first byte picks the chip type (0, 20, 100, 200), the rest is
// a run of stored trace records, loaded one by one through an archive and interpreted as the
// list and the detail pane ask (message id, module, lengths, payload bytes).
#include "FuzzChipDatabase.h"

#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <memory>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int kMaxRecords = kMaxInput / CZIRKMessage::kRecordSize + 2;

void Interpret(const CZIRKMessage& message)
{
    message.GetMsgId();
    message.GetModuleID();
    message.GetHeaderLen();
    message.GetArgLen();
    message.GetDebugLevel();
    message.GetOmnitraceMessageType();
    message.GetLogSrc();
    message.GetDevice();
    message.GetPCTimeStamp();
    const uint16_t length = message.GetDataLen();
    uint8_t sum = 0;
    for (unsigned at : {0u, length / 2u, length - 1u, unsigned{length}})
        if (const uint8_t* byte = message.GetData(at))
            sum ^= *byte;
    if (const uint8_t* buffer = message.GetDataBuffer())
        for (uint16_t i = 0; i < message.GetDataBufferLen(); ++i)
            sum ^= buffer[i];
    // Keeps the reads from being dropped by the optimiser.
    volatile uint8_t keep = sum;
    (void)keep;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    fuzzsupport::UseChipType(fuzzsupport::kChipTypes[data[0] % 4]);
    const std::string path = fuzzsupport::Folder().Put("records", fuzzsupport::View(data + 1, size - 1));
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return 0;
    // No more read-ahead than the input holds: the sanitizer fills every new buffer.
    CArchive archive(&file, CArchive::load, static_cast<unsigned>(std::min<size_t>(size, 4096)));
    try {
        for (int i = 0; i < kMaxRecords; ++i) {
            auto message = std::make_shared<CZIRKMessage>();
            if (!message->Serialize(archive))
                continue;
            Interpret(*message);
        }
    } catch (const CArchiveException&) {
        // the end of the input
    }
    return 0;
}
