/*
 * Checks CLogExtFile, which maps message numbers to record offsets in a log, through the exact
 * bytes of its index files. An index is a 16-byte header holding the table end, then 16-byte
 * elements (number, offset, length), 16-byte areas that shift offsets, and a tail. Some tests let
 * the class write an index and compare the bytes; others build bytes with the support helpers,
 * damaged ones too, and open them. A position is a byte place in the index, an offset one in the
 * log. The later tests hold one index open in several objects, threads and forked processes, where
 * areas and tail reach the file when the writer closes.
 */
#include "IndexTestSupport.h"

#include "storage/CDiskManager.h"
#include "storage/COpenFileRegistry.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace indextest;

namespace {

constexpr uint64_t kNone = CLogExtFile::kNotFound;

// Numbers 100..199, then 300..399; element i names a record at 4 + 50 i of 50 bytes.
std::vector<Element> TwoRuns()
{
    std::vector<Element> elements;
    // Element 99 is number 199 at offset 4954 and element 100 is number 300 at 5004, so the
    // numbers have a gap but the offsets have none.
    for (uint32_t i = 0; i < 200; ++i)
        elements.push_back({i < 100 ? 100 + i : 200 + i, 4 + 50 * i, 50});
    return elements;
}

} // namespace

// Fixes the file format byte by byte, then reads the same file back. The offsets chain as records
// in a log do: 4 + 59 = 63 and 63 + 60 = 123.
TEST(CLogExtFileTest, WrittenIndexHasItsElementsAreaAndTail)
{
    zirktest::TempDir dir;
    {
        CLogExtFile index("test");
        // Opening by the log's name creates the index beside it, with the extension replaced by
        // .lif.
        ASSERT_EQ(index.Open(dir / "small.otr", 1, 1), 1) << index.GetError();
        EXPECT_EQ(index.GetFilePath(), dir / "small.lif");
        index.WriteElement(10, 4, 59);
        index.WriteElement(11, 63, 60);
        index.WriteElement(12, 123, 49);
        // Close writes the area and the tail and fills in the table end, 16 + 3 * 16 = 64, so the
        // byte comparison has to come after it.
        index.Close();
    }
    // header (table end 64), three elements, one area {16, 4, 48}, tail (1 area, table end 64)
    const std::string expected =
        std::string("LIF\0" "2.0\0", 8) + Bytes().U32(0).U32(64).Str() +
        Bytes().U64(10).U32(4).U32(59).U64(11).U32(63).U32(60).U64(12).U32(123).U32(49).Str() +
        Bytes().U32(16).U32(4).U32(48).U32(0).Str() +
        Bytes().U32(0).U16(1).U16(1).U32(0).U32(64).U32(0x4C494654).Str();
    EXPECT_EQ(zirktest::ReadFile(dir / "small.lif"), expected);

    CLogExtFile index("test");
    ASSERT_EQ(index.Open(dir / "small.lif", 0, 0), 1) << index.GetError();
    uint64_t first = 0, last = 0;
    ASSERT_EQ(index.GetAreas(first, last), 1);
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(last, 12u);
    EXPECT_EQ(index.GetElementCnt(), 3u);
    // Element 11 is the second one, so its position is 16 + 16 = 32. GetOffsetFore reads the
    // element that ends at the given position and moves the position to its start: from 32 it
    // answers element 10 and leaves 16, where the table begins.
    uint64_t position = 0;
    EXPECT_EQ(index.GetOffset(11, &position), 63u);
    EXPECT_EQ(position, 32u);
    EXPECT_EQ(index.GetOffsetFore(position), 4u);
    EXPECT_EQ(position, 16u);
    EXPECT_EQ(index.GetOffsetFore(position), kNone) << "nothing before the first element";
    // Running out of elements sets the position to 0, which differs from 16, the position of the
    // first element.
    EXPECT_EQ(position, 0u);
    index.Close();
    // A closed index counts no elements, so nothing of the old file lingers in the object.
    EXPECT_EQ(index.GetElementCnt(), 0u);
}

