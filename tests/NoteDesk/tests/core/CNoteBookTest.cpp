#include "core/CNoteBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Kept(const CNoteBook& book)
{
    return {book.Notes().begin(), book.Notes().end()};
}

} // namespace

TEST(CNoteBookTest, ANoteIsItsLineWithoutTheBlanksAroundIt)
{
    struct Case {
        const char* text;
        bool kept;
        const char* note;
    };
    const Case cases[] = {
        {"attach at 12:01", true, "attach at 12:01"},
        {"  \tcell reselection, pci 301 \r\n", true, "cell reselection, pci 301"},
        {"a  b", true, "a  b"},
        {"", false, nullptr},
        {" \t\r\n", false, nullptr},
    };
    for (const Case& c : cases) {
        CNoteBook book;
        EXPECT_EQ(book.Add(c.text), c.kept) << c.text;
        EXPECT_EQ(Kept(book), c.kept ? std::vector<std::string>{c.note} : std::vector<std::string>{}) << c.text;
    }
}

TEST(CNoteBookTest, TheOldestNoteMakesWayPastTheLimit)
{
    CNoteBook book;
    for (size_t i = 0; i <= CNoteBook::kMaxNotes; ++i)
        ASSERT_TRUE(book.Add("note " + std::to_string(i)));
    ASSERT_EQ(book.Notes().size(), CNoteBook::kMaxNotes);
    EXPECT_EQ(book.Notes().front(), "note 1");
    EXPECT_EQ(book.Notes().back(), "note " + std::to_string(CNoteBook::kMaxNotes));
}
