// libFuzzer target: the input is the text of an AT port, fed to the line splitter in random
// pieces (the first byte seeds the cuts). Every line it delivers ends with CR LF and holds no
// other line end, none is longer than the cap, and without a quiet pause the pieces give the
// lines the whole text gives.
#include "FuzzSupport.h"

#include "CTextLineSplitter.h"

#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

std::vector<std::string> Lines(const uint8_t* data, size_t size, unsigned seed, bool idleBetween)
{
    std::vector<std::string> lines;
    CTextLineSplitter splitter([&lines](const std::string& line) {
        if (line.size() < 3 || line.size() > CTextLineSplitter::kMaxLine + 2 || !line.ends_with("\r\n") ||
            line.find_first_of("\r\n") != line.size() - 2)
            __builtin_trap();
        lines.push_back(line);
    });
    std::minstd_rand random(seed);
    for (size_t at = 0; at < size;) {
        const size_t piece = std::min<size_t>(size - at, 1 + random() % 700);
        splitter.Feed(data + at, piece);
        at += piece;
        if (idleBetween && random() % 4 == 0)
            splitter.Idle();
    }
    splitter.Idle();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const unsigned seed = data[0];
    ++data;
    --size;
    const std::vector<std::string> whole = Lines(data, size, 0, false);
    if (Lines(data, size, seed, false) != whole)
        __builtin_trap();
    // Pauses cut lines, but lose and add no byte.
    std::string joined, text;
    for (const std::string& line : Lines(data, size, seed, true))
        joined += line.substr(0, line.size() - 2);
    for (size_t i = 0; i < size; ++i)
        if (data[i] != '\r' && data[i] != '\n')
            text += static_cast<char>(data[i]);
    if (joined != text)
        __builtin_trap();
    return 0;
}