// A lookup starts at an estimated element and steps back from there. The three indexes make the
// estimate right, too far along, or too low because numbers repeat.
TEST(CLogExtFileTest, Lookups)
{
    zirktest::TempDir dir;
    // Every fourth number, from 0 to 396; element i names a record at 4 + 50 i.
    std::vector<Element> fourths;
    for (uint32_t i = 0; i < 100; ++i)
        fourths.push_back({4 * i, 4 + 50 * i, 50});
    const std::vector<Element> repeats{{10, 4, 50}, {10, 54, 50}, {10, 104, 50}, {10, 154, 50}, {20, 204, 50},
                                       {30, 254, 50}};
    zirktest::WriteFile(dir / "runs.lif", IndexBytes(TwoRuns()));
    zirktest::WriteFile(dir / "fourths.lif", IndexBytes(fourths));
    zirktest::WriteFile(dir / "repeats.lif", IndexBytes(repeats));

    struct Case {
        const char* index;
        uint64_t number;
        bool exact;
        uint64_t found;    // kNone: nothing
        uint32_t element;  // index of the element answered
        const char* what;
    };
    // Trace for 5 in "fourths": the estimate is element 5, holding 20; stepping back meets 16, 12
    // and 8, and then 4, which is too low, so 8 is answered even though the lookup is exact. For 1
    // the estimate already holds 4 and the next step back meets 0, so no higher number was met on
    // the way and nothing is found. These answers are pinned as they are; a change to the search
    // must keep them.
    const Case cases[] = {
        {"runs", 100, true, 100, 0, "the first"},
        {"runs", 150, true, 150, 50, "within the contiguous run"},
        {"runs", 199, true, 199, 99, "the end of the run"},
        {"runs", 300, true, 300, 100, "after the gap, far from the estimate"},
        {"runs", 350, true, 350, 150, "after the gap"},
        {"runs", 399, true, 399, 199, "the last"},
        {"runs", 205, true, 300, 100, "missing, just after the run: the next higher met stepping back"},
        {"runs", 250, true, 300, 100, "missing, in the middle of the gap: the next higher met stepping back"},
        {"runs", 99, true, kNone, 0, "below the first, exact"},
        {"runs", 7, false, 100, 0, "below the first, not exact: the first"},
        {"runs", 400, true, kNone, 0, "above the last"},
        {"runs", UINT64_MAX, true, kNone, 0, "the largest number"},
        // The estimate of n is element n here, which holds 4 n.
        {"fourths", 1, true, kNone, 0, "missing, the next higher at the estimate: nothing"},
        {"fourths", 5, true, 8, 2, "missing, the next higher met stepping back"},
        {"fourths", 200, true, 200, 50, "far before its estimate"},
        {"fourths", 201, true, 204, 51, "missing, far before its estimate: the next higher met stepping back"},
        {"fourths", 395, true, kNone, 0, "missing, the next higher is the last, where the estimate stops"},
        {"fourths", 396, true, 396, 99, "the last"},
        {"repeats", 12, true, kNone, 0, "missing, the estimate lower: a higher one after it is no answer"},
        {"repeats", 20, true, 20, 4, "after the estimate"},
    };
    std::map<std::string, CLogExtFile> indexes;
    // try_emplace builds each index inside its map node from the name "test", so an index object
    // is neither copied nor moved.
    for (const char* name : {"runs", "fourths", "repeats"})
        ASSERT_EQ(indexes.try_emplace(name, "test").first->second.Open(dir / (std::string(name) + ".lif"), 0, 0), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + ": " + c.what);
        // The position starts at 1 so that a 0 after a failed lookup shows that the call itself
        // reset it.
        uint64_t found = 0, position = 1;
        const uint64_t offset = indexes.at(c.index).GetOffset(c.number, found, &position, c.exact);
        EXPECT_EQ(found, c.found);
        if (c.found == kNone) {
            EXPECT_EQ(offset, kNone);
            EXPECT_EQ(position, 0u);
            continue;
        }
        EXPECT_EQ(offset, 4u + 50 * c.element);
        // The position is compared for exact lookups: element 50 must be at 16 + 16 * 50 = 816.
        // For the inexact case the offset and the number found are compared.
        if (c.exact) {
            EXPECT_EQ(position, 16u + 16 * c.element);
        }
    }
    // Every number an index holds is found.
    for (const Element& e : TwoRuns())
        ASSERT_EQ(indexes.at("runs").GetOffset(e.number), e.offset) << e.number;
    // Here the estimate lies past the wanted element for each number but 0, so this walks the
    // stepping back over the whole table.
    for (const Element& e : fourths)
        ASSERT_EQ(indexes.at("fourths").GetOffset(e.number), e.offset) << e.number;
}

