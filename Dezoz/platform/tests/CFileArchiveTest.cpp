/*
 * Exercises file sharing, plain file access, the buffered archive on top of it and the 16-byte
 * time record, on real files in a temporary folder. Most archive cases write bytes, move the file
 * back and read them through a loading archive on the same open handle; several compare Tell with
 * a position the test counts itself. A storing archive sits in an inner block, because the file is
 * only expected to hold all of its output once the archive is gone.
 */
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CFile.h"
#include "platform/CFileException.h"
#include "platform/CSystemTime.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace {

using F = CFile;

// Sharing is checked in both directions: the second open fails when it wants an access the first
// denies, and also when it denies an access the first already has. In the fifth row the first
// handle denies nothing, yet its reading alone keeps an exclusive open out. Both handles belong to
// one process, so locks owned by the process, as classic fcntl record locks are, would never
// conflict here.
TEST(CFileTest, SharingRulesBetweenTwoHandlesOfOneProcess)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    zirktest::WriteFile(path, "data");
    struct Case {
        unsigned first, second;
        bool secondOpens;
    } cases[] = {
        {F::modeWrite | F::shareDenyWrite, F::modeRead | F::shareDenyNone, true},    // a reader beside the writer
        {F::modeWrite | F::shareDenyWrite, F::modeReadWrite | F::shareDenyNone, false}, // no second writer
        {F::modeRead | F::shareDenyNone, F::modeWrite | F::shareDenyWrite, true},
        {F::modeRead | F::shareDenyWrite, F::modeWrite | F::shareDenyNone, false},  // a reader that denies writing
        {F::modeRead | F::shareDenyNone, F::modeRead | F::shareExclusive, false},    // exclusive needs to be alone
        {F::modeRead | F::shareExclusive, F::modeRead | F::shareDenyNone, false},
        {F::modeRead | F::shareDenyNone, F::modeRead | F::shareDenyWrite, true},
        {F::modeRead | F::shareDenyRead, F::modeRead | F::shareDenyNone, false},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so both handles are gone before the next row opens the same
        // file.
        F a, b;
        ASSERT_TRUE(a.Open(path, c.first));
        F::OpenError err;
        EXPECT_EQ(b.Open(path, c.second, &err), c.secondOpens) << std::hex << c.first << " then " << c.second;
        if (!c.secondOpens) {
            EXPECT_TRUE(err.sharingViolation);
        }
    }
    // Every lock went with its handle.
    F again;
    // An exclusive read-write open conflicts with whatever a leftover handle could hold, so this
    // one success covers all the rows.
    EXPECT_TRUE(again.Open(path, F::modeReadWrite | F::shareExclusive));
}

// The answer is worked out at the time of the call and not remembered from the open: the same
// reader handle says no, yes and no again as a writer comes and goes.
TEST(CFileTest, AReaderSeesWhetherAWriterHoldsTheFile)
{
    zirktest::TempDir dir;
    const std::string path = dir / "live.otr";
    zirktest::WriteFile(path, "data");
    F reader;
    ASSERT_TRUE(reader.Open(path, F::modeRead | F::shareDenyNone));
    EXPECT_FALSE(reader.OthersDenyWrite());
    {
        F writer;
        ASSERT_TRUE(writer.Open(path, F::modeWrite | F::shareDenyWrite));
        EXPECT_TRUE(reader.OthersDenyWrite());
        EXPECT_FALSE(writer.OthersDenyWrite()) << "its own sharing does not count";
    }
    EXPECT_FALSE(reader.OthersDenyWrite());
}

// Sharing has to be settled before the file is emptied. If the open itself truncated, the refused
// writer would still have destroyed the eight bytes the reader is looking at.
TEST(CFileTest, RefusedCreateDoesNotTruncate)
{
    zirktest::TempDir dir;
    const std::string path = dir / "live.otr";
    zirktest::WriteFile(path, "captured");
    F reader;
    ASSERT_TRUE(reader.Open(path, F::modeRead | F::shareDenyWrite));
    F writer;
    EXPECT_FALSE(writer.Open(path, F::modeCreate | F::modeWrite | F::shareDenyWrite));
    EXPECT_EQ(zirktest::ReadFile(path), "captured");
}

