/*
 * Checks a favourites list kept as CSV lines (core, module, name, time) and looked up by message
 * id. The fixture writes a key and a small database and loads it into a bank; Open builds a list
 * over that bank and two settings folders. Tests then add, delete or refresh and compare the
 * answers of Find and the text on disk. Lines are tied to ids through the names in the loaded
 * database, so the order of Load, Refresh and add matters.
 */
#include "DbTestSupport.h"

#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Favourites over a database of messages N0 .. N<count-1> (chip type 0, module M), with a
// data folder and a program folder for the settings.
class CCustomizedFavoriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(dbtest::WriteKeyFile(dir).c_str(), 0600);
        Load(1, 5);
    }
    // The path is static state of the class, so without this reset it would still name this test's
    // temporary folder when the next test starts.
    void TearDown() override { CBankWrapper::SetDBPath({}); }

    // Each version gets a folder of its own, so a second Load switches the path to a new file and
    // leaves the earlier one as it was. A failed assertion ends only this helper, not the test
    // that called it.
    void Load(int version, int count)
    {
        const std::string folder = dir / ("DB" + std::to_string(version));
        zirktest::WriteFile(folder + "/reports.txt", dbtest::SmallDb(version, count));
        CBankWrapper::SetDBPath(folder);
        ASSERT_EQ(bank.LoadDatabase(), 1);
    }
    std::unique_ptr<CCustomizedFavorite> Open()
    {
        // The order of the folders counts: a file in the data folder is preferred over one in the
        // program folder, and saves go to the data folder.
        return std::make_unique<CCustomizedFavorite>(std::vector<std::string>{data, program}, bank);
    }
    std::string Saved() const { return zirktest::ReadFile(data + "/FavoriteSignal.csv"); }

    // Declared first because the paths and the bank are built from it, and so destroyed last; the
    // reader likewise comes before the bank that takes it.
    zirktest::TempDir dir;
    const std::string data = dir / "data/settings";
    const std::string program = dir / "program/settings";
    CDataReader reader;
    CBankWrapper bank{reader, dir / "config/dbkey"};
};

TEST_F(CCustomizedFavoriteTest, WithoutFilesAddCreatesTheFile)
{
    auto favorites = Open();
    for (uint32_t id : {0u, 1u, 4u, 99u})
        EXPECT_EQ(favorites->Find(id), 0);
    favorites->AddNewSignal(99); // unknown to the database
    EXPECT_FALSE(fs::exists(data + "/FavoriteSignal.csv"));
    favorites->AddNewSignal(3);
    EXPECT_EQ(favorites->Find(3), 1);
    const std::string text = Saved();
    // The line starts with a comma because the core is empty. regex_match needs the whole text to
    // fit, so this also shows that there is just one line.
    EXPECT_TRUE(std::regex_match(text, std::regex(",M,N3,\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\n"))) << text;
    favorites->AddNewSignal(3);
    EXPECT_EQ(Saved(), text) << "a second add changes nothing";
    favorites->DelSignal(2); // no favourite
    EXPECT_EQ(Saved(), text);
    // Saves leave nothing else behind.
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_EQ(entry.path().filename(), "FavoriteSignal.csv");
}

TEST_F(CCustomizedFavoriteTest, RoundTripKeepsEveryLine)
{
    const std::string file = ",M,N1,2024-05-01 12:00:00.000\n"
                             ",M,N2\r\n"
                             "\n"
                             "CORE,M,Gone,2024-05-02 08:00:00.000\n"
                             "not an entry\n"
                             ",M,N4,time, with, commas\n";
    zirktest::WriteFile(data + "/FavoriteSignal.csv", file);
    {
        auto favorites = Open();
        EXPECT_EQ(favorites->ReadPath(), data + "/FavoriteSignal.csv");
        EXPECT_EQ(favorites->Find(1), 1);
        EXPECT_EQ(favorites->Find(2), 1);
        EXPECT_EQ(favorites->Find(4), 1);
        EXPECT_EQ(favorites->Find(0), 0);
    }
    // Written back at the end: the line without a time gets an empty fourth field, the
    // empty line goes, the others stay as they were.
    EXPECT_EQ(Saved(), ",M,N1,2024-05-01 12:00:00.000\n"
                       ",M,N2,\n"
                       "CORE,M,Gone,2024-05-02 08:00:00.000\n"
                       "not an entry\n"
                       ",M,N4,time, with, commas\n");

    FavoriteEntry entry;
    // Only the first three commas separate fields: the rest, here t,u, is the time. Two fields are
    // too few, while the three of ,M,N2 above were accepted.
    EXPECT_TRUE(CCustomizedFavorite::ParseLine("c,m,n,t,u", entry));
    EXPECT_EQ(entry.name + "|" + entry.time, "n|t,u");
    EXPECT_FALSE(CCustomizedFavorite::ParseLine("c,m", entry));
}

