#include "database/CDbTextFile.h"
#include "database/CTextBuffer.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Lines whose bytes tell their place, so that a part read twice, left out or shifted shows.
std::string Lines(size_t size)
{
    std::string text;
    for (size_t i = 0; text.size() < size; ++i)
        text += std::to_string(i) + ",line\n";
    text.resize(size);
    return text;
}

// Small files in one read, large ones in parts on several threads (one size not a multiple
// of the part count), after some lines were read one by one or not: the rest of the file
// comes out as it is.
TEST(CDbTextFileTest, ReadAllGivesTheRestOfTheFile)
{
    struct Case {
        size_t size;
        int linesFirst;
    } cases[] = {
        {0, 0}, {1, 0}, {100000, 0}, {100000, 2}, {(8u << 20) + 1, 0}, {(13u << 20) + 7, 0}, {(13u << 20) + 7, 3},
    };
    zirktest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, lines first: " + std::to_string(c.linesFirst));
        const std::string path = dir / "text.txt";
        const std::string text = Lines(c.size);
        zirktest::WriteFile(path, text);
        CDbTextFile file;
        ASSERT_TRUE(file.Open(path));
        size_t consumed = 0;
        std::string line;
        for (int i = 0; i < c.linesFirst; ++i) {
            ASSERT_TRUE(file.ReadLine(line));
            consumed += line.size() + 1;
        }
        CTextBuffer all;
        all.Append("left from before");
        ASSERT_TRUE(file.ReadAll(all));
        ASSERT_EQ(all.size(), text.size() - consumed);
        ASSERT_TRUE(all.View() == std::string_view(text).substr(consumed));
        CTextBuffer again;
        EXPECT_TRUE(file.ReadAll(again)) << "at the end";
        EXPECT_TRUE(again.empty());
    }
}

} // namespace
