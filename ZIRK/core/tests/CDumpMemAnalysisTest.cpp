/*
 * Writes small heap dump files from JSON descriptions, runs the analysis on them and compares its
 * report or its error box with the expected text. One group of helpers builds the JSON for words,
 * nodes and records, another builds the report lines, so that a case states its input and its
 * result side by side. Dumps come in a plain form, one block of memory, and a container form made
 * of cells with their own start addresses. Callers are named by a stub that puts "f" before the
 * hex address, so no firmware file is needed.
 */
#include "DumpTestSupport.h"
#include "dump/CDumpMemAnalysis.h"

#include <SavedHeapContainer.h>
#include <gtest/gtest.h>

using dumptest::StubNames;

namespace {

// The guard words expected before and after an allocated block; a block lacking either is reported
// as corrupted.
constexpr uint32_t kHead = 0xBEAFDEAD;
constexpr uint32_t kTail = 0xDEADBEAF;

std::string Num(uint64_t v)
{
    return std::to_string(v);
}

// One 32-bit word to place at an address. Numbers are written in decimal, as JSON has no hex form.
std::string Word(uint64_t address, uint64_t value)
{
    return "[" + Num(address) + "," + Num(value) + "]";
}

// One trace node at address at. The cases place nodes 0x18 bytes apart: 0x1800, 0x1818, 0x1830.
std::string Node(uint64_t at, uint32_t block, uint32_t caller, uint32_t size, const std::string& task)
{
    return "[" + Num(at) + "," + Num(block) + "," + Num(caller) + "," + Num(size) + ",\"" + task + "\"]";
}

// The record that leads the analysis to a heap: size of the control table, its offset from the
// control block, the block's address, then the number of nodes and the address of the first.
std::string Record(int columns, int rows, int offset, uint32_t control, uint32_t count, uint32_t array)
{
    return "[" + Num(columns) + "," + Num(rows) + "," + Num(offset) + "," + Num(control) + "," + Num(count) + "," +
           Num(array) + "]";
}

std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

// A plain image of 0x2000 bytes: control block 0x1000 with a 2 x 2 table at +8 that is all
// legal unless words say otherwise, nodes from 0x1800.
std::string Plain(std::vector<std::string> words, const std::vector<std::string>& nodes, uint32_t nodeCount,
                  const std::string& extra = "")
{
    // The four default values, 0x1100, are legal because they are not below the control block's
    // address, 0x1000.
    std::vector<std::string> table = {Word(0x1008, 0x1100), Word(0x100C, 0x1100), Word(0x1010, 0x1100),
                                      Word(0x1014, 0x1100)};
    // The case's own words follow the defaults, so a case can name a table address again to
    // replace its value, as the 0x0FFF at 0x1014 does.
    table.insert(table.end(), words.begin(), words.end());
    // The size 8192 is the 0x2000 bytes of memory. The extra text is placed after the records
    // inside the same object, so it must start with a comma.
    return "{\"form\":\"plain\",\"size\":8192,\"words\":[" + Join(table) + "],\"nodes\":[" + Join(nodes) +
           "],\"records\":[" + Record(2, 2, 8, 0x1000, nodeCount, 0x1800) + "]" + extra + "}";
}

// A block with both guards in place.
std::vector<std::string> Guarded(uint32_t block, uint32_t size)
{
    // The head lies 16 bytes before the block, the tail at the size rounded up to a multiple of 4.
    // Size 5 adds (4 - 1) % 4 = 3 and puts it at +8; size 16 adds 4 % 4 = 0 and keeps it at +16.
    // The outer % 4 stops a whole multiple from gaining a further word.
    return {Word(block - 16, kHead), Word(block + size + (4 - size % 4) % 4, kTail)};
}

std::string Line(uint32_t block, int size, const std::string& task, uint32_t caller, bool corrupted = false)
{
    char text[160];
    // The blank before the last part stays even for an intact block, so such a line ends in a
    // blank and a newline, and a corrupted one in " , corrupted".
    std::snprintf(text, sizeof text, "0x%08x alloc %d bytes, task = %s, func = f%x 0x%x %s", block, size, task.c_str(),
                  caller, caller, corrupted ? ", corrupted\n" : "\n");
    return text;
}

std::string Report(const std::string& tasks, const std::string& control, const std::string& lines)
{
    // With no tasks the blank lines remain. An error text for the control block brings its own
    // newline, so one more blank line follows it than follows kRight.
    return "Task Summary:\n\n" + tasks + "\n" + control + "\n\n" + lines;
}

constexpr const char* kRight = "heap control block is right";

// One expected outcome: either the report or the message is filled. Both are compared in full, so
// the one left empty must come out empty.
struct HeapCase {
    const char* what;
    std::string json;
    std::string report;  // the whole report, or
    std::string message; // the box that ends the run
};

std::vector<HeapCase> HeapCases()
{
    // For block 0x100 of 16 bytes this puts the head at 0xF0 and the tail at 0x110.
    std::vector<std::string> guards = Guarded(0x100, 16);
    const std::string one = Node(0x1800, 0x100, 0x4001, 16, "TaskB");
    std::vector<HeapCase> cases;
    cases.push_back({"one block, guards in place", Plain(guards, {one}, 1),
                     Report("Task TaskB alloc 16 bytes, total count is 1\n", kRight, Line(0x100, 16, "TaskB", 0x4001)),
                     ""});
    // Without the flag the run ends with the box alone, even though nodes and guards are in place.
    cases.push_back({"no trace memory flag", Plain(guards, {one}, 1, ",\"trailer\":false"), "",
                     "Cannot find trace memory flag!"});
    // A dump with no records is no error: the report says the control block is right and lists
    // nothing.
    cases.push_back({"N = 0", "{\"form\":\"plain\",\"size\":64,\"records\":[]}", Report("", kRight, ""), ""});
    // The first head sits at 0x1F4, 12 bytes before block 0x200, and is accepted with the tail at
    // 0x208. Block 0x300 has its head at 0x2F0 but no tail at 0x308. Both sizes still count in the
    // summary: 5 + 8 = 13.
    cases.push_back({"head guard at B - 12 only; size 5 has its tail at B + 8; a missing tail is corruption",
                     Plain({Word(0x200 - 12, kHead), Word(0x208, kTail), Word(0x300 - 16, kHead)},
                           {Node(0x1800, 0x200, 0x4003, 5, "T"), Node(0x1818, 0x300, 0x4005, 8, "T")}, 2),
                     Report("Task T alloc 13 bytes, total count is 2\n", kRight,
                            Line(0x200, 5, "T", 0x4003) + Line(0x300, 8, "T", 0x4005, true)),
                     ""});
    // Block 0x8 would have its head below address 0, and its size puts the tail far past the
    // 0x2000 bytes. Neither may be read, yet the node is still listed with its full size.
    cases.push_back({"guards outside the memory count as not found",
                     Plain({}, {Node(0x1800, 0x8, 0x4001, 0x7FFFFFF0, "Edge")}, 1),
                     Report("Task Edge alloc 2147483632 bytes, total count is 1\n", kRight,
                            Line(0x8, 0x7FFFFFF0, "Edge", 0x4001, true)),
                     ""});
    cases.push_back({"an empty task or a zero caller gives no line",
                     Plain(guards,
                           {Node(0x1800, 0x100, 0x4001, 16, ""), Node(0x1818, 0x100, 0, 16, "TaskB"), one,
                            Node(0x1848, 0, 0x4001, 16, "TaskB")},
                           4),
                     Report("Task TaskB alloc 16 bytes, total count is 1\n", kRight, Line(0x100, 16, "TaskB", 0x4001)),
                     ""});
    // 0x1014 is 12 bytes into the table at 0x1008, so it is word 3, row 1 and column 1 of the 2 x
    // 2 table. The base 0x1000 at word 0 gives no message.
    cases.push_back({"a control value equal to the base is legal, one below is listed",
                     Plain({Word(0x1008, 0x1000), Word(0x1014, 0x0FFF)}, {}, 0),
                     Report("", "heap control block error, the block[1][1] is illegal value (0x00000fff)\n", ""), ""});
    // The summary is sorted by task, while the block lines keep the order of the nodes. Zeta's two
    // nodes add up to 32 bytes although they name the same block, so sums go by node.
    cases.push_back({"tasks in name order",
                     Plain({Word(0xF0, kHead), Word(0x110, kTail), Word(0x1F0, kHead), Word(0x210, kTail)},
                           {Node(0x1800, 0x100, 0x4001, 16, "Zeta"), Node(0x1818, 0x200, 0x4011, 16, "Alpha"),
                            Node(0x1830, 0x100, 0x4021, 16, "Zeta")},
                           3),
                     Report("Task Alpha alloc 16 bytes, total count is 1\nTask Zeta alloc 32 bytes, total count is 2\n",
                            kRight,
                            Line(0x100, 16, "Zeta", 0x4001) + Line(0x200, 16, "Alpha", 0x4011) +
                                Line(0x100, 16, "Zeta", 0x4021)),
                     ""});
    // Container: nodes and guards in the first cell, the control block in the second.
    const std::string cells = "\"cells\":[{\"start\":" + Num(0x20000000) + ",\"length\":1024},{\"start\":" +
                              Num(0x20001000) + ",\"length\":64}]";
    // The table has 2 columns and 1 row at 0x20001008. Its first word equals the base and is
    // legal; the second, 0x1, is reported as [0][1], which shows that the row index comes first.
    cases.push_back({"container: nodes and control table in different cells",
                     "{\"form\":\"container\"," + cells + ",\"words\":[" +
                         Join({Word(0x20000100 - 16, kHead), Word(0x20000110, kTail), Word(0x20001008, 0x20001000),
                               Word(0x2000100C, 0x1)}) +
                         "],\"nodes\":[" + Node(0x20000200, 0x20000100, 0x4001, 16, "Cell") + "],\"records\":[" +
                         Record(2, 1, 8, 0x20001000, 1, 0x20000200) + "]}",
                     Report("Task Cell alloc 16 bytes, total count is 1\n",
                            "heap control block error, the block[0][1] is illegal value (0x00000001)\n",
                            Line(0x20000100, 16, "Cell", 0x4001)),
                     ""});
    // The node array's address, 0x30000000, lies in neither cell. The run ends with the box and no
    // partial report.
    cases.push_back({"container: an address in no cell",
                     "{\"form\":\"container\"," + cells + ",\"records\":[" + Record(1, 1, 0, 0x20001000, 1, 0x30000000) +
                         "]}",
                     "", "Cannot find addr 0x30000000 in dump file!"});
    // The first cell is intact and the second has a wrong magic. The id in the box counts from 0,
    // so the second cell is 1, and its start 4096 is shown as 0x00001000.
    cases.push_back({"container: a bad cell magic names the cell",
                     "{\"form\":\"container\",\"cells\":[{\"start\":16,\"length\":32},{\"start\":4096,\"length\":64,"
                     "\"magic\":305419896}],\"records\":[" +
                         Record(1, 1, 0, 4096, 1, 4096) + "]}",
                     "", "Can't find cell magic, cell addr: 0x00001000, len : 64, id:1"});
    return cases;
}

class DumpMemAnalysisTest : public ::testing::Test {
protected:
    // Writes a single dump and analyses it with the stub. The file name is fixed, so a second call
    // in the same test replaces the first dump.
    CDumpMemAnalysis::Result Analyse(const std::string& json)
    {
        const std::string path = m_dir / "dump.bin";
        dumptest::MakeHeapDump(path, json);
        return CDumpMemAnalysis::Run(path, [] { return std::make_unique<StubNames>(); });
    }

