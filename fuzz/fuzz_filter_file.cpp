// libFuzzer target: the input is a message filter file. It is parsed as the filter window
// loads it, its passed lines resolved against a small database, and cut line by line as the
// default filter file is read.
#include "FuzzSupport.h"

#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CDatabaseSource.h"
#include "trace/filter/COmnitraceFilterFile.h"

#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

// Messages with cores and without, so that names resolve now and then; made as
// `zirk-tool db-make` makes a database.
const char kSource[] = R"({"version": 7, "chip_type": 100, "messages": [
    {"id": "0x00401", "core": "PS", "module": "MOD", "name": "N1", "level": "P_INFO", "format": "MVTEL_TRACE(\"a %d\", a);"},
    {"id": "0x00402", "core": "L1", "module": "MOD", "name": "N2", "level": "P_INFO", "format": "MVTEL_STRING(\"b\");"},
    {"id": "0x00403", "module": "M", "name": "N3", "level": "P_WARNING", "format": "MVTEL_STRING(\"c\");"}]})";

const CBankWrapper& Bank()
{
    static const CBankWrapper* bank = [] {
        CDataReader* reader = CDataReader::Instance(0);
        CDatabaseKey key;
        if (!CDatabaseKey::FromHex("03d0327ed97f83b269d026741893e005", key))
            std::abort();
        reader->SetKey(key);
        const std::string text = CDatabaseSource::Parse(kSource).BuildText(key);
        if (!reader->LoadDataBase(fuzzsupport::Folder().Put("filter-db.txt", text)))
            std::abort();
        return CBankWrapper::Instance(0);
    }();
    return *bank;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = fuzzsupport::Folder().Put("filter.flt", fuzzsupport::View(data, size));
    const CBankWrapper& bank = Bank();
    const COmnitraceFilterFile::Content content = COmnitraceFilterFile::Read(path);
    int reportNo = 0;
    uint32_t msgId = 0;
    for (const COmnitraceFilterFile::Line& line : content.passed)
        bank.OmnitraceNameToID(line.core, line.module, line.name, reportNo, msgId);
    COmnitraceFilterFile::ForEachLine(fuzzsupport::View(data, size), [&](std::string_view text) {
        const COmnitraceFilterFile::Line cut = COmnitraceFilterFile::CutLine(text);
        bank.OmnitraceNameToID(cut.core, cut.module, cut.name, reportNo, msgId);
        return true;
    });
    return 0;
}
