// libFuzzer target: the input is a throughput file (.tdf), checked and read sample by sample.
#include "FuzzSupport.h"

#include "platform/CArchiveException.h"
#include "platform/CFile.h"
#include "platform/CFileException.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

namespace {
constexpr size_t kMaxInput = 64 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = fuzzsupport::Folder().Put("input.tdf", fuzzsupport::View(data, size));
    CThroughputFile::CheckValid(path);
    CThroughputFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return 0;
    const uint64_t count = file.GetCount();
    try {
        RWTSPt sample;
        for (uint64_t i = 0; i <= count; ++i)
            file.ReadPT(sample);
    } catch (const CArchiveException&) {
        // past the last sample
    } catch (const CFileException&) {
        // a read error
    }
    file.Close();
    return 0;
}