TEST_F(CCustomizedFavoriteTest, WhereTheFileIsRead)
{
    const struct {
        const char* what;
        std::vector<std::pair<std::string, const char*>> files; // folder, file name
        std::string readFrom;
    } cases[] = {
        {"old name only", {{data, "FavariteSiganl.csv"}}, data + "/FavariteSiganl.csv"},
        {"new name before old", {{data, "FavariteSiganl.csv"}, {data, "FavoriteSignal.csv"}},
         data + "/FavoriteSignal.csv"},
        {"the shipped copy", {{program, "FavoriteSignal.csv"}}, program + "/FavoriteSignal.csv"},
        {"the user's copy first", {{program, "FavoriteSignal.csv"}, {data, "FavariteSiganl.csv"}},
         data + "/FavariteSiganl.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "data");
        fs::remove_all(dir / "program");
        for (const auto& [folder, name] : c.files)
            zirktest::WriteFile(folder + "/" + name, ",M,N" + std::string(folder == data ? "1" : "2") + ",t\n");
        auto favorites = Open();
        EXPECT_EQ(favorites->ReadPath(), c.readFrom);
        favorites->AddNewSignal(0);
        // Saved under the new name in the data folder, whatever it was read from.
        const std::string first = c.readFrom.find("/data/") != std::string::npos ? ",M,N1,t\n" : ",M,N2,t\n";
        // The first line tells which folder was read, N1 for data and N2 for program. Its 8
        // characters plus 4 are compared, which stops before the number and time of the added
        // message.
        EXPECT_EQ(Saved().substr(0, first.size() + 4), first + ",M,N") << Saved();
    }
}

TEST_F(CCustomizedFavoriteTest, DeleteRemovesEveryLineOfTheFavorite)
{
    zirktest::WriteFile(data + "/FavoriteSignal.csv", ",M,N1,t1\n,M,N2,t2\n,M,N1,t3\n");
    auto favorites = Open();
    EXPECT_EQ(favorites->Find(1), 1);
    favorites->DelSignal(1);
    EXPECT_EQ(favorites->Find(1), 0);
    EXPECT_EQ(favorites->Find(2), 1);
    EXPECT_EQ(Saved(), ",M,N2,t2\n");
    favorites.reset();
    EXPECT_EQ(Open()->Find(1), 0) << "not back after a restart";
}

TEST_F(CCustomizedFavoriteTest, UnknownNamesSurviveAndResolveAfterRefresh)
{
    zirktest::WriteFile(data + "/FavoriteSignal.csv", ",M,N1,t1\n,M,N7,t7\n");
    auto favorites = Open();
    EXPECT_EQ(favorites->Find(7), 0) << "N7 is not in this database";

    Load(2, 10);
    EXPECT_EQ(favorites->Find(7), 0) << "resolved only on Refresh";
    favorites->Refresh();
    EXPECT_EQ(favorites->Find(7), 1);
    EXPECT_EQ(favorites->Find(1), 1);

    // A database without N1: no favourite now, but the line stays for a later database.
    Load(3, 1);
    favorites->Refresh();
    EXPECT_EQ(favorites->Find(1), 0);
    favorites->AddNewSignal(0);
    // Each of the two old lines is 9 characters long, so 18 cover both and leave out the line just
    // added, whose time varies.
    EXPECT_EQ(Saved().substr(0, 18), ",M,N1,t1\n,M,N7,t7\n");

    // Adding a message whose line is already listed makes that line the favourite.
    Load(4, 10);
    // No Refresh comes first: the add itself finds the N7 line by its names. The file then has 3
    // lines, N1, N7 and the N0 added above, and N7 keeps its time t7.
    favorites->AddNewSignal(7);
    EXPECT_EQ(favorites->Find(7), 1);
    EXPECT_EQ(Saved().substr(0, 18), ",M,N1,t1\n,M,N7,t7\n");
    const std::string saved = Saved();
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3) << saved;
    favorites->DelSignal(7);
    EXPECT_EQ(Saved().find("N7"), std::string::npos);
}

// Favourites in use while the database reloads: this list's lock comes before the
// database's, never the other way round.
TEST_F(CCustomizedFavoriteTest, UseWhileTheDatabaseReloads)
{
    const std::string folders[2] = {dir / "R1", dir / "R2"};
    zirktest::WriteFile(folders[0] + "/reports.txt", dbtest::SmallDb(11, 10));
    zirktest::WriteFile(folders[1] + "/reports.txt", dbtest::SmallDb(12, 10));
    auto favorites = Open();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The flag is read only at the top, so a thread that sees it set has finished its
            // round with DelSignal. That is why no line is left at the end, although each thread
            // kept adding its own id.
            while (!stop) {
                favorites->AddNewSignal(t);
                (void)favorites->Find(t);
                favorites->Refresh();
                favorites->DelSignal(t);
            }
        });
    for (int i = 0; i < 20; ++i) {
        CBankWrapper::SetDBPath(folders[i % 2]);
        EXPECT_EQ(bank.LoadDatabase(), 1);
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    favorites.reset();
    EXPECT_EQ(Saved(), "");
}

} // namespace