// Only regular files open. A FIFO no one writes to would keep a blocking open waiting for
// ever; it, a device and a folder are refused at once, with the kind named, and a FIFO given
// to a writer is neither emptied nor replaced.
TEST(CFileTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    zirktest::TempDir dir;
    const std::string fifo = dir / "fifo.otr";
    // The owner may read and write the FIFO, so a refusal comes from its kind and not from missing
    // permission.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        unsigned flags;
        const char* why;
    } cases[] = {
        {fifo, F::modeRead | F::shareDenyNone, "not a regular file (a FIFO)"},
        {fifo, F::modeReadWrite | F::shareDenyWrite, "not a regular file (a FIFO)"},
        {fifo, F::modeCreate | F::modeWrite | F::shareDenyWrite, "not a regular file (a FIFO)"},
        {"/dev/zero", F::modeRead | F::shareDenyNone, "not a regular file (a device)"},
        {dir.Path(), F::modeRead | F::shareDenyNone, "not a regular file (a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.flags));
        F f;
        F::OpenError error;
        EXPECT_FALSE(f.Open(c.path, c.flags, &error));
        EXPECT_EQ(error.text, "cannot open " + c.path + ": " + c.why);
        EXPECT_FALSE(f.IsOpen());
    }
    struct stat st{};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Three starting points, a missing file, an empty one and one with eight bytes, must all end at
// length 0, as seen through the open handle and again by path after the close.
TEST(CFileTest, CreateLeavesAnEmptyFileWhateverWasThere)
{
    zirktest::TempDir dir;
    struct Case {
        const char* name;
        const char* before; // null: no file
    } cases[] = {{"new.otr", nullptr}, {"empty.otr", ""}, {"old.otr", "captured"}};
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        // Null leaves the name unused, while an empty string still creates a file of no bytes.
        if (c.before)
            zirktest::WriteFile(path, c.before);
        F f;
        ASSERT_TRUE(f.Open(path, F::modeCreate | F::modeWrite | F::shareDenyWrite)) << c.name;
        EXPECT_EQ(f.GetLength(), 0u) << c.name;
        f.Close();
        EXPECT_EQ(zirktest::ReadFile(path), "") << c.name;
    }
}

