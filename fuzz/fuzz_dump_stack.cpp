// libFuzzer target: the input is an exception-information dump whose first 1,024 bytes hold
// the exception record. The stack parser reads it from the file as the dialog does, and the
// whole input as one record, which may be shorter or longer than 1,024 bytes.
#include "FuzzSupport.h"

#include "dump/CStackInfoParser.h"

#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 16 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = fuzzsupport::Folder().Put("stack.bin", fuzzsupport::View(data, size));
    const CStackInfoParser::FileAddresses file = CStackInfoParser::ReadFile(path);
    const std::vector<uint32_t> addresses = CStackInfoParser::Parse({data, size});
    if (file.addresses.size() > CStackInfoParser::kMaxAddresses || addresses.size() > CStackInfoParser::kMaxAddresses)
        std::abort(); // more addresses than a record can give
    return 0;
}
