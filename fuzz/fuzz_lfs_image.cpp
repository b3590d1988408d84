// libFuzzer target: the input is a file-system image of lfsutil's format, or the listing
// lfsutil prints of one. The image is opened (header and entry table checked), its root
// entries looked up by name and every root file's data read and turned into the browser's
// decode request; the same bytes are read as a listing by the NVM browser's parser.
#include "FuzzSupport.h"

#include "CLfsImage.h"
#include "core/CNvmImageBrowser.h"

#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

bool NoStructure(const std::string& title, std::string& name)
{
    name = title;
    return title.size() % 2 == 0;
}

void ReadImage(const std::string& path)
{
    CLfsImage image;
    std::string error;
    if (!image.Open(path, error))
        return;
    for (const CLfsImage::Entry* entry : image.RootEntries()) {
        if (image.FindInRoot(entry->name) != entry)
            __builtin_trap(); // names are unique in their folder
        if (entry->kind != CLfsImage::EKind::File)
            continue;
        std::vector<uint8_t> bytes;
        const bool read = image.ReadData(
            *entry,
            [&bytes](const char* data, size_t length) {
                bytes.insert(bytes.end(), data, data + length);
                return true;
            },
            error);
        if (read && bytes.size() != entry->size)
            __builtin_trap();
        CNvmImageBrowser::Interpret(entry->name, bytes, path, &NoStructure);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string_view bytes = fuzzsupport::View(data, size);
    ReadImage(fuzzsupport::Folder().Put("image.fs", bytes));
    for (const std::string& name : CNvmImageBrowser::ParseListing(std::string(bytes)))
        if (!CNvmImageBrowser::IsSingleComponent(name))
            __builtin_trap();
    return 0;
}
