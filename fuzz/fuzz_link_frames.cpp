// libFuzzer target: the device link's received byte stream, fed to the frame decoder in
// random pieces. The frames found must be the same as when the stream comes in one piece,
// and each must encode back to bytes of the stream.
#include <CFrameDecoder.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 256 * 1024;

std::vector<std::string> Decode(const std::vector<uint8_t>& stream, FuzzedDataProvider* pieces)
{
    std::vector<std::string> frames;
    CFrameDecoder decoder([&](const CLinkFrame& frame) { frames.push_back(frame.Encode()); });
    size_t at = 0;
    while (at < stream.size()) {
        const size_t left = stream.size() - at;
        const size_t piece = pieces ? pieces->ConsumeIntegralInRange<size_t>(1, left) : left;
        decoder.Feed(stream.data() + at, piece);
        at += piece;
    }
    decoder.Idle();
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    FuzzedDataProvider in(data, size);
    // The first half of the input says where the pieces end, the rest is the stream.
    const std::vector<uint8_t> cuts = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
    const std::vector<uint8_t> stream = in.ConsumeRemainingBytes<uint8_t>();
    FuzzedDataProvider pieces(cuts.data(), cuts.size());
    const std::vector<std::string> whole = Decode(stream, nullptr);
    if (Decode(stream, &pieces) != whole)
        std::abort();
    const std::string bytes(stream.begin(), stream.end());
    for (const std::string& frame : whole)
        if (bytes.find(frame) == std::string::npos)
            std::abort();
    return 0;
}
