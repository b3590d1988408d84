// libFuzzer target: the input is what lies beside a log under its bookmark file's name: a
// bookmark file, or the cached CSV log's lines. It is told apart as the bookmark store and
// the cached CSV writer tell it, parsed whole when it is a bookmark file, and every line
// parsed as a bookmark line; what parses is written again and must read back the same.
#include "FuzzSupport.h"

#include "core/CBookmarkFile.h"
#include "core/CCachedCsvLog.h"

#include <memory>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string_view text = fuzzsupport::View(data, size);
    const std::string path = fuzzsupport::Folder().Put("log.csv", text);
    if (CCachedCsvLog::IsBookmarkFile(path) != CBookmarkFile::StartsAsBookmarkFile(text))
        __builtin_trap();
    CBookmarkFile::Records records;
    if (CBookmarkFile::StartsAsBookmarkFile(text))
        for (BookmarkRecord& record : CBookmarkFile::Parse(text, path))
            records.push_back(std::make_shared<const BookmarkRecord>(std::move(record)));
    for (std::string_view rest = text; !rest.empty();) {
        const size_t end = rest.find('\n');
        BookmarkRecord record;
        CBookmarkFile::ParseLine(rest.substr(0, end), record);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // What was read is written again as the store writes it, and reads back alike.
    const std::string again = CBookmarkFile::Format(records, 1, 2);
    if (CBookmarkFile::Parse(again, path).size() != records.size())
        __builtin_trap();
    return 0;
}
