/*
 * Checks that a file is replaced whole or not at all: new content goes into a temporary file next
 * to the target, and only a commit puts it under the target's name. The tests work in fresh
 * folders and count their entries, so a temporary file left behind shows up as one entry too many.
 * Failed replacements are compared through Outcome, which is filled in this process by ReplaceHere
 * or from the text a helper process prints. Further tests cover dropped and refused commits, stale
 * temporary files, and taking over a finished file from the same or another file system.
 */
#include "platform/CProcessRunner.h"
#include "platform/CReplacingFile.h"

#include <ZirkTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Counts files and folders directly in dir and does not descend: a folder with a file inside it
// counts as one entry.
size_t Entries(const std::string& dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    // The mask drops the file type bits, so a regular file of mode 0640 gives 0640 and not
    // 0100640.
    return st.st_mode & 07777;
}

// What a failed replacement left: its report, the old content, the folder's entries.
struct Outcome {
    bool done = false;
    std::string error;
    std::string old;
    size_t entries = 0;
};

// oldPath is separate from target because the content that must survive may lie elsewhere, for
// example in a file inside the folder that target names.
Outcome ReplaceHere(const std::string& dir, const std::string& target, const std::string& oldPath)
{
    Outcome o;
    {
        // The block destroys the file before the folder is counted below, so a temporary file that
        // goes only with its object is not taken for a leftover.
        CReplacingFile file;
        // The chain stops at the first step that fails, so the error read next belongs to that
        // step.
        o.done = file.Open(target) && file.Write("new content") && file.Commit();
        o.error = file.GetError();
    }
    o.old = zirktest::ReadFile(oldPath);
    o.entries = Entries(dir);
    return o;
}

// The disk fills up in a process of its own, on a file system of its own.
Outcome ReplaceOnAFullDisk(const std::string& dir)
{
    ProcessRequest request;
    request.argv = {ZIRK_REPLACING_WRITER, "full-disk", dir};
    const ProcessResult run = CProcessRunner::Run(request);
    // A failed run is recorded but does not end the function, since gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    EXPECT_TRUE(run.Succeeded()) << run.error << run.err;
    // The child prints four lines in a fixed order: "done" or "failed", the error, the old content
    // and the number of entries. The reads below must keep that order.
    std::istringstream lines(run.out);
    Outcome o;
    std::string done, entries;
    std::getline(lines, done);
    std::getline(lines, o.error);
    std::getline(lines, o.old);
    std::getline(lines, entries);
    o.done = done == "done";
    // std::stoul throws on an empty text, so a child that printed nothing gives 0 entries, which
    // then fails the caller's check for 1.
    o.entries = entries.empty() ? 0 : std::stoul(entries);
    return o;
}

} // namespace

TEST(CReplacingFileTest, CommitReplacesTheContentWithTheModeOfItsRule)
{
    using Rule = CReplacingFile::ModeRule;
    // Each row sets up an old file or none, and names the mode the target must have after the
    // commit. Keeping the mode of a file that does not exist falls back to 0644.
    const struct {
        const char* what;
        bool oldExists;
        mode_t oldMode;
        Rule rule;
        int exact; // -1: the rule decides
        mode_t expected;
    } cases[] = {
        {"keep the old mode", true, 0640, Rule::keepOld, -1, 0640},
        {"keep, no old file", false, 0, Rule::keepOld, -1, 0644},
        {"owner only", true, 0644, Rule::owner, -1, 0600},
        {"shared", true, 0600, Rule::shared, -1, 0644},
        {"an exact mode", true, 0600, Rule::shared, 0755, 0755},
    };
    for (const auto& c : cases) {
        zirktest::TempDir dir;
        const std::string target = dir / "settings.xml";
        if (c.oldExists) {
            // The old text is longer than the new one, so writing over it in place would leave a
            // visible tail.
            zirktest::WriteFile(target, "old content, longer than the new");
            // Set explicitly, because the mode a new file gets at creation depends on the umask.
            chmod(target.c_str(), c.oldMode);
        }
        CReplacingFile file;
        ASSERT_TRUE(file.Open(target, c.rule)) << c.what << ": " << file.GetError();
        // An exact mode set between Open and Commit wins over the rule: the last row asks for
        // shared, which alone gives 0644, and still expects 0755.
        if (c.exact >= 0)
            file.SetMode(static_cast<mode_t>(c.exact));
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(file.GetTempPath().rfind(target + ".zirk-", 0), 0u) << file.GetTempPath();
        // Two writes, one of a literal and one of a string_view, must end up joined in order.
        ASSERT_TRUE(file.Write("new "));
        ASSERT_TRUE(file.Write(std::string_view("content")));
        ASSERT_TRUE(file.Commit()) << c.what << ": " << file.GetError();
        EXPECT_EQ(zirktest::ReadFile(target), "new content") << c.what;
        EXPECT_EQ(ModeOf(target), c.expected) << c.what;
        EXPECT_EQ(Entries(dir.Path()), 1u) << c.what << ": no temporary file is left";
        EXPECT_TRUE(file.GetError().empty());
    }
}

