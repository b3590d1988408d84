// libFuzzer target: packed software-log data from the device, for each chip family: the
// character stream or the V1 / V2 bit stream, fed to the decoder in random pieces as the
// link delivers it. Every PDU the decoder hands on is read whole.
#include "trace/decode/COmnitraceDataDecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr EChipType kChips[] = {static_cast<EChipType>(0), static_cast<EChipType>(20), static_cast<EChipType>(100),
                                static_cast<EChipType>(200)};

void Receive(void*, int, int, unsigned char* data, int length, unsigned int, unsigned char)
{
    if (length < 0 || length % 4 != 0 || length > (COmnitraceDataDecoder::kMaxStreamWords + 1) * 4)
        std::abort();
    std::vector<unsigned char> copy(static_cast<size_t>(length));
    if (length > 0)
        std::memcpy(copy.data(), data, copy.size());
}

COmnitraceDataDecoder& Decoder()
{
    static COmnitraceDataDecoder decoder;
    return decoder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 2); // characters, V1, V2
    const EChipType chip = in.PickValueInArray(kChips);
    const bool marks = in.ConsumeBool();
    COmnitraceDataDecoder& decoder = Decoder();
    decoder.ReInit();
    decoder.SetChipType(chip);
    decoder.SetMessageFunc(nullptr, &Receive);
    std::vector<NumTime> times;
    std::vector<unsigned char> pending; // characters the decoder left for the next piece
    while (in.remaining_bytes() > 0) {
        const size_t piece = in.ConsumeIntegralInRange<size_t>(1, 4096);
        std::vector<unsigned char> bytes = in.ConsumeBytes<unsigned char>(piece);
        if (mode != 0) {
            decoder.DecodePackedData2(mode == 1 ? COmnitraceDataDecoder::kFormatV1 : COmnitraceDataDecoder::kFormatV2,
                                      bytes.data(), static_cast<int>(bytes.size()), marks ? &times : nullptr);
            continue;
        }
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        const int used = decoder.DecodePackedData(pending.data(), static_cast<int>(pending.size()),
                                                  marks ? &times : nullptr);
        if (used < 0 || static_cast<size_t>(used) > pending.size())
            std::abort();
        pending.erase(pending.begin(), pending.begin() + used);
    }
    decoder.SetMessageFunc(nullptr, nullptr);
    return 0;
}
