// libFuzzer target: the input is a signal database text (plain, enciphered and JSON lines,
// read with the sample key), or, when its first byte is 'K', the rest is a key file. The
// text's version is read, the whole text loaded, and the tables asked what the viewers ask.
#include "FuzzSupport.h"

#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Well above the seeds (the largest is 23 KiB); bigger texts only take longer to load.
constexpr size_t kMaxInput = 64 * 1024;
// samples/db/dbkey: the seed databases are enciphered with it.
constexpr const char* kKeyHex = "03d0327ed97f83b269d026741893e005";

CDatabaseKey SampleKey()
{
    CDatabaseKey key;
    if (!CDatabaseKey::FromHex(kKeyHex, key))
        std::abort();
    return key;
}

void Ask(const CDatabaseTables& tables)
{
    const int ids = std::min(tables.GetMaxOmnitraceIDs(), 64);
    for (int i = 0; i < ids; ++i)
        tables.GetRecord(static_cast<uint32_t>(i));
    tables.GetCategoryNodes();
    std::string core, module, name, format, member, structName;
    int reportNo = 0;
    uint32_t id = 0;
    uint32_t value = 0;
    tables.IDToOmnitraceName(1, core, module, name);
    tables.OmnitraceNameToID(core, module, name, reportNo, id);
    tables.OmnitraceNameToIDEx(name, reportNo, id, 0);
    tables.OmnitraceNameToReportline(core, module, name, format);
    tables.GetEnumValue("E", 1, member);
    tables.GetEnumValue("E", "A", value);
    tables.GetSigEnumValue(1, name);
    tables.GetSigStructName("S", structName);
    for (const auto& [structName2, text] : tables.GetStructDataStr())
        tables.GetSigStructName(structName2, structName);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const auto& folder = fuzzsupport::Folder();
    if (size > 0 && data[0] == 'K') {
        const std::string path = folder.Put("dbkey", fuzzsupport::View(data + 1, size - 1));
        CDatabaseKey key;
        std::string error;
        CDatabaseKey::LoadFile(path, key, error);
        return 0;
    }
    const std::string path = folder.Put("reports.txt", fuzzsupport::View(data, size));
    uint32_t version = 0;
    EChipType chip = CHIP_MV210;
    CDataReader::ReadVersion(path, version, chip);
    // A reader of its own per input: nothing one input loads is there for the next, and all
    // of it is freed before the next begins.
    static const CDatabaseKey key = SampleKey();
    CDataReader reader(0);
    reader.SetKey(key);
    if (reader.LoadDataBase(path))
        Ask(*reader.Snapshot());
    return 0;
}