// Each damaged file must fail with its own error text, both in GetError and in the trace log, and
// must leave the object closed and the path free.
TEST(CLogExtFileTest, OpenErrors)
{
    zirktest::TempDir dir;
    // With the header this element ends at 32, the correct table end for the cases below; most of
    // them change one value around it.
    const std::string one = Elements({{5, 4, 60}});
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    // In "tail past the file" the file has 16 + 16 + 16 + 20 = 68 bytes; a table end of 48 leaves
    // 20, enough for the tail but not for its area as well. In "area past the table" the area
    // covers 16 to 48 while the table ends at 32.
    const Case cases[] = {
        {"empty file", "", "Error file format: Invalid Signature."},
        {"wrong signature", "LIX" + IndexBytes({{5, 4, 60}}).substr(3), "Error file format: Invalid Signature."},
        {"header cut short", IndexHeader(32).substr(0, 10), "Error file format: file size error."},
        {"header alone", IndexHeader(16), "Error file format: file size error."},
        {"no tail", IndexHeader(48) + Elements({{5, 4, 60}, {6, 64, 60}}),
         "Error file format: can't find magic number in version 2.0."},
        {"unknown version", IndexHeader(32, "3.0") + one + Area(16, 4, 16) + Tail(1, 32),
         "Error file format: incompatible version."},
        {"tail without table end", IndexHeader(32) + one + Area(16, 4, 16) + Tail(1, 0),
         "Error file format: missing tail info."},
        {"version 1.0 without table end", IndexHeader(0, "1.0") + one, "Error file format: missing tail info."},
        {"version 1.0 of no element", IndexHeader(16, "1.0"), "log count is 0."},
        {"tail past the file", IndexHeader(32) + one + Area(16, 4, 16) + Tail(1, 48),
         "Error file format: table end 48 out of range."},
        {"version 1.0 table end past the file", IndexHeader(64, "1.0") + one,
         "Error file format: table end 64 out of range."},
        {"area past the table", IndexHeader(32) + one + Area(16, 4, 32) + Tail(1, 32),
         "Error file format: area at 16 out of range."},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that text logged by an earlier case cannot satisfy the
        // search below.
        TraceLogCapture log;
        zirktest::WriteFile(dir / "bad.lif", c.bytes);
        CLogExtFile index("test");
        EXPECT_EQ(index.Open(dir / "bad.lif", 0, 0), 0) << c.what;
        EXPECT_EQ(index.GetError(), c.error) << c.what;
        EXPECT_FALSE(index.IsOpen()) << c.what;
        const std::string text = log.Text();
        EXPECT_NE(text.find("CLogExtFile::Open"), std::string::npos) << c.what;
        EXPECT_NE(text.find(c.error), std::string::npos) << c.what << "\n" << text;
        // The path is free again: the failed open released it.
        zirktest::WriteFile(dir / "bad.lif", IndexBytes({{5, 4, 60}}));
        // The same object is opened again on purpose: a failed open may leave neither a hold on
        // the path nor state that spoils the next one.
        EXPECT_EQ(index.Open(dir / "bad.lif", 0, 0), 1) << c.what << ": " << index.GetError();
    }
    CLogExtFile index("test");
    EXPECT_EQ(index.Open(dir / "missing.lif", 0, 0), 0);
    // The / of the directory binds tighter than +, so the full path is formed before the text is
    // joined.
    EXPECT_EQ(index.GetError(), "open ext file " + dir / "missing.lif" + " error: No such file or directory (errcode:2)");
    EXPECT_EQ(index.Open(dir / "missing.lif", 1, 0), 0) << "writing without create needs the file";
}