TEST(CReplacingFileTest, AFailureIsReportedWithItsReasonAndLeavesTheOldFileWhole)
{
    const struct {
        const char* what;
        const char* reason; // one of two texts, split by '|'
    } cases[] = {
        {"missing folder", "No such file or directory"},
        {"rename onto a folder", "Is a directory"},
        {"full disk", "No space left on device|File too large"},
    };
    for (const auto& c : cases) {
        zirktest::TempDir dir;
        Outcome o;
        const std::string what = c.what;
        if (what == "missing folder") {
            // The old file lies in the test folder itself, while the replacement aims at a
            // subfolder that was not created. The old file must stay and nothing may be added
            // beside it.
            zirktest::WriteFile(dir / "target", "old content");
            o = ReplaceHere(dir.Path(), dir / "none/target", dir / "target");
        } else if (what == "rename onto a folder") {
            // A file cannot be renamed over a folder, so the target is made a folder here and the
            // file inside it stands for the old content.
            fs::create_directory(dir / "target");
            zirktest::WriteFile(dir / "target/inside", "old content");
            o = ReplaceHere(dir.Path(), dir / "target", dir / "target/inside");
        } else {
            o = ReplaceOnAFullDisk(dir.Path());
        }
        EXPECT_FALSE(o.done) << what;
        const std::string reasons = c.reason;
        // Without a '|' find returns npos and substr yields the whole text, and second below
        // becomes the same text. The full disk row splits into two, because the helper process
        // hits either a full tmpfs or a file-size limit.
        const std::string first = reasons.substr(0, reasons.find('|'));
        const std::string second = reasons.find('|') == std::string::npos ? first : reasons.substr(reasons.find('|') + 1);
        EXPECT_TRUE(o.error.find(first) != std::string::npos || o.error.find(second) != std::string::npos)
            << what << ": " << o.error;
        EXPECT_NE(o.error.find("target"), std::string::npos) << what << ": the error names the file: " << o.error;
        EXPECT_EQ(o.old, "old content") << what;
        EXPECT_EQ(o.entries, 1u) << what << ": no temporary file is left";
    }
}

TEST(CReplacingFileTest, UncommittedOrRefusedReplacementsRemoveTheirTemp)
{
    zirktest::TempDir dir;
    const std::string target = dir / "favorites.txt";
    zirktest::WriteFile(target, "old");
    {
        // Never committed: the end of this block must remove the temporary file and leave the
        // target as it was.
        CReplacingFile dropped;
        ASSERT_TRUE(dropped.Open(target));
        ASSERT_TRUE(dropped.Write("new"));
        // The old file and the temporary one exist side by side until the commit.
        EXPECT_EQ(Entries(dir.Path()), 2u);
    }
    EXPECT_EQ(zirktest::ReadFile(target), "old");
    EXPECT_EQ(Entries(dir.Path()), 1u) << "destroyed uncommitted, the temp goes";

    CReplacingFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("new"));
    EXPECT_FALSE(file.CommitNew()) << "an existing file is not replaced";
    EXPECT_EQ(file.GetErrno(), EEXIST);
    EXPECT_EQ(zirktest::ReadFile(target), "old");
    // The temporary file is already gone although the object still lives, so the refused CommitNew
    // removed it and not the destructor.
    EXPECT_EQ(Entries(dir.Path()), 1u);
    EXPECT_FALSE(file.Commit()) << "nothing is open any more";

    // The same object can be opened again after a refused commit, and CommitNew succeeds when the
    // name is free.
    ASSERT_TRUE(file.Open(dir / "copy.txt"));
    ASSERT_TRUE(file.Write("copy"));
    ASSERT_TRUE(file.CommitNew()) << file.GetError();
    EXPECT_EQ(zirktest::ReadFile(dir / "copy.txt"), "copy");
    EXPECT_EQ(Entries(dir.Path()), 2u);
}

