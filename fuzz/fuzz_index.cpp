// libFuzzer target: the input is an index file (.lif), opened for reading and asked for its
// elements, areas and the offsets of message numbers around them.
#include "FuzzSupport.h"

#include "storage/CLogExtFile.h"

#include <algorithm>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void Lookups(CLogExtFile& index)
{
    // The element count comes from the opened index, so it is capped at one more than kMaxInput
    // bytes could hold; a huge stated count cannot stretch the loop.
    const unsigned count = std::min(index.GetElementCnt(), unsigned{kMaxInput / CLogExtFile::kElementSize + 1});
    CLogExtFile::ExtElement element;
    // The bound is inclusive: the last pass asks for the element just past the count, and an empty
    // index is still asked for one.
    for (unsigned i = 0; i <= count; ++i)
        index.ReadElement(CLogExtFile::kHeaderSize + uint64_t{i} * CLogExtFile::kElementSize, element);
    uint64_t first = 0;
    uint64_t last = 0;
    index.GetAreas(first, last);
    // The sums are unsigned and may wrap: with first at 0, first - 1 is UINT64_MAX.
    const uint64_t numbers[] = {0, 1, first, first + 1, last, last + 1, (first + last) / 2, UINT64_MAX,
                                first - 1, last - 1};
    for (uint64_t number : numbers) {
        uint64_t found = 0;
        uint64_t position = 0;
        index.GetOffset(number, found, &position, false);
        index.GetOffset(number, found, &position, true);
        // A position still 0 after both lookups skips the backward steps.
        for (int i = 0; i < 3 && position != 0; ++i)
            index.GetOffsetFore(position);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = fuzzsupport::Folder().Put("input.lif", fuzzsupport::View(data, size));
    CLogExtFile index;
    if (index.Open(path, 0, 0)) {
        Lookups(index);
        index.Close();
    }
    return 0;
}