// One element is the smallest index that opens, and its first and last number are the same.
TEST(CLogExtFileTest, IndexOfOneElementOpens)
{
    zirktest::TempDir dir;
    {
        CLogExtFile index("test");
        ASSERT_EQ(index.Open(dir / "one.lif", 1, 1), 1);
        index.WriteElement(42, 4, 70);
        index.Close();
    }
    EXPECT_EQ(zirktest::ReadFile(dir / "one.lif"), IndexBytes({{42, 4, 70}}));
    // Also one written without a tail, its table end in the header.
    zirktest::WriteFile(dir / "old.lif", IndexHeader(32) + Elements({{42, 4, 70}}));
    // Without a tail, old.lif is 32 bytes long, less than a header and a tail together (16 + 20),
    // and it still opens. The "no tail" case of OpenErrors, 48 bytes with two elements, is
    // refused.
    for (const char* name : {"one.lif", "old.lif"}) {
        CLogExtFile index("test");
        ASSERT_EQ(index.Open(dir / name, 0, 0), 1) << name << ": " << index.GetError();
        uint64_t first = 0, last = 0;
        ASSERT_EQ(index.GetAreas(first, last), 1) << name;
        EXPECT_EQ(first, 42u);
        EXPECT_EQ(last, 42u);
        EXPECT_EQ(index.GetOffset(42), 4u) << name;
        EXPECT_EQ(index.GetOffset(43), kNone) << name;
    }
}

// Appending writes over the old area and tail and puts both back behind the longer table.
TEST(CLogExtFileTest, AppendingAddsAnArea)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "a.lif", IndexBytes({{1, 4, 60}, {2, 64, 60}, {3, 124, 60}}));
    {
        CLogExtFile index("test");
        ASSERT_EQ(index.Open(dir / "a.lif", 1, 0), 1) << index.GetError();
        EXPECT_EQ(index.GetTableEnd(), 64u) << "an existing index keeps its table";
        // The new elements must start at 64, directly after the third element, which is where the
        // old area begins; anywhere else they would leave a hole or overwrite elements.
        index.Seek(index.GetTableEnd(), CFile::begin);
        index.WriteElement(4, 184, 60);
        index.WriteElement(5, 244, 60);
        index.Close();
    }
    // The two new elements get an area of their own, 64 to 96, although it adds the same 4 as the
    // first. The table end moves from 64 to 96 in both the header and the tail.
    EXPECT_EQ(zirktest::ReadFile(dir / "a.lif"),
              IndexHeader(96) + Elements({{1, 4, 60}, {2, 64, 60}, {3, 124, 60}, {4, 184, 60}, {5, 244, 60}}) +
                  Area(16, 4, 48) + Area(64, 4, 32) + Tail(2, 96));
    CLogExtFile index("test");
    ASSERT_EQ(index.Open(dir / "a.lif", 0, 0), 1) << index.GetError();
    EXPECT_EQ(index.GetOffset(5), 244u);
}

TEST(CLogExtFileTest, AreasMoveOffsets)
{
    zirktest::TempDir dir;
    // Elements 1 and 2 as stored; 3 and 4 moved by 1000 - 4.
    zirktest::WriteFile(dir / "m.lif", IndexHeader(80) + Elements({{1, 4, 60}, {2, 64, 60}, {3, 4, 70}, {4, 74, 70}}) +
                                           Area(16, 4, 32) + Area(48, 1000, 32) + Tail(2, 80));
    CLogExtFile index("test");
    ASSERT_EQ(index.Open(dir / "m.lif", 0, 0), 1) << index.GetError();
    EXPECT_EQ(index.GetOffset(2), 64u);
    // Element 3 is at position 48, in the area that starts there with 1000. Its stored 4 becomes 4
    // + 1000 - 4 = 1000, and element 4's stored 74 becomes 1070.
    EXPECT_EQ(index.GetOffset(3), 1000u);
    EXPECT_EQ(index.GetOffset(4), 1070u);
    // 80 is the table end, so stepping back from it gives the last element, with its area applied
    // as in a lookup.
    uint64_t position = 80;
    EXPECT_EQ(index.GetOffsetFore(position), 1070u);
    index.Close();

    // An element that no area covers cannot be read.
    TraceLogCapture log;
    zirktest::WriteFile(dir / "m.lif", IndexHeader(48) + Elements({{1, 4, 60}, {2, 64, 60}}) + Area(16, 4, 16) +
                                           Tail(1, 48));
    // The open succeeds because the area lies within the table; that element 2 is left uncovered
    // shows only when it is read.
    ASSERT_EQ(index.Open(dir / "m.lif", 0, 0), 1) << index.GetError();
    EXPECT_EQ(index.GetOffset(2), kNone);
    uint64_t first = 0, last = 0;
    // The last number comes from the uncovered element at position 32, so no range can be given at
    // all.
    EXPECT_EQ(index.GetAreas(first, last), 0);
    index.Close();
    EXPECT_NE(log.Text().find("Fixed element error, can't find add offset in ext info. dst offset:32"), std::string::npos);
}

