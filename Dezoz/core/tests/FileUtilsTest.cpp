/*
 * Exercises the FileUtils helpers for path text, folders, removal, copying, moving, listing and
 * file times. The path tests run tables of strings through several helpers and compare text, while
 * the disk tests build a small tree in a zirktest::TempDir, call a helper and then look at the
 * tree itself, so a return code alone does not pass them. Steps within a disk test build on what
 * earlier steps left behind, so their order matters. The tests share no state with each other.
 */
#include "core/FileUtils.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(FileUtilsTest, PathPartsWithBothSeparators)
{
    // Either separator ends the folder, whichever comes last, and the folder keeps it. Only the
    // last dot splits the name: a\b/c.tar.gz gives folder a\b/, title c.tar and extension gz. The
    // last column is the whole path without the dot and extension.
    struct Case { std::string path, folder, name, title, ext, fromFile; } cases[] = {
        {"/a/b/log.otr", "/a/b/", "log.otr", "log", "otr", "/a/b/log"},
        {"C:\\data\\log.otr", "C:\\data\\", "log.otr", "log", "otr", "C:\\data\\log"},
        {"a\\b/c.tar.gz", "a\\b/", "c.tar.gz", "c.tar", "gz", "a\\b/c.tar"},
        {"/dir.d/file", "/dir.d/", "file", "file", "", "/dir.d/file"},   // the only dot is in a folder
        {"/x/name.", "/x/", "name.", "name", "", "/x/name"},              // ends in a dot
        {"bare", "", "bare", "bare", "", "bare"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtils::GetPathInAllPath(c.path), c.folder) << c.path;
        EXPECT_EQ(FileUtils::GetNameInPath(c.path), c.name) << c.path;
        EXPECT_EQ(FileUtils::GetTitleInPath(c.path), c.title) << c.path;
        EXPECT_EQ(FileUtils::GetExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(FileUtils::GetFolderFromFile(c.path), c.fromFile) << c.path;
    }
}

TEST(FileUtilsTest, UpperDirAndReplaceExtension)
{
    const std::string prog = FileUtils::GetModuleDir();
    // "./" and "../" are resolved against the module's folder, not the working directory. A bare
    // name has no upper folder and gives an empty string, but /top gives "/", since cutting at its
    // only separator must not lose the root.
    struct Case { std::string path, upper; } cases[] = {
        {"/a/b/c.txt", "/a/b"}, {"a\\b\\c", "a\\b"}, {"./file", prog},
        {"../file", FileUtils::GetUpperDir(prog)}, {"bare", ""}, {"/top", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtils::GetUpperDir(static_cast<const std::string&>(c.path)), c.upper) << c.path;

    // Needs a non-const string, because the trimmed path is written back. Leading blanks and the
    // run of mixed trailing separators go first, leaving /a/b/c, and only then is the last level
    // cut to give /a/b.
    std::string inPlace = "  /a/b/c/\\";
    EXPECT_EQ(FileUtils::GetUpperDir(inPlace), "/a/b");
    EXPECT_EQ(inPlace, "/a/b/c") << "the caller's path is trimmed";

    // Replacing the extension also turns backslashes into slashes. A bare name must not gain a
    // folder on the way.
    std::string p = "/logs/run\\capture.otr";
    FileUtils::ReplaceExtension(p, "lif");
    EXPECT_EQ(p, "/logs/run/capture.lif");
    std::string bare = "capture.otr";
    FileUtils::ReplaceExtension(bare, "lif");
    EXPECT_EQ(bare, "capture.lif");
}

TEST(FileUtilsTest, IsRoot)
{
    // Blanks around the path are ignored and a drive counts with or without its backslash. "ab" is
    // as long as "c:" but has no colon, so length alone does not make a root.
    struct Case { std::string path; int root; } cases[] = {
        {"C:\\", 1}, {" c: ", 1}, {"C:\\Windows", 0}, {"/", 1}, {"/tmp", 0}, {"", 0}, {"ab", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtils::IsRoot(c.path) != 0, c.root != 0) << c.path;
}

TEST(FileUtilsTest, MkDirCreatesMissingLevels)
{
    zirktest::TempDir dir;
    // Three missing levels with mixed separators, so both kinds must split the path.
    const std::string deep = dir / "x/y\\z";
    EXPECT_EQ(FileUtils::MkDir(deep), 1);
    EXPECT_TRUE(FileUtils::DirExist(deep));
    // A folder that already exists counts as success, so callers need not test for it first.
    EXPECT_EQ(FileUtils::MkDir(deep), 1);
    EXPECT_EQ(FileUtils::MkDir(""), 0);
    // A regular file in the way is a failure and has to survive the attempt.
    zirktest::WriteFile(dir / "file", "x");
    EXPECT_EQ(FileUtils::MkDir(dir / "file"), 0);
    EXPECT_TRUE(FileUtils::FileExist(dir / "file"));
    EXPECT_FALSE(FileUtils::FileExist(deep));
}

TEST(FileUtilsTest, RemovalNeverFollowsALinkOutOfTheTree)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "outside/precious.otr", "keep me");
    zirktest::WriteFile(dir / "tree/a/file.txt", "x");
    // Two kinds of link lead out of the tree: a folder link one level down and a file link at the
    // top. Recursing through the first would delete precious.otr.
    fs::create_directory_symlink(dir / "outside", dir / "tree/a/link");
    fs::create_symlink(dir / "outside/precious.otr", dir / "tree/filelink");
    EXPECT_EQ(FileUtils::RmDir(dir / "tree", 0), 1);
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(zirktest::ReadFile(dir / "outside/precious.otr"), "keep me");

    // A link to a folder given as the folder itself: the link goes, the target stays.
    fs::create_directory_symlink(dir / "outside", dir / "toplink");
    FileUtils::RmDir(dir / "toplink", 0);
    // symlink_status looks at the link itself. A plain exists follows it and would also report
    // false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "toplink")));
    EXPECT_TRUE(fs::exists(dir / "outside/precious.otr"));
}

TEST(FileUtilsTest, RmDirWithKeepList)
{
    zirktest::TempDir dir;
    for (const char* f : {"top/a.otr", "top/b.LIF", "top/c.txt", "top/sub/d.otr"})
        zirktest::WriteFile(dir / f, "x");
    // The keep list ignores case, so b.LIF stays. It covers only files directly in the folder:
    // sub/d.otr matches too, yet goes with its sub-folder. The result is 1 even though the folder
    // remains.
    EXPECT_EQ(FileUtils::RmDir(dir / "top", "otr|lif", 0), 1);
    EXPECT_TRUE(fs::exists(dir / "top/a.otr"));
    EXPECT_TRUE(fs::exists(dir / "top/b.LIF"));
    EXPECT_FALSE(fs::exists(dir / "top/c.txt"));
    EXPECT_FALSE(fs::exists(dir / "top/sub")) << "sub-folders go whole";

    EXPECT_EQ(FileUtils::RmDir(dir / "top", "*", 0), 1);
    EXPECT_TRUE(fs::exists(dir / "top/a.otr")) << "* keeps every file and so the folder";
    // An empty list keeps nothing, so this call removes the folder and has to come after the "*"
    // case.
    EXPECT_EQ(FileUtils::RmDir(dir / "top", "", 0), 1);
    EXPECT_FALSE(fs::exists(dir / "top"));
    // A folder that is already gone counts as removed.
    EXPECT_EQ(FileUtils::RmDir(dir / "missing", 0), 1);
}

TEST(FileUtilsTest, CopyReplacesAReadOnlyDestination)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "src", "new");
    zirktest::WriteFile(dir / "dst", "old");
    // Mode 0444 clears the write bits, so an ordinary user could not just open the destination and
    // overwrite it.
    chmod((dir / "dst").c_str(), 0444);
    EXPECT_EQ(FileUtils::CpFileEx(dir / "src", dir / "dst", 0), 1);
    EXPECT_EQ(zirktest::ReadFile(dir / "dst"), "new");
    struct stat st{};
    stat((dir / "dst").c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(FileUtils::CpFileEx(dir / "src", dir / "dst", 1), 0) << "fail-if-exists";
    EXPECT_EQ(FileUtils::CpFileEx(dir / "nope", dir / "dst2", 0), 0);
    // A read-only source gives a writable copy.
    chmod((dir / "src").c_str(), 0444);
    EXPECT_EQ(FileUtils::CpFileEx(dir / "src", dir / "dst3", 0), 1);
    stat((dir / "dst3").c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // Neither the successful copies nor the refused ones may leave a ".zirk-" entry beside the
    // destinations.
    auto leftovers = std::count_if(fs::directory_iterator(dir.Path()), fs::directory_iterator(),
                                   [](const auto& e) { return e.path().string().find(".zirk-") != std::string::npos; });
    EXPECT_EQ(leftovers, 0);
}

TEST(FileUtilsTest, CopyFilesWithIncludeAndExclude)
{
    zirktest::TempDir dir;
    for (const char* f : {"s/a.otr", "s/b.OTR", "s/c.txt", "s/sub/d.bin", "s/sub/e.otr"})
        zirktest::WriteFile(dir / f, f);
    std::vector<std::string> copied, failed;
    // Exclusion wins over inclusion: "*" takes all five files, then "otr" drops a.otr, b.OTR and
    // sub/e.otr, leaving the two that are counted below.
    FileUtils::CopyFiles(dir / "s/", dir / "d", "*", "otr", 1, &copied, &failed);
    EXPECT_TRUE(fs::exists(dir / "d/c.txt"));
    EXPECT_TRUE(fs::exists(dir / "d/sub/d.bin"));
    EXPECT_FALSE(fs::exists(dir / "d/a.otr"));
    EXPECT_FALSE(fs::exists(dir / "d/b.OTR"));
    EXPECT_EQ(copied.size(), 2u);
    EXPECT_TRUE(failed.empty());

    // An empty exclude list drops nothing, so the whole source moves. Each file holds its own
    // relative path, which lets the read below prove that the right content arrived.
    FileUtils::MoveFiles(dir / "s", dir / "m", "*", "", 1);
    EXPECT_FALSE(fs::exists(dir / "s")) << "emptied source goes";
    EXPECT_EQ(zirktest::ReadFile(dir / "m/sub/e.otr"), "s/sub/e.otr");

    FileUtils::CopyFiles(dir / "m", dir / "none", "xyz", "", 0);
    EXPECT_FALSE(fs::exists(dir / "none")) << "a destination made for nothing is removed";
}

TEST(FileUtilsTest, MoveAcrossFileSystems)
{
    // A rename cannot cross file systems, so a file starting in /dev/shm needs a copy followed by
    // a delete when the temporary folder lies elsewhere.
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no second file system";
    zirktest::TempDir dir;
    // mkdtemp writes the generated name over the X characters, so this must be a writable array.
    char shm[] = "/dev/shm/zirk-test-XXXXXX";
    ASSERT_NE(mkdtemp(shm), nullptr);
    zirktest::WriteFile(std::string(shm) + "/f.bin", std::string(100000, 'z'));
    // The target names a folder that does not exist yet; it is created and the file keeps its name
    // inside it.
    EXPECT_EQ(FileUtils::MoveFileW(std::string(shm) + "/f.bin", dir / "dest"), 1);
    EXPECT_EQ(zirktest::ReadFile(dir / "dest/f.bin").size(), 100000u);
    EXPECT_FALSE(fs::exists(std::string(shm) + "/f.bin"));
    fs::remove_all(shm);
}

TEST(FileUtilsTest, SizesTimesAndListing)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "f/one.otr", "12345");
    zirktest::WriteFile(dir / "f/two.lif", "1");
    zirktest::WriteFile(dir / "f/sub/three.otr", "1");
    EXPECT_EQ(FileUtils::GetFileSize(dir / "f/one.otr"), 5);
    EXPECT_EQ(FileUtils::GetFileSize(dir / "missing"), 0);

    std::vector<std::string> files;
    // The filter ignores case, and the slash ending the folder is not doubled in the results.
    // Directory order is unspecified, hence the sort before comparing.
    EXPECT_EQ(FileUtils::EnumFile(dir / "f/", files, 1, "OTR"), 1);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{dir / "f/one.otr", dir / "f/sub/three.otr"}));
    files.clear();
    FileUtils::EnumFile(dir / "f", files, 0, "");
    EXPECT_TRUE(files.empty()) << "an empty list matches nothing";
    EXPECT_EQ(FileUtils::EnumFile(dir / "missing", files, 0, "*"), 0);

    std::list<std::string> folders;
    // Not sorted here, so a parent has to be listed before its child.
    FileUtils::EnumFolder(dir.Path(), folders, 1);
    EXPECT_EQ(folders, (std::list<std::string>{dir / "f", dir / "f/sub"}));

    SYSTEMTIME t{};
    EXPECT_EQ(FileUtils::GetFileSystemTime(dir / "f/one.otr", t, FileUtils::LastWriteTime), 1);
    const SYSTEMTIME now = GetLocalSystemTime();
    // Both times are local; the margin of five seconds allows for a slow run.
    EXPECT_LE(std::llabs(FileUtils::GetTimeSpanSeconds(t, now)), 5);
    EXPECT_EQ(FileUtils::GetFileSystemTime(dir / "f/one.otr", t, 7), 0);
    EXPECT_EQ(FileUtils::GetFileSystemTime(dir / "missing", t, 0), 0);

    // Crosses midnight into a leap day: 23:59:59.900 to 00:00:01.100 is 1200 ms. Whole seconds are
    // cut from that to 1; subtracting the second fields without the milliseconds would give 2.
    SYSTEMTIME a{2024, 2, 0, 28, 23, 59, 59, 900}, b{2024, 2, 0, 29, 0, 0, 1, 100};
    EXPECT_EQ(FileUtils::GetTimeSpanMilliSeconds(a, b), 1200);
    EXPECT_EQ(FileUtils::GetTimeSpanSeconds(a, b), 1);
}

TEST(FileUtilsTest, EraseDirRemovesOnlyOldFolders)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "old/a.txt", "x");
    zirktest::WriteFile(dir / "old/keep.zip", "x");
    zirktest::WriteFile(dir / "new/a.txt", "x");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // Set after the files are written, since adding entries renews a folder's write time. The
    // files inside stay fresh, so it is the folder's age of 48 hours against the 3600-second limit
    // that decides.
    fs::last_write_time(dir / "old", old);
    FileUtils::EraseDir(dir.Path(), FileUtils::LastWriteTime, 3600, "zip");
    EXPECT_FALSE(fs::exists(dir / "old/a.txt"));
    EXPECT_TRUE(fs::exists(dir / "old/keep.zip"));
    EXPECT_TRUE(fs::exists(dir / "new/a.txt"));
}

} // namespace
