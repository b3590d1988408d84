// libFuzzer target: the input is a RAM dump file with its heap trace trailer, a plain image or
// the capture's container. The heap analysis maps it as it maps a file the user picks; the
// callers are named by a stub that fails for some of them, as debug data it cannot read does.
#include "FuzzSupport.h"

#include "dump/CDumpMemAnalysis.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr size_t kMaxInput = 256 * 1024;

class StubNames final : public ICodeAddressNames {
public:
    std::string Describe(uint64_t pc, bool withLine) override
    {
        if (pc % 7 == 3)
            throw std::runtime_error("no unit holds it");
        return (withLine ? std::string("stub.c:1\n") : std::string()) + "f" + std::to_string(pc);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = fuzzsupport::Folder().Put("dump.bin", fuzzsupport::View(data, size));
    CDumpMemAnalysis::Run(path, [] { return std::make_unique<StubNames>(); });
    return 0;
}