// A block of elements before a position is what stepping back one element at a time gives,
// with the position left where the steps leave it.
TEST(CLogExtFileTest, BlockBeforeAPositionMatchesSteppingBack)
{
    // The expected values are computed with GetOffsetFore rather than written down, so the two
    // methods are held to each other, also at odd positions.
    zirktest::TempDir dir;
    // Elements 1 to 3 as stored, 4 and 5 moved by 1000 - 4; in "gap" no area covers 3.
    const std::string elements = Elements({{1, 4, 60}, {2, 64, 60}, {3, 124, 60}, {4, 4, 70}, {5, 74, 70}});
    zirktest::WriteFile(dir / "whole.lif", IndexHeader(96) + elements + Area(16, 4, 48) + Area(64, 1000, 32) + Tail(2, 96));
    // The first area ends at 48, which leaves element 3, at position 48 to 64, between the areas.
    zirktest::WriteFile(dir / "gap.lif", IndexHeader(96) + elements + Area(16, 4, 32) + Area(64, 1000, 32) + Tail(2, 96));
    struct Case {
        const char* what;
        const char* file;
        uint64_t position;
        size_t max;
    } cases[] = {
        {"all, room to spare", "whole.lif", 96, 10},
        {"fewer than there are", "whole.lif", 96, 2},
        {"exactly down to the first", "whole.lif", 80, 4},
        {"from the first element", "whole.lif", 16, 3},
        {"from position 0", "whole.lif", 0, 3},
        {"not on an element", "whole.lif", 90, 3},
        {"past the table", "whole.lif", 112, 3},
        {"an element in no area", "gap.lif", 96, 10},
        {"stops before that element", "gap.lif", 96, 2},
        {"below that element", "gap.lif", 48, 10},
    };
    TraceLogCapture log; // the element in no area is logged
    for (const Case& c : cases) {
        CLogExtFile index("test");
        ASSERT_EQ(index.Open(dir / c.file, 0, 0), 1) << c.what << ": " << index.GetError();
        uint64_t stepped = c.position;
        std::vector<uint64_t> expected;
        // The size is tested before the step, because one more GetOffsetFore would move the
        // position too far. From 80 with a maximum of 4 the position ends at 16; with room to
        // spare a further step finds nothing and leaves 0.
        for (uint64_t offset; expected.size() < c.max && (offset = index.GetOffsetFore(stepped)) != kNone;)
            expected.push_back(offset);
        uint64_t position = c.position;
        std::vector<uint64_t> offsets(c.max);
        // The buffer has room for the maximum before the call, and is then cut to the number of
        // offsets returned so that the vectors compare equal.
        offsets.resize(index.GetOffsetsFore(position, offsets.data(), c.max));
        EXPECT_EQ(offsets, expected) << c.what;
        EXPECT_EQ(position, stepped) << c.what;
    }
}

// A version 1.0 index has neither areas nor tail: the table end comes from the header, offsets are
// used unchanged, and GetAreas still reports one range.
TEST(CLogExtFileTest, VersionOneIndexReadsAsStored)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "v1.lif", IndexHeader(48, "1.0") + Elements({{8, 4, 60}, {9, 64, 60}}));
    CLogExtFile index("test");
    ASSERT_EQ(index.Open(dir / "v1.lif", 0, 0), 1) << index.GetError();
    EXPECT_EQ(index.GetVersion(), "1.0");
    uint64_t first = 0, last = 0;
    ASSERT_EQ(index.GetAreas(first, last), 1);
    EXPECT_EQ(last, 9u);
    EXPECT_EQ(index.GetOffset(9), 64u);
}