    zirktest::TempDir m_dir;
};

TEST_F(DumpMemAnalysisTest, ReportsAgainstGoldenTexts)
{
    const std::vector<HeapCase> cases = HeapCases();
    // Paths and descriptions are gathered so that one call writes the whole set; the index ties a
    // file to its case in the loop below.
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t i = 0; i < cases.size(); ++i)
        files.emplace_back(m_dir / ("case" + std::to_string(i) + ".bin"), cases[i].json);
    dumptest::MakeHeapDumps(files);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const CDumpMemAnalysis::Result result =
            CDumpMemAnalysis::Run(files[i].first, [] { return std::make_unique<StubNames>(); });
        // Compared as a whole, not by parts, so blanks and newlines in the box and the report
        // count too.
        EXPECT_EQ(result.message, cases[i].message);
        EXPECT_EQ(result.report, cases[i].report);
    }
}

// Counts and lengths from the file that do not fit it: a clear box, nothing read beyond the
// file, nothing allocated by the count (AddressSanitizer watches the reads).
TEST_F(DumpMemAnalysisTest, HostileCountsAndLengthsGiveClearErrors)
{
    struct Hostile {
        const char* what;
        std::string json;
        std::string message; // a part of the box
    };
    // The address 0x10000 is 65536, far past the 64 bytes of memory in the case that uses this
    // record.
    const std::string tooFar = Record(1, 1, 0, 0x1000, 1, 0x10000);
    // The sizes in the boxes are those of the file, 24 bytes more than the memory: 8192 + 24 =
    // 8216 and 64 + 24 = 88. In the last case the record's start is swapped in the finished JSON;
    // the 11 replaced characters are "[2,2,8,4096". The table then starts at 8000 + 255 = 8255, or
    // 0x203f, past the end of memory at 0x2000.
    const std::vector<Hostile> cases = {
        {"a trailer count beyond the file", Plain({}, {}, 0, ",\"count\":268435456"),
         "names 268435456 records, more than the file's 8216 bytes hold"},
        {"a cell length beyond the file",
         "{\"form\":\"container\",\"cells\":[{\"start\":0,\"length\":64,\"declared\":4000000000}],\"records\":[" +
             Record(1, 1, 0, 0, 1, 0x100) + "]}",
         "Cell 0 (0x00000000, 4000000000 bytes) runs past the end of the file"},
        {"more cells than the file holds",
         "{\"form\":\"container\",\"cellcount\":9,\"cells\":[{\"start\":0,\"length\":8}],\"records\":[" +
             Record(1, 1, 0, 0, 1, 0x100) + "]}",
         "Cell 1 of 9: its header lies beyond the end of the file"},
        {"a node array beyond a plain file",
         "{\"form\":\"plain\",\"size\":64,\"records\":[" + tooFar + "]}",
         "mm_trace_node addr error, addr 65536 file size 88"},
        {"a control block beyond a plain file",
         "{\"form\":\"plain\",\"size\":64,\"records\":[" + Record(1, 1, 0, 0x10000, 0, 0) + "]}",
         "get heap block addr error, addr 65536 file size 88"},
        {"a control table past the memory", Plain({}, {}, 0, "").replace(
                                                 Plain({}, {}, 0, "").find("[2,2,8,4096"), 11, "[255,255,255,8000"),
         "The heap control table at 0x0000203f (255 x 255 words) lies outside the dump's memory there"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t i = 0; i < cases.size(); ++i)
        files.emplace_back(m_dir / ("hostile" + std::to_string(i) + ".bin"), cases[i].json);
    dumptest::MakeHeapDumps(files);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Hostile& c = cases[i];
        SCOPED_TRACE(c.what);
        const CDumpMemAnalysis::Result result =
            CDumpMemAnalysis::Run(files[i].first, [] { return std::make_unique<StubNames>(); });
        if (c.message.empty()) {
            EXPECT_FALSE(result.message.empty());
        } else {
            EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        }
        // A box means no report at all, so what was read before the error is not shown as a
        // result.
        EXPECT_TRUE(result.report.empty());
    }
    // A node count far beyond the memory takes the nodes that lie in it and no more.
    const CDumpMemAnalysis::Result many = Analyse(Plain(Guarded(0x100, 16), {Node(0x1800, 0x100, 0x4001, 16, "TaskB")},
                                                        0xFFFFFFFF));
    // The 2048 bytes from 0x1800 to 0x2000 have room for 85 nodes of 24 bytes. The one that was
    // written gives an entry; the zeroed ones have neither task nor caller and give none.
    EXPECT_EQ(many.message, "");
    EXPECT_EQ(many.entries.size(), 1u);
}