TEST(CFileTest, SharingHoldsAcrossProcesses)
{
    zirktest::TempDir dir;
    const std::string path = dir / "x.otr";
    F writer;
    ASSERT_TRUE(writer.Open(path, F::modeCreate | F::modeWrite | F::shareDenyWrite));
    // The child inherits the writer's descriptor through the fork, but the two opens it makes are
    // its own and have to be judged against the parent's sharing.
    pid_t child = fork();
    if (child == 0) {
        F other, reader;
        bool otherWriter = other.Open(path, F::modeWrite | F::shareDenyNone);
        bool readerOk = reader.Open(path, F::modeRead | F::shareDenyNone);
        // _exit runs no destructors or exit handlers, so the child leaves its copies of dir and
        // writer and the test framework's state alone. The exit status is the only thing it
        // reports back.
        _exit(!otherWriter && readerOk ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CFileTest, ReadWriteSeekLength)
{
    zirktest::TempDir dir;
    F f;
    ASSERT_TRUE(f.Open(dir / "f", F::modeCreate | F::modeReadWrite | F::shareExclusive));
    f.Write("abcdef", 6);
    EXPECT_EQ(f.GetLength(), 6u);
    EXPECT_EQ(f.Seek(2, F::begin), 2u);
    // Zero-filled, so the four bytes read below end in a terminator and can be compared as a
    // string.
    char buf[10] = {};
    // Ten bytes are asked for from position 2 of 6, so 6 - 2 = 4 arrive: a short read at the end
    // is a count, not an error.
    EXPECT_EQ(f.Read(buf, 10), 4u);
    EXPECT_STREQ(buf, "cdef");
    f.SetLength(3);
    EXPECT_EQ(f.GetLength(), 3u);
    // Failures are reported in two ways: operations on an open file throw, while Open returns
    // false and leaves the errno value in OpenError.
    EXPECT_THROW(f.Seek(-10, F::begin), CFileException);
    F missing;
    F::OpenError err;
    EXPECT_FALSE(missing.Open(dir / "none", F::modeRead, &err));
    EXPECT_EQ(err.error, ENOENT);
}

// The prefix is one length byte up to 254. From 255 it is 0xFF and a 16-bit length, 3 bytes, and
// then 0xFF, 0xFFFF and a 32-bit length, 1 + 2 + 4 = 7 bytes. The longest form starts at 0xFFFE
// already, not at 0xFFFF, because 0xFFFE in the 16-bit place is the tag of UTF-16 text.
TEST(CArchiveTest, StringPrefixesAtTheBoundaries)
{
    struct Case { size_t length; size_t prefix; } cases[] = {
        {0, 1}, {254, 1}, {255, 3}, {0xFFFD, 3}, {0xFFFE, 7}, {70000, 7},
    };
    zirktest::TempDir dir;
    for (const auto& c : cases) {
        const std::string text(c.length, 'x');
        EXPECT_EQ(CArchive::EncodeString(text).size(), c.length + c.prefix) << c.length;
        F f;
        ASSERT_TRUE(f.Open(dir / "s", F::modeCreate | F::modeReadWrite | F::shareExclusive));
        {
            CArchive ar(&f, CArchive::store);
            ar.WriteString(text);
            // A number behind the string shows whether the reader consumed exactly prefix and
            // text: one byte too many or too few and the value below comes out different.
            ar << uint32_t(0xA1B2C3D4);
        }
        f.SeekToBegin();
        CArchive in(&f, CArchive::load);
        EXPECT_EQ(in.ReadString(), text);
        uint32_t tail = 0;
        in >> tail;
        EXPECT_EQ(tail, 0xA1B2C3D4u);
    }
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the a
    // and b would belong to the escape.
    EXPECT_EQ(CArchive::EncodeString("ab"), std::string("\x02" "ab"));
    // 300 is 0x012C, stored low byte first after the 0xFF mark: 2C 01.
    EXPECT_EQ(CArchive::EncodeString(std::string(300, 'y')).substr(0, 3), std::string("\xFF\x2C\x01", 3));
}

// The count in the prefix is in UTF-16 units, not bytes: 4 prefix bytes and 3 units of 2 bytes
// make the 10 bytes of the file. That length is passed explicitly because the text contains zero
// bytes.
TEST(CArchiveTest, ReadsTheUtf16TaggedForm)
{
    zirktest::TempDir dir;
    // 0xFF, 0xFFFE tag, then 3 units: "H", U+00E9, U+4E2D.
    zirktest::WriteFile(dir / "w", std::string("\xFF\xFE\xFF\x03" "H\0\xE9\0\x2D\x4E", 10));
    F f;
    ASSERT_TRUE(f.Open(dir / "w", F::modeRead | F::shareDenyNone));
    CArchive ar(&f, CArchive::load);
    // The three units become one, two and three UTF-8 bytes, so 6 bytes of UTF-16 happen to give 6
    // bytes of UTF-8.
    EXPECT_EQ(ar.ReadString(), "H\xC3\xA9\xE4\xB8\xAD");
}

TEST(CArchiveTest, ShortAndLyingInput)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "short", std::string("\x01\x02\x03", 3));
    zirktest::WriteFile(dir / "liar", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7)); // claims 2 GiB of text
    F f;
    ASSERT_TRUE(f.Open(dir / "short", F::modeRead | F::shareDenyNone));
    CArchive ar(&f, CArchive::load);
    uint32_t v = 0;
    // Caught by hand because EXPECT_THROW checks only the type, and here the cause matters: 3
    // bytes cannot fill a 4-byte number, which has to count as the end of the file.
    try {
        ar >> v;
        FAIL() << "read past the end";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
    }
    // The direction is fixed at construction; writing to a loading archive throws.
    EXPECT_THROW(ar.WriteString("x"), CArchiveException);
    F g;
    ASSERT_TRUE(g.Open(dir / "liar", F::modeRead | F::shareDenyNone));
    CArchive lying(&g, CArchive::load);
    // The length reads as 0x7FFFFFFF, but the file ends right behind the prefix. The claim must
    // end in an exception, not in a string of that size.
    EXPECT_THROW(lying.ReadString(), CArchiveException);
}

