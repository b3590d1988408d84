// libFuzzer target: the input is a database source (JSON), read as `zirk-tool db-make` reads
// it, and the database text built from it is loaded again by the database reader.
#include "FuzzSupport.h"

#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CDatabaseSource.h"

#include <cstdlib>
#include <stdexcept>

namespace {

constexpr size_t kMaxInput = 32 * 1024;

const CDatabaseKey& Key()
{
    static const CDatabaseKey key = [] {
        CDatabaseKey k;
        if (!CDatabaseKey::FromHex("03d0327ed97f83b269d026741893e005", k))
            std::abort();
        CDataReader::Instance(0)->SetKey(k);
        return k;
    }();
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const CDatabaseKey& key = Key();
    const std::string path = fuzzsupport::Folder().Put("source.json", fuzzsupport::View(data, size));
    std::string text;
    try {
        text = CDatabaseSource::LoadFile(path).BuildText(key);
    } catch (const std::runtime_error&) {
        return 0; // refused, with the reason: what a user sees
    }
    CDataReader::Instance(0)->LoadDataBase(fuzzsupport::Folder().Put("built.txt", text));
    return 0;
}