TEST(CReplacingFileTest, OnlyUnheldTempsOfThePatternAreStale)
{
    // A temporary name is a non-empty name, then ".zirk-", then exactly six letters or digits. The
    // false rows each break one part: no name in front, five or seven characters, extra text
    // before the six, a '!' among them, or no such ending.
    const struct {
        const char* name;
        bool temp;
    } names[] = {
        {"zirk.xml.zirk-a1B2c3", true},  {"x.zirk-ZZZZZZ", true},   {".zirk-abcdef", false},
        {"zirk.xml.zirk-a1B2c", false},  {"zirk.xml.zirk-a1B2c3d", false}, {"zirk.xml.zirk-tmp-a1B2c3", false},
        {"zirk.xml.zirk-a1B2c!", false}, {"zirk.xml", false},       {"log.otr.merge-a1B2c3", false},
    };
    zirktest::TempDir dir;
    for (const auto& n : names) {
        EXPECT_EQ(CReplacingFile::IsTempName(n.name), n.temp) << n.name;
        zirktest::WriteFile(dir / n.name, "x");
        // No writer holds these files, so the name alone decides: a matching file is removed and
        // reported, another one stays and gives false.
        EXPECT_EQ(CReplacingFile::RemoveIfStale(dir / n.name), n.temp) << n.name;
        EXPECT_EQ(fs::exists(dir / n.name), !n.temp) << n.name;
    }
    CReplacingFile held;
    ASSERT_TRUE(held.Open(dir / "zirk.xml"));
    EXPECT_FALSE(CReplacingFile::RemoveIfStale(held.GetTempPath())) << "a living writer keeps its temp";
    EXPECT_TRUE(fs::exists(held.GetTempPath()));
    // The refused removal must not disturb the writer, which can still write and commit.
    EXPECT_TRUE(held.Write("new"));
    EXPECT_TRUE(held.Commit()) << held.GetError();
    EXPECT_EQ(zirktest::ReadFile(dir / "zirk.xml"), "new");
}

TEST(CReplacingFileTest, AFinishedFileIsTakenWholeFromThisOrAnotherFileSystem)
{
    const struct {
        const char* what;
        bool otherFileSystem;
        bool sourceExists;
    } cases[] = {
        {"moved on the same file system", false, true},
        {"copied from another file system", true, true},
        {"a missing source fails the commit", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zirktest::TempDir dir;
        std::string folder = dir / "staging";
        if (c.otherFileSystem) {
            // mkdtemp overwrites the X characters in place, so this must be a writable array and
            // not a pointer to a literal.
            char shm[] = "/dev/shm/zirk-test-XXXXXX";
            if (!fs::is_directory("/dev/shm") || !mkdtemp(shm))
                GTEST_SKIP() << "no second file system";
            folder = shm;
        }
        fs::create_directories(folder);
        const std::string source = folder + "/save.zip";
        if (c.sourceExists)
            zirktest::WriteFile(source, std::string(200000, 'z'));
        const std::string target = dir / "save.zip";
        zirktest::WriteFile(target, "an older archive");
        // An unusual mode, so the check below can tell the kept old mode from the 0644 of a new
        // file.
        chmod(target.c_str(), 0640);

        CReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        EXPECT_EQ(file.TakeFile(source), c.sourceExists) << file.GetError();
        // After a failed TakeFile the commit must fail too, or a caller that ignores the first
        // result would replace the archive with an empty file.
        EXPECT_EQ(file.Commit(), c.sourceExists) << file.GetError();
        if (c.sourceExists) {
            EXPECT_EQ(zirktest::ReadFile(target), std::string(200000, 'z'));
            EXPECT_EQ(ModeOf(target), 0640u) << "the old file's mode";
        } else {
            EXPECT_NE(file.GetError().find(source), std::string::npos) << file.GetError();
            EXPECT_EQ(zirktest::ReadFile(target), "an older archive");
        }
        EXPECT_FALSE(fs::exists(source));
        // On the same file system the staging folder lies inside dir and counts as the second
        // entry; otherwise only save.zip is there.
        EXPECT_EQ(Entries(dir.Path()), c.otherFileSystem ? 1u : 2u) << "no temporary file is left";
        if (c.otherFileSystem)
            fs::remove_all(folder);
    }
}