namespace {

// Opens an index in a child process, which holds it until Finish. The child answers the
// element count of a reader, 1 for a writer, or the error text.
class OpenInChild {
public:
    // Two pipes join the processes: m_answer carries the child's result, and closing m_done tells
    // the child to let go of the index.
    OpenInChild(const std::string& path, int write)
    {
        if (pipe(m_answer) != 0 || pipe(m_done) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            close(m_answer[0]);
            // The child must close its copy of this write end, or its read below would not see the
            // end of the pipe when the parent closes its own.
            close(m_done[1]);
            CLogExtFile index("child");
            const bool opened = index.Open(path, write, 0) == 1;
            const std::string answer =
                !opened ? index.GetError() : write ? "1" : std::to_string(index.GetElementCnt());
            (void)!::write(m_answer[1], answer.data(), answer.size());
            // Closing the write end ends the answer: Answer reads until the end of the pipe, not
            // to a length.
            close(m_answer[1]);
            // This read blocks until Finish closes the other end, and the index stays open
            // meanwhile, which is what lets the parent test against it.
            char wait = 0;
            (void)!read(m_done[0], &wait, 1);
            index.Close();
            // _exit skips the exit handlers and stdio buffers copied from the parent, which would
            // otherwise run or be flushed twice.
            _exit(0);
        }
        // The parent drops its copy of the write end as well; while it is open, the loop in Answer
        // cannot reach the end of the pipe.
        close(m_answer[1]);
        close(m_done[0]);
    }
    ~OpenInChild() { Finish(); }

