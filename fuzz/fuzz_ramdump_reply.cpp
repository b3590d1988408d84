// libFuzzer target: the device's replies in the RAM dump exchange, arriving in random pieces.
// Each piece is checked as the capture checks it (region list and block replies); a reply
// that checks out is read as a region list of either entry size, and the dump file's layout
// is worked out for regions within bounds.
#include "storage/CRamDumpLayout.h"
#include "storage/CRamDumpPacket.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void UseRegions(const std::vector<uint8_t>& reply, bool chip200)
{
    const uint16_t stated = CRamDumpPacket::StatedLength(reply);
    if (CRamDumpPacket::kHeaderSize + stated > reply.size())
        std::abort(); // an Ok reply holds its payload
    const std::vector<DumpRegion> regions =
        CRamDumpPacket::ParseRegions(reply.data() + CRamDumpPacket::kHeaderSize, stated, chip200);
    if (!CRamDumpLayout::WithinBounds(regions))
        return;
    CRamDumpLayout::FileSize(regions);
    CRamDumpLayout::FileHeader(static_cast<uint16_t>(regions.size()), chip200);
    for (size_t i = 0; i < regions.size(); ++i) {
        CRamDumpLayout::RegionHeader(regions[i], chip200);
        if (i + 1 < regions.size())
            CRamDumpLayout::Gap(regions[i], regions[i + 1]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    FuzzedDataProvider in(data, size);
    const bool chip200 = in.ConsumeBool();
    std::vector<uint8_t> reply;
    while (in.remaining_bytes() > 0) {
        const std::vector<uint8_t> piece = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 512));
        reply.insert(reply.end(), piece.begin(), piece.end());
        CRamDumpPacket::StatedLength(reply);
        if (CRamDumpPacket::CheckReply(reply, false) == CRamDumpPacket::ReplyState::Ok)
            CRamDumpPacket::CheckWord(reply.data(), CRamDumpPacket::kHeaderSize + CRamDumpPacket::StatedLength(reply));
        if (CRamDumpPacket::CheckReply(reply, true) == CRamDumpPacket::ReplyState::Ok) {
            UseRegions(reply, chip200);
            reply.clear(); // the next reply
        }
    }
    return 0;
}
