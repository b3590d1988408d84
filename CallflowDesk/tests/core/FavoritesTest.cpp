/*
 * Checks the reader that fills the favourites dialog, either from a saved log or, when live, from
 * rows handed to it, and the column widths the dialog stores. The fixture writes a favourites
 * file, loads the list from it and puts the reader on top; a test then names a log and polls for
 * rows until the reading is over. Each batch comes with a generation number, and a new number
 * means that the rows taken so far no longer count.
 */
#include "CallflowTestSupport.h"
#include "LogTestSupport.h"
#include "core/CFavoriteColumns.h"
#include "core/CFavoriteReader.h"

#include <gtest/gtest.h>

using namespace cftest;

namespace favtest {

// Takes rows until the reading has ended and nothing waits; rows from before the last change
// of generation are dropped, as the dialog empties its list then.
std::vector<std::string> Listed(CFavoriteReader& reader, uint64_t& generation)
{
    std::vector<std::string> listed;
    EXPECT_TRUE(zirktest::Eventually([&] {
        // Asked before Take on purpose: asked afterwards, rows added between an empty batch and
        // the end of the reading would be lost.
        const bool done = !reader.IsReading();
        uint64_t now = 0;
        auto rows = reader.Take(now);
        if (now != generation)
            listed.clear();
        // Handed back to the caller, so the next call can tell a new reading from the one it
        // already knows.
        generation = now;
        for (const FavoriteRow& row : rows)
            listed.push_back(row.index);
        return done && rows.empty();
    }));
    // If the wait runs out, the expectation has failed but the rows so far are still returned, and
    // the caller's comparison shows them.
    return listed;
}

} // namespace favtest

class FavoritesTest : public ::testing::Test {
protected:
    // The favourites file of the test's data folder, written before the list reads it: three
    // signals, one of them with an empty text.
    static bool WriteFavorites(const zirktest::TempDir& dir)
    {
        zirktest::WriteFile(dir / "FavoriteSignal.csv", ",MM,SIG_MSG,2024-05-01 12:00:00.000\n"
                                                        ",MM,EMPTY_MSG,2024-05-01 12:00:00.000\n"
                                                        ",MM,WARNING_MSG,2024-05-01 12:00:00.000\n");
        return true;
    }
    // Uses one path for every log, so a second call in the same test replaces the first file.
    std::string Log(const std::vector<std::shared_ptr<CZIRKMessage>>& messages)
    {
        const std::string path = m_dir / "saved.otr";
        zirktest::WriteFile(path, logtest::LogBytes(tracetest::Store(messages), logtest::Header({})));
        return path;
    }

    SelectionDb m_db;
    zirktest::TempDir m_dir;
    // A member only for its place: initializers run in declaration order, which puts the file in
    // the folder before m_favorites is built.
    bool m_written = WriteFavorites(m_dir);
    CCustomizedFavorite m_favorites{{m_dir.Path()}, *CBankWrapper::Instance(0)};
    CFavoriteReader m_reader{m_favorites, *CBankWrapper::Instance(0)};
    uint64_t m_generation = 0;
};

TEST_F(FavoritesTest, TheLogGivesTheFavouritesOfDevices0And1WithText)
{
    // Number and device follow the id: 5 on device 1 is listed, 2 on device 2 is not.
    m_reader.SetLogFile(Log({Live(kSig, 1, 0), Live(kSig, 2, 2), Live(kEmpty, 3, 0), Live(kInfo, 4, 1),
                             Live(kSig, 5, 1), Live(kWarning, 6, 0)}));
    EXPECT_EQ(favtest::Listed(m_reader, m_generation), (std::vector<std::string>{"1", "5", "6"}))
        << "device 2, the empty text and the message that is no favourite are left out";
}