    // Blocks until the child has tried to open the index, so once it returns the child's hold on
    // the file, or its refusal, is settled.
    std::string Answer()
    {
        std::string answer;
        char buffer[256];
        for (ssize_t got; (got = read(m_answer[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<size_t>(got));
        return answer;
    }

    void Finish()
    {
        // Covers a child that was not started (-1) and one already waited for (0), so the
        // destructor may follow an explicit Finish.
        if (m_child <= 0)
            return;
        close(m_done[1]);
        close(m_answer[0]);
        int status = 0;
        waitpid(m_child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        m_child = 0;
    }

private:
    pid_t m_child = -1;
    int m_answer[2] = {-1, -1};
    int m_done[2] = {-1, -1};
};

} // namespace

// Readers share an index, in threads and processes, also beside its writer; writers exclude
// each other: a second one waits in another thread and is refused in this thread and in
// another process.
TEST(CLogExtFileTest, ReadersShareWritersExcludeEachOther)
{
    zirktest::TempDir dir;
    const std::string path = dir / "shared.lif";
    const std::vector<Element> elements{{1, 4, 60}, {2, 64, 60}, {3, 124, 60}};
    enum class Where { thisThread, otherThread, otherProcess };
    enum class Outcome { opens, waits, refused };
    struct Case {
        const char* what;
        int firstWrites;
        int secondWrites;
        Where where;
        Outcome outcome;
    };
    const Case cases[] = {
        {"two readers in one thread", 0, 0, Where::thisThread, Outcome::opens},
        {"two readers in two threads", 0, 0, Where::otherThread, Outcome::opens},
        {"two readers in two processes", 0, 0, Where::otherProcess, Outcome::opens},
        {"a reader beside a writer in one thread", 1, 0, Where::thisThread, Outcome::opens},
        {"a reader beside a writer in another thread", 1, 0, Where::otherThread, Outcome::opens},
        {"a reader beside a writer in another process", 1, 0, Where::otherProcess, Outcome::opens},
        {"a writer beside a reader in another process", 0, 1, Where::otherProcess, Outcome::opens},
        {"a second writer in one thread", 1, 1, Where::thisThread, Outcome::refused},
        {"a second writer in another thread", 1, 1, Where::otherThread, Outcome::waits},
        {"a second writer in another process", 1, 1, Where::otherProcess, Outcome::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh for each case, as a writer in the case before may have rewritten the
        // file.
        zirktest::WriteFile(path, IndexBytes(elements));
        CLogExtFile first("first");
        ASSERT_EQ(first.Open(path, c.firstWrites, 0), 1) << first.GetError();
        // The same thread is refused with a text of its own, since waiting there would block on
        // itself; another process gets the system's busy error.
        const std::string refusal = c.where == Where::thisThread
                                        ? "ext file " + path + " is already open in this thread."
                                        : "open ext file " + path + " error: Device or resource busy (errcode:16)";
        // A reader answers the elements on disk, also those of an index a writer holds.
        const std::string opened = c.secondWrites ? "1" : "3";
        if (c.where == Where::otherProcess) {
            OpenInChild child(path, c.secondWrites);
            EXPECT_EQ(child.Answer(), c.outcome == Outcome::opens ? opened : refusal);
            child.Finish();
        } else if (c.where == Where::thisThread) {
            CLogExtFile second("second");
            // The path is spelled differently on purpose: both spellings must count as one file,
            // and the refusal must name it in the plain form.
            const int result = second.Open(dir / "./shared.lif", c.secondWrites, 0);
            EXPECT_EQ(result == 1 ? (c.secondWrites ? "1" : std::to_string(second.GetElementCnt())) : second.GetError(),
                      c.outcome == Outcome::opens ? opened : refusal);
            if (result == 1 && !c.secondWrites) {
                EXPECT_EQ(ReadElements(second), ReadElements(first));
            }
        } else {
            std::atomic<bool> firstClosed{false}, secondOpened{false};
            std::atomic<int> result{-1};
            std::thread other([&] {
                CLogExtFile second("second");
                result = second.Open(path, c.secondWrites, 0);
                secondOpened = true;
                // Checked right after the open: a waiting writer must find the first one closed,
                // and a reader that opens at once must find it still open.
                EXPECT_EQ(firstClosed.load(), c.outcome == Outcome::waits);
            });
            if (c.outcome == Outcome::waits) {
                // Gives the second writer time to reach its Open. A thread that starts late makes
                // the check below weaker but cannot make it fail.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_FALSE(secondOpened.load()) << "opened while the first writer held it";
                // Set before Close, because the second writer may get through while Close is still
                // running and would then read false.
                firstClosed = true;
                first.Close();
            }
            // The thread refers to locals of this block, so it has to end before they do.
            other.join();
            EXPECT_EQ(result.load(), 1);
        }
        // In the waiting case this is a second Close of the same object, which must change
        // nothing.
        first.Close();
        EXPECT_EQ(ReadElements(path), (std::vector<CLogExtFile::ExtElement>{{1, 4, 60}, {2, 64, 60}, {3, 124, 60}}))
            << "the index is whole again";
    }
}

// A reader of an index being written takes its whole elements and, asked again for the count,
// those written since: never a part of one. Once the writer closes, it sees the tail.
TEST(CLogExtFileTest, AReaderBesideAWriterSeesEachWrittenElementWhole)
{
    zirktest::TempDir dir;
    const std::string path = dir / "live.lif";
    constexpr uint32_t kCount = 20000;
    // Each field follows from i, so a half-written element or one read from the wrong place does
    // not compare equal. The largest offset, 4 + 77 * 19999 = 1539927, fits in 32 bits.
    auto element = [](uint32_t i) {
        return CLogExtFile::ExtElement{1000 + i, 4 + 77 * i, 49 + i % 28};
    };
    CLogExtFile writer("writer");
    ASSERT_EQ(writer.Open(path, 1, 1), 1);
    CLogExtFile reader("reader");
    ASSERT_EQ(reader.Open(path, 0, 0), 1) << "an index of no element yet, being written";
    EXPECT_EQ(reader.GetElementCnt(), 0u);

    std::atomic<bool> written{false};
    std::thread writing([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            const CLogExtFile::ExtElement e = element(i);
            writer.WriteElement(e.number, e.offset, static_cast<int>(e.length));
        }
        // Set after the last element but before Close, so the reader's final round may run while
        // the tail is being written.
        written = true;
        writer.Close();
    });
    // The newest element and one in the middle, each time the count grows.
    auto sound = [&](unsigned count) {
        CLogExtFile::ExtElement e;
        // A count of 0 is sound as it stands and must not reach count - 1, which would wrap. For a
        // count of 3 this reads the newest element at 16 + 32 = 48 and looks up number 1001, the
        // middle one.
        return count == 0 || (reader.ReadElement(16 + 16 * uint64_t{count - 1}, e) == 1 && e == element(count - 1) &&
                              reader.GetOffset(1000 + count / 2) == element(count / 2).offset);
    };
    unsigned seen = 0;
    for (bool last = false; !last;) {
        // Loaded before the count, so that the last round counts and checks once more after the
        // final element was written.
        last = written.load();
        const unsigned count = reader.GetElementCnt();
        if (count < seen || !sound(count)) {
            // Records the failure and leaves the loop instead of returning: destroying a thread
            // that was not joined would end the whole test program.
            ADD_FAILURE() << "after " << seen << " elements the reader saw " << count << ", not all sound";
            break;
        }
        seen = count;
    }
    writing.join();
    EXPECT_EQ(reader.GetElementCnt(), kCount);
    // One area covers the whole table, 16 * 20000 = 320000 bytes from position 16, and the reader
    // has it without being opened again.
    EXPECT_EQ(reader.GetAreaList(), (std::vector<CLogExtFile::ExtArea>{{16, 4, 16 * kCount, 0}})) << "the tail";
    uint64_t first = 0, last = 0;
    ASSERT_EQ(reader.GetAreas(first, last), 1);
    EXPECT_EQ(last, 1000u + kCount - 1);
}

// A rebuild writes the new index beside the old one: readers read the old elements until the
// new index is renamed in, and one that has it open keeps reading them after.
TEST(CLogExtFileTest, AnIndexBeingRebuiltIsReadAsItWasUntilTheRename)
{
    // Uses two logs of different length and numbering, 5 records from 1 and 8 from 100, so that an
    // old and a new index cannot be mistaken for each other.
    zirktest::TempDir dir;
    const std::string log = dir / "log.otr";
    logtest::WriteLog(log, 1, 5);
    CLogExtFile builder("builder");
    ASSERT_EQ(builder.CreateFromLog(log), 1) << builder.GetError();
    const std::vector<CLogExtFile::ExtElement> old = ReadElements(dir / "log.lif");
    ASSERT_EQ(old.size(), 5u);

    CLogExtFile reader("reader");
    ASSERT_EQ(reader.Open(dir / "log.lif", 0, 0), 1);
    logtest::WriteLog(log, 100, 8);
    bool looked = false;
    ASSERT_EQ(builder.CreateFromLog(log, [&](int) {
        // One look at the first progress call is enough; later calls skip the comparison.
        if (!looked) {
            EXPECT_EQ(ReadElements(dir / "log.lif"), old) << "while the rebuild writes";
        }
        looked = true;
    }),
              1)
        << builder.GetError();
    // Without this the test would pass even if the callback had not run and nothing had been
    // compared during the rebuild.
    EXPECT_TRUE(looked);
    // The rename gives the name to the new file, while the reader's open descriptor still refers
    // to the old one, so even a new count stays at 5. Opening by path gets the new index.
    EXPECT_EQ(ReadElements(reader), old);
    EXPECT_EQ(reader.GetElementCnt(), 5u);
    const std::vector<CLogExtFile::ExtElement> rebuilt = ReadElements(dir / "log.lif");
    ASSERT_EQ(rebuilt.size(), 8u);
    EXPECT_EQ(rebuilt.front().number, 100u);
}

TEST(CLogExtFileTest, WriterIsRegisteredWhileOpen)
{
    zirktest::TempDir dir;
    // The registry is shared by the whole process; a file listed in it is one the disk manager
    // leaves alone, so an entry must last exactly as long as the writer is open.
    COpenFileRegistry& open = *CDiskManager::ProcessOpenFiles();
    CLogExtFile index("test");
    ASSERT_EQ(index.Open(dir / "r.lif", 1, 1), 1);
    EXPECT_TRUE(open.Contains(dir / "r.lif"));
    index.Close();
    EXPECT_FALSE(open.Contains(dir / "r.lif"));
}
