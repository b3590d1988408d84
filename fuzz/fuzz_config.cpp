// libFuzzer target: the input is the configuration file (zirk.xml). It is opened as the
// settings store opens it, read with every typed read, turned back into text, and the device
// link profiles of the three slots are loaded from it.
#include "FuzzSupport.h"

#include "core/CXMLAdapter.h"
#include "trace/road/CCommProfile.h"

#include <memory>
#include <stdexcept>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

const char* const kPaths[] = {
    "Common\\IsOnline", "Common/IsOnline", "Communications\\Device_0_Settings\\BaudRate",
    "Communications\\Device_1_Settings\\COMName", "a", "a\\b\\c", "Common\\", "\\", "", "config",
};

void Read(CXMLAdapter& store)
{
    for (const char* path : kPaths) {
        bool found = false;
        store.GetText(path, "text", &found);
        store.GetInt(path, -1, &found);
        try {
            store.GetLong(path, 7, &found);
        } catch (const std::logic_error&) {
            // not a number, or beyond 32 bits: the callers' business
        }
        store.GetBool(path, true, &found);
        store.FindChild(path);
    }
    for (int device = 0; device < 3; ++device) {
        CCommProfile profile;
        profile.LoadProfile(device, store);
    }
    store.ToText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = fuzzsupport::Folder().Put("zirk.xml", fuzzsupport::View(data, size));
    std::unique_ptr<CXMLAdapter> store;
    try {
        store = std::make_unique<CXMLAdapter>(path);
    } catch (const std::runtime_error&) {
        return 0; // not a settings file
    }
    Read(*store);
    return 0;
}