TEST_F(DumpMemAnalysisTest, CallersAreNamedThroughOneLookupPerRecordAndItsFailureIsKept)
{
    const std::string path = m_dir / "dump.bin";
    dumptest::MakeHeapDump(path, Plain(Guarded(0x100, 16), {Node(0x1800, 0x100, 0x4001, 16, "TaskB")}, 1));
    int opened = 0;
    // The factory counts its calls, to show that the lookup is opened once for this dump's single
    // record.
    CDumpMemAnalysis::Result result = CDumpMemAnalysis::Run(path, [&] {
        ++opened;
        return std::make_unique<StubNames>();
    });
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].function, "f4001");

    // A factory that throws must not end the run. The text of the exception is kept in
    // lookupErrors and no box is set; the entries are dropped, but the finding on the control
    // block still stands in the report.
    result = CDumpMemAnalysis::Run(path, []() -> std::unique_ptr<ICodeAddressNames> {
        throw std::runtime_error("fw.elf: cannot open: No such file or directory");
    });
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(result.entries.empty());
    EXPECT_EQ(result.lookupErrors, std::vector<std::string>{"fw.elf: cannot open: No such file or directory"});
    EXPECT_EQ(result.report, Report("", kRight, ""));
}

TEST_F(DumpMemAnalysisTest, UnreadableFileNamesItsPath)
{
    const std::string path = m_dir / "missing.bin";
    const CDumpMemAnalysis::Result result = CDumpMemAnalysis::Run(path, [] { return std::make_unique<StubNames>(); });
    // The number is the system's error code; 2 means there is no such file.
    EXPECT_EQ(result.message, "Open file " + path + " failed, error:2");
}

// The capture's own writer makes the container (four regions, so the large layout); the
// trailer is the last bytes of the last region, as the device's memory holds it.
TEST_F(DumpMemAnalysisTest, ReadsTheContainerTheCaptureWrites)
{
    const std::string path = zirktest::WriteSavedHeapContainer(m_dir.Path());
    // An empty path means the container was not written, so there is nothing to analyse and the
    // test stops here.
    ASSERT_FALSE(path.empty());
    const CDumpMemAnalysis::Result result =
        CDumpMemAnalysis::Run(path, [] { return std::make_unique<StubNames>(); });
    EXPECT_EQ(result.message, "");
    // A size of 18 is no multiple of 4, so the tail is looked for at 20 bytes, at 0x20000114. The
    // line without "corrupted" shows that the guards were found in the container.
    EXPECT_EQ(result.report, Report("Task Saver alloc 18 bytes, total count is 1\n",
                                    "heap control block error, the block[0][1] is illegal value (0x2fffffff)\n",
                                    Line(0x20000100, 18, "Saver", 0x4001)));
}

} // namespace