TEST(CArchiveTest, TellSkipAndFlushKeepTheFileInStep)
{
    zirktest::TempDir dir;
    F f;
    ASSERT_TRUE(f.Open(dir / "p", F::modeCreate | F::modeReadWrite | F::shareExclusive));
    {
        // The 64-byte buffer is far smaller than the 400 bytes written, so the archive has to
        // empty it several times on the way.
        CArchive ar(&f, CArchive::store, 64);
        for (uint32_t i = 0; i < 100; ++i)
            ar << i;
        // 400 is no multiple of 64, so some bytes may still wait in the buffer; Tell counts them
        // as written.
        EXPECT_EQ(ar.Tell(), 400u);
    }
    EXPECT_EQ(f.GetLength(), 400u);
    f.SeekToBegin();
    CArchive in(&f, CArchive::load, 64);
    uint32_t v = 0;
    in >> v;
    // Number 50 starts at byte 4 * 50 = 200. Reading number 0 already took 4 bytes, which leaves
    // 196 to skip.
    EXPECT_TRUE(in.Skip(4 * 50 - 4));
    in >> v;
    EXPECT_EQ(v, 50u);
    EXPECT_EQ(in.Tell(), 204u);
    // The archive may have read the file beyond byte 204. Flushing a loading archive moves the
    // file back to the first byte not yet taken, so other code can go on from there.
    in.Flush();
    EXPECT_EQ(f.GetPosition(), 204u) << "the read-ahead is given back";
    // What is left, inside the read-ahead and beyond it.
    EXPECT_TRUE(in.HasBytes(196));
    // 400 - 204 = 196 bytes are left, so 197 is one too many.
    EXPECT_FALSE(in.HasBytes(197));
    in >> v;
    EXPECT_TRUE(in.HasBytes(4)) << "answered from the read-ahead";
    EXPECT_TRUE(in.HasBytes(192));
    EXPECT_FALSE(in.HasBytes(193));
    // At position 208 this count would wrap to 207 if it were added, and look as if it fitted.
    EXPECT_FALSE(in.HasBytes(UINT64_MAX));
    EXPECT_FALSE(in.Skip(UINT64_MAX)) << "a count that would wrap the position";
    // The refused skip still used up what there was: the position went from 208 to the end.
    EXPECT_EQ(in.Tell(), 400u);
    EXPECT_TRUE(in.HasBytes(0));
    EXPECT_FALSE(in.HasBytes(1));
}

// A loading archive counts the file's position instead of asking for it: after refills, reads
// larger than its buffer that bypass it, a skip past it and a flush, Tell still matches what
// was taken, and a move of the file before the first read is seen.
TEST(CArchiveTest, TellCountsTheFilePositionAcrossEveryKindOfRead)
{
    zirktest::TempDir dir;
    F f;
    ASSERT_TRUE(f.Open(dir / "t", F::modeCreate | F::modeReadWrite | F::shareExclusive));
    std::vector<char> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    f.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    f.Seek(10, CFile::begin);
    CArchive in(&f, CArchive::load, 64);
    f.Seek(20, CFile::begin); // still before the first read
    // The file stood at 10 when the archive was built, so the start of the count must not be fixed
    // by the constructor.
    EXPECT_EQ(in.Tell(), 20u);
    std::vector<char> got(300);
    uint64_t at = 20;
    // The position runs 20, 27, 87, 287, 290, 354. The read of 200 is larger than the 64-byte
    // buffer, and the others mix buffered bytes with refills.
    for (unsigned count : {7u, 60u, 200u, 3u, 64u}) { // refills, and reads past the buffer
        ASSERT_EQ(in.Read(got.data(), count), count);
        EXPECT_EQ(got[0], bytes[at]);
        at += count;
        EXPECT_EQ(in.Tell(), at) << "after a read of " << count;
    }
    // 100 bytes are more than the buffer can hold, so part of the skip has to move the file
    // itself, and the count has to follow.
    EXPECT_TRUE(in.Skip(100));
    at += 100;
    EXPECT_EQ(in.Tell(), at);
    ASSERT_EQ(in.Read(got.data(), 5), 5u);
    EXPECT_EQ(got[0], bytes[at]);
    at += 5;
    in.Flush();
    EXPECT_EQ(in.Tell(), at);
    EXPECT_EQ(f.GetPosition(), at);
    EXPECT_EQ(in.Read(got.data(), 300), 300u);
    // The position was 459 before the two last reads, so this one gets 1000 - 459 - 300 = 241
    // bytes. Read returns the smaller count where the >> operator would throw.
    EXPECT_EQ(in.Read(got.data(), 300), 1000 - at - 300) << "a short read at the end";
    EXPECT_EQ(in.Tell(), 1000u);
}

