// libFuzzer target: the input is an exception-information dump. It is decoded with the sample
// database's dump enumeration, through structure lines that only count what they are given
// (an empty list, as for a structure that does not decode, every second time); when the key
// information says the dump holds omnitrace data, that data is cut out as the save does.
#include "FuzzSampleEnums.h"

#include "dump/CExceptInfoDecoder.h"

#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

class CountingLines final : public IStructLines {
public:
    std::vector<std::string> Lines(const std::string&, std::span<const uint8_t> data) override
    {
        ++m_calls;
        m_bytes += data.size();
        if (m_calls % 2 == 0)
            return {};
        return {std::to_string(m_calls) + ", " + std::to_string(m_bytes)};
    }

private:
    size_t m_calls = 0;
    size_t m_bytes = 0;
};

const CExceptInfoDecoder::Enums& Enums()
{
    static const CExceptInfoDecoder::Enums enums = fuzzsupport::SampleEnum(CExceptInfoDecoder::kEnumName);
    return enums;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::span<const uint8_t> file(data, size);
    CountingLines lines;
    const CExceptInfoDecoder::Result result = CExceptInfoDecoder::Decode(file, Enums(), lines);
    if (result.askOmnitrace) {
        std::string bytes, error;
        CExceptInfoDecoder::OmnitraceBytes(file, result.key, bytes, error);
    }
    return 0;
}
