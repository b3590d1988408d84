/*
 * Tests the small platform helpers one by one: text conversion between UTF-8 and UTF-16, events,
 * locks between processes, local time and the program's folders. The lock tests use a forked child
 * and two lock objects on one path, and the folder test steers the result through an environment
 * variable.
 */
#include "platform/CAppPaths.h"
#include "platform/CEvent.h"
#include "platform/CNamedLock.h"
#include "platform/CSystemTime.h"
#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(CTextCodecTest, RoundTripsAndRepairs)
{
    const std::string samples[] = {"", "ascii", "caf\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80 emoji"};
    for (const auto& s : samples) {
        EXPECT_EQ(CTextCodec::Utf16ToUtf8(CTextCodec::Utf8ToUtf16(s)), s);
        // The same sample also goes through the byte form, which appends to its output, so each
        // sample starts with an empty string.
        std::string le;
        CTextCodec::AppendUtf16LE(s, le);
        EXPECT_EQ(CTextCodec::Utf16LEBytesToUtf8(le), s);
        EXPECT_TRUE(CTextCodec::IsValidUtf8(s));
    }
    std::string le;
    CTextCodec::AppendUtf16LE("A\xF0\x9F\x98\x80", le);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits give 0xD83D and its lower ten 0xDE00,
    // each stored low byte first. The length 6 is given because the text contains zero bytes.
    EXPECT_EQ(le, std::string("A\0\x3D\xD8\x00\xDE", 6)); // surrogate pair, little-endian
    // 0xC3 announces a second byte that does not follow.
    EXPECT_FALSE(CTextCodec::IsValidUtf8("\xC3"));
    EXPECT_FALSE(CTextCodec::IsValidUtf8("\xC0\x80")); // overlong
    // A byte that cannot be decoded becomes U+FFFD and the text around it is kept; a lone
    // surrogate is replaced the same way in the other direction.
    EXPECT_EQ(CTextCodec::Utf8ToUtf16("a\xFFz"), u"a\uFFFDz");
    EXPECT_EQ(CTextCodec::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CEventTest, ManualAndAutoReset)
{
    CEvent manual(true, false);
    EXPECT_FALSE(manual.Wait(10ms));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0ms));
    EXPECT_TRUE(manual.Wait(0ms)) << "stays set";
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    CEvent autoReset(false, false);
    // The event is set while the main thread is most likely already waiting; the 5 seconds are
    // only an upper bound, as the wait ends once it is set.
    std::thread setter([&] { std::this_thread::sleep_for(20ms); autoReset.Set(); });
    EXPECT_TRUE(autoReset.Wait(5s));
    EXPECT_FALSE(autoReset.Wait(0ms)) << "cleared by the wait";
    setter.join();
}

TEST(CNamedLockTest, ExcludesOtherProcessesAndDiesWithItsHolder)
{
    zirktest::TempDir dir;
    const std::string path = dir / "x.lock";
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    // The child takes the lock and tells the parent through the pipe, so the order does not depend
    // on timing.
    pid_t child = fork();
    if (child == 0) {
        CNamedLock lock(path);
        lock.lock();
        (void)!write(toParent[1], "L", 1);
        pause(); // killed while holding the lock
        _exit(0);
    }
    char c;
    // Blocks until the child holds the lock; without it try_lock could come first and succeed.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    CNamedLock mine(path);
    EXPECT_FALSE(mine.try_lock()) << "held by the child";
    kill(child, SIGKILL);
    // The child's descriptors are closed by the time waitpid returns, so the lock is free for the
    // next try_lock.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.try_lock()) << "the kernel released it with the dead holder";
    mine.unlock();
    close(toParent[0]);
    close(toParent[1]);
}

// A lock file removed at a clean exit: never while held, and a holder that opened it before
// the removal locks the new file, not the removed one.
TEST(CNamedLockTest, RemovedOnlyWhenFreeAndHoldersFollowTheName)
{
    zirktest::TempDir dir;
    const std::string path = dir / "x.lock";
    CNamedLock first(path);
    CNamedLock second(path);
    first.lock();
    EXPECT_FALSE(CNamedLock::RemoveIfFree(path)) << "held";
    EXPECT_TRUE(std::filesystem::exists(path));
    first.unlock();
    ASSERT_TRUE(second.try_lock()); // second's descriptor is the old file
    second.unlock();
    EXPECT_TRUE(CNamedLock::RemoveIfFree(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(CNamedLock::RemoveIfFree(path)) << "already gone";

    ASSERT_TRUE(second.try_lock()) << "opens the file of the name again";
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(first.try_lock()) << "both descriptors now lock one file";
    second.unlock();
}

// Milliseconds of a local time since the epoch.
int64_t LocalMs(const SYSTEMTIME& s)
{
    // mktime reads the fields as local time and yields whole seconds, so the milliseconds are
    // added afterwards.
    std::tm t = TmFromSystemTime(s);
    return static_cast<int64_t>(std::mktime(&t)) * 1000 + s.wMilliseconds;
}

TEST(LocalTimeTest, TheTickTimeIsTheLocalTimeAtMostATickBehind)
{
    // 200 rounds with at least 100 microseconds of sleep last 20 ms or more, which spans more than
    // one tick.
    for (int i = 0; i < 200; ++i) {
        const int64_t before = LocalMs(GetLocalSystemTime());
        const int64_t tick = LocalMs(GetLocalTickTime());
        // The tick time is read between two exact readings: it may not pass the later one, and may
        // lag the earlier one by up to 50 ms, which leaves slack beyond a tick.
        const int64_t after = LocalMs(GetLocalSystemTime());
        ASSERT_LE(tick, after);
        ASSERT_GE(tick, before - 50) << "one tick is at most 10 ms";
        std::this_thread::sleep_for(100us);
    }
}

TEST(CAppPathsTest, ProgramAndDataFolders)
{
    EXPECT_EQ(CAppPaths::ProgramDir(), std::filesystem::canonical(std::string(ZIRK_BUILD_DIR "/tests")).string());
    zirktest::TempDir dir;
    setenv("ZIRK_DATA_DIR", dir.Path().c_str(), 1);
    EXPECT_EQ(CAppPaths::DataDir(), dir.Path());
    // Asking for a subfolder also creates it, as the next check shows.
    EXPECT_EQ(CAppPaths::DataSubDir("temp"), dir / "temp");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "temp"));
    EXPECT_EQ(CAppPaths::SearchDirs(), (std::vector<std::string>{dir.Path(), CAppPaths::ProgramDir()}));
    // With both folders the same, the search list must name it once.
    setenv("ZIRK_DATA_DIR", CAppPaths::ProgramDir().c_str(), 1);
    EXPECT_EQ(CAppPaths::SearchDirs(), std::vector<std::string>{CAppPaths::ProgramDir()});
    // The variable belongs to the whole process and would otherwise reach tests that run later.
    unsetenv("ZIRK_DATA_DIR");
}

} // namespace