// Take returns a pointer into the archive's own buffer instead of copying, or null when the count
// exceeds the 64-byte buffer or the rest of the file. The accepted counts, 10 + 50 + 30 + 64 + 46,
// add up to the 200 bytes written.
TEST(CArchiveTest, TakeHandsOutTheReadAheadInPlace)
{
    zirktest::TempDir dir;
    F f;
    ASSERT_TRUE(f.Open(dir / "t", F::modeCreate | F::modeReadWrite | F::shareExclusive));
    std::vector<char> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    f.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    f.Seek(0, CFile::begin);
    CArchive in(&f, CArchive::load, 64);
    const struct {
        const char* name;
        unsigned count;
        bool taken;
    } cases[] = {
        {"from an empty read-ahead", 10, true},
        {"inside the read-ahead", 50, true},
        {"across its end: the rest moves to the front", 30, true},
        {"larger than the read-ahead", 65, false},
        {"read in pieces after a refusal", 64, true},
        {"what is left", 46, true},
        {"past the end of the file", 1, false},
    };
    uint64_t at = 0;
    for (const auto& c : cases) {
        const uint8_t* taken = in.Take(c.count);
        EXPECT_EQ(taken != nullptr, c.taken) << c.name;
        if (taken) {
            // Compared before the next Take, which may refill the buffer and overwrite what the
            // pointer leads to.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken), c.count), std::string(&bytes[at], c.count))
                << c.name;
            at += c.count;
        }
        EXPECT_EQ(in.Tell(), at) << c.name << ": a refusal takes nothing";
    }
    // Near the end a refusal keeps the bytes for a plain read.
    f.Seek(190, CFile::begin);
    CArchive tail(&f, CArchive::load, 64);
    // Only 10 bytes remain from position 190, one fewer than asked for.
    EXPECT_EQ(tail.Take(11), nullptr);
    char rest[10];
    ASSERT_EQ(tail.Read(rest, 10), 10u);
    EXPECT_EQ(std::string(rest, 10), std::string(&bytes[190], 10));
}

// A large read-ahead reads the file to a page-aligned address and moves what is left in front
// of it; a rest longer than the room there goes to the buffer's start. Either way every take,
// and a peek with its advance, hands out the file's bytes in order.
TEST(CArchiveTest, ALargeReadAheadReadsToAlignedMemoryAndKeepsTheBytesInOrder)
{
    zirktest::TempDir dir;
    F f;
    ASSERT_TRUE(f.Open(dir / "t", F::modeCreate | F::modeReadWrite | F::shareExclusive));
    std::vector<char> bytes(200 * 1024);
    // With i * 7 alone the bytes would repeat every 256 and a block misplaced by a whole page
    // would go unnoticed. The i / 251 term makes bytes 4096 apart differ by 16 or 17.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    f.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    f.SeekToBegin();
    constexpr unsigned kBuffer = 16 * 1024;
    CArchive in(&f, CArchive::load, kBuffer);
    // Sizes that leave rests shorter and longer than a page, and the whole read-ahead.
    const unsigned sizes[] = {10000, 5000, 3000, kBuffer, 113, 7000, 49, 9000, 4096, 12000};
    uint64_t at = 0;
    int alignedRefills = 0;
    for (int round = 0; at < bytes.size(); ++round) {
        // Capped at what is left, so the last round ends exactly at the end of the file and the
        // loop stops.
        const unsigned count = std::min<unsigned>(sizes[round % std::size(sizes)], bytes.size() - at);
        // Asked before the take, because the checks below need to know how much was left over from
        // the round before.
        const unsigned rest = in.Buffered();
        const uint8_t* taken = nullptr;
        if (round % 2 == 0) {
            taken = in.Take(count);
        } else if (rest >= count) {
            // Odd rounds use the two-step way, but only when the whole count is buffered already;
            // otherwise Take does the refill.
            taken = in.Peek();
            in.Advance(count);
        } else {
            taken = in.Take(count);
        }
        ASSERT_NE(taken, nullptr) << "round " << round;
        ASSERT_EQ(std::memcmp(taken, &bytes[at], count), 0) << "round " << round << " at " << at;
        // Looks only at rounds that had to refill, whose rest fits in one page, and that stay
        // clear of the end of the file. There taken + rest is the first newly read byte and must
        // lie on a page boundary. If the first refill brings the full 16384 bytes, takes of 10000
        // and 5000 leave 1384, so the third take starts 1384 bytes before a boundary.
        if (rest < count && rest <= 4096 && at + count < bytes.size() - kBuffer) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(taken + rest) % 4096, 0u) << "round " << round;
            ++alignedRefills;
        }
        at += count;
        ASSERT_EQ(in.Tell(), at) << "round " << round;
    }
    // Without this count the alignment check could pass by never having run.
    EXPECT_GT(alignedRefills, 3);
    EXPECT_EQ(in.Take(kBuffer + 1), nullptr) << "longer than the read-ahead";
    EXPECT_EQ(in.Take(1), nullptr) << "past the end";
}