TEST_F(FavoritesTest, DeleteRemovesEachSignalOnceAndReadsAgain)
{
    m_reader.SetLogFile(Log({Live(kSig, 1), Live(kSig, 2), Live(kWarning, 3)}));
    EXPECT_EQ(favtest::Listed(m_reader, m_generation), (std::vector<std::string>{"1", "2", "3"}));
    // An empty set is refused with false and the favourites stay as they were.
    EXPECT_FALSE(m_reader.Delete({})) << "no selection";
    EXPECT_EQ(m_favorites.Find(kSig), 1);

    // Two selected rows of one signal: one id in the set.
    EXPECT_TRUE(m_reader.Delete({kSig}));
    EXPECT_EQ(m_favorites.Find(kSig), 0);
    EXPECT_EQ(favtest::Listed(m_reader, m_generation), (std::vector<std::string>{"3"}));
    // The removal must reach the file too, or the signal would be back the next time the list is
    // loaded.
    const std::string saved = zirktest::ReadFile(m_dir / "FavoriteSignal.csv");
    EXPECT_EQ(saved.find("SIG_MSG"), std::string::npos) << saved;
    EXPECT_NE(saved.find("WARNING_MSG"), std::string::npos) << saved;
}

TEST_F(FavoritesTest, RefreshDuringAReadStartsAgainWithoutDuplicates)
{
    std::vector<std::shared_ptr<CZIRKMessage>> messages;
    // Enough rows that the reading is likely to be still under way when the refresh comes.
    for (uint64_t i = 1; i <= 20000; ++i)
        messages.push_back(Live(kSig, i));
    m_reader.SetLogFile(Log(messages));
    ASSERT_TRUE(zirktest::Eventually([&] {
        uint64_t generation = 0;
        auto rows = m_reader.Take(generation);
        // The batch itself is thrown away but its generation is kept, so that Listed can drop
        // leftovers of the first reading.
        m_generation = generation;
        return !rows.empty();
    })) << "rows of the first reading";
    m_reader.Refresh();
    const auto listed = favtest::Listed(m_reader, m_generation);
    ASSERT_EQ(listed.size(), 20000u);
    // Position i must hold number i + 1, which a duplicate, a gap or a swapped row would break.
    for (size_t i = 0; i < listed.size(); ++i)
        ASSERT_EQ(listed[i], std::to_string(i + 1));
}

TEST_F(FavoritesTest, OnlineTheFrameFeedsTheRowsAndNothingIsRead)
{
    // Comes before the log is named, so row 1 of that log must never show up.
    m_reader.SetLive(true);
    m_reader.SetLogFile(Log({Live(kSig, 1)}));
    m_reader.AddRow(kSig, "7", "ue", "text", "pc", 0);
    m_reader.Refresh();
    EXPECT_TRUE(m_reader.Delete({kWarning}));
    EXPECT_EQ(favtest::Listed(m_reader, m_generation), (std::vector<std::string>{"7"}))
        << "refresh and delete leave the live rows alone";
}

TEST(FavoriteColumnsTest, StoredWidthsWithinTheirBoundsAreUsed)
{
    zirktest::TempDir dir;
    CXMLAdapter config(dir / "zirk.xml");
    // 5 and 1000 lie just outside the bounds and give way to 120 and 390; 6 and 999 lie just
    // inside and are used.
    config.SetInt("CallflowDesk\\Favorite\\colwidth\\Index", 5);
    config.SetInt("CallflowDesk\\Favorite\\colwidth\\Message", 1000);
    config.SetInt("CallflowDesk\\Favorite\\colwidth\\PCTime", 6);
    config.SetInt("CallflowDesk\\Favorite\\colwidth\\UETime", 999);
    std::vector<int> widths;
    for (const auto& column : CFavoriteColumns::Load(config))
        widths.push_back(column.width);
    EXPECT_EQ(widths, (std::vector<int>{120, 390, 6, 999}));

    CFavoriteColumns::Save(config, {3, 400, 250, 150});
    // Saving may reach the file later; without the wait the second adapter could read the old
    // contents.
    ASSERT_TRUE(config.WaitFlushed());
    CXMLAdapter reread(dir / "zirk.xml");
    // The new width 3 is too small to be written, so the 5 stored earlier remains.
    EXPECT_EQ(reread.GetInt("CallflowDesk\\Favorite\\colwidth\\Index", 0), 5);
    EXPECT_EQ(reread.GetInt("CallflowDesk\\Favorite\\colwidth\\Message", 0), 400);
}