// Each field is stored low byte first: 2026 is 0x07EA, giving EA 07, and month 12 gives 0C 00.
// Serializing to memory and through an archive must yield the same 16 bytes.
TEST(CSystemTimeTest, SixteenBytesInFieldOrder)
{
    zirktest::TempDir dir;
    CSystemTime t(SYSTEMTIME{2026, 12, 1, 14, 15, 16, 17, 999});
    char raw[16];
    t.Serialize(raw);
    EXPECT_EQ(std::string(raw, 4), std::string("\xEA\x07\x0C\x00", 4));
    F f;
    ASSERT_TRUE(f.Open(dir / "t", F::modeCreate | F::modeReadWrite | F::shareExclusive));
    {
        CArchive ar(&f, CArchive::store);
        t.Serialize(ar);
    }
    EXPECT_EQ(zirktest::ReadFile(dir / "t"), std::string(raw, 16));
    f.SeekToBegin();
    CArchive in(&f, CArchive::load);
    CSystemTime back;
    back.Reset();
    back.Serialize(in);
    EXPECT_TRUE(back == t);
}

// Months count from 1 in the record and from 0 in a tm, years from 0 against from 1900.
std::tm Tm(int year, int mon, int mday, int wday, int hour, int min, int sec)
{
    // Fields without a parameter stay 0, tm_isdst among them, so the -1 expected after the way
    // back can only come from the conversion.
    std::tm t{};
    t.tm_year = year;
    t.tm_mon = mon;
    t.tm_mday = mday;
    t.tm_wday = wday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

// Year 126 becomes 1900 + 126 = 2026 and month 11 becomes 12. The weekday stands before the day in
// SYSTEMTIME but after it in Tm, hence 31, 4 on one side and 4, 31 on the other. A tm has no place
// for milliseconds, so they are passed separately and not compared on the way back.
TEST(CSystemTimeTest, TmConversionsAreOneAnothersInverse)
{
    const struct {
        std::tm tm;
        unsigned ms;
        SYSTEMTIME expected;
    } cases[] = {
        {Tm(126, 11, 31, 4, 23, 59, 59), 999, SYSTEMTIME{2026, 12, 4, 31, 23, 59, 59, 999}},
        {Tm(70, 0, 1, 4, 0, 0, 0), 0, SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0}},
        {Tm(124, 1, 29, 4, 2, 1, 60), 7, SYSTEMTIME{2024, 2, 4, 29, 2, 1, 60, 7}}, // a leap second
    };
    for (const auto& c : cases) {
        const CSystemTime got(SystemTimeFromTm(c.tm, c.ms));
        EXPECT_TRUE(got == CSystemTime(c.expected)) << got.wYear << "-" << got.wMonth << "-" << got.wDay;
        const std::tm back = TmFromSystemTime(got);
        EXPECT_EQ(back.tm_year, c.tm.tm_year);
        EXPECT_EQ(back.tm_mon, c.tm.tm_mon);
        EXPECT_EQ(back.tm_mday, c.tm.tm_mday);
        EXPECT_EQ(back.tm_wday, c.tm.tm_wday);
        EXPECT_EQ(back.tm_hour, c.tm.tm_hour);
        EXPECT_EQ(back.tm_min, c.tm.tm_min);
        EXPECT_EQ(back.tm_sec, c.tm.tm_sec);
        EXPECT_EQ(back.tm_isdst, -1) << "mktime decides on summer time";
    }
}

} // namespace
