/*
 * Checks a device's heap allocations from a memory dump and writes a text report. ReadTrailer
 * takes trace records from the end of the file; DumpBody finds the memory behind a device address,
 * in a plain dump or in one made of cells. A first pass over the records reads their allocation
 * nodes and checks the guard words around each block, and a second pass checks the heap control
 * tables. A message in the result stands for failure and stops the run with entries and illegal
 * pointers cleared, while name lookup errors are collected separately and let it go on.
 */
#include "CDumpMemAnalysis.h"

#include "CDumpFileMap.h"
#include "CRamDumpCells.h"
#include "LittleEndian.h"
#include "core/CLog.h"
#include "core/CUtil.h"
#include "platform/CTextCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

constexpr const char* kOkTag = "CDumpMemDlg::OnBnClickedOk";
constexpr const char* kCheckTag = "CDumpMemDlg::CheckMemory";

struct TraceRecord {
    uint8_t columns = 0;
    uint8_t rows = 0;
    uint8_t tableOffset = 0;
    uint32_t controlBlock = 0;
    uint32_t nodeCount = 0;
    uint32_t nodeArray = 0;
};

// Device memory at hand: bytes whose first one has the device address base.
struct Memory {
    std::span<const uint8_t> bytes;
    uint32_t base = 0;

    // The position of the 4-byte word at a device address, when all of it lies in the bytes.
    std::optional<size_t> WordAt(int64_t address) const
    {
        // Signed 64-bit arithmetic keeps an address below base negative instead of wrapping. With
        // base 0x1000 and 8 bytes, 0x1004 gives position 4, but 0x1005 gives nothing, as its word
        // would end at 9.
        const int64_t pos = address - int64_t(base);
        if (pos < 0 || pos + 4 > int64_t(bytes.size()))
            return std::nullopt;
        return static_cast<size_t>(pos);
    }
    bool HasWord(int64_t address, uint32_t value) const
    {
        // A word outside the memory counts as not matching, so a block whose guards were not
        // dumped is reported as corrupted.
        const auto pos = WordAt(address);
        return pos && LoadLe32(bytes, *pos) == value;
    }
};

// One dump file's body: finds the memory that holds a device address.
class DumpBody {
public:
    explicit DumpBody(std::span<const uint8_t> file) : m_file(file) {}

    // plainError: the message of the plain form for an address beyond the file.
    bool Locate(uint32_t address, const char* plainError, Memory& memory, std::string& message) const
    {
        // In the plain form a device address is the file offset itself, so the memory is the whole
        // file with base 0.
        if (!CRamDumpCells::IsContainer(m_file)) {
            if (address >= m_file.size()) {
                // The format is chosen at run time and so not checked by the compiler; plainError
                // must have places for the address and the file size, in that order.
                message = fmt::format(fmt::runtime(plainError), address, m_file.size());
                return false;
            }
            memory = {m_file, 0};
            return true;
        }
        return LocateInCells(address, memory, message);
    }

private:
    bool LocateInCells(uint32_t address, Memory& memory, std::string& message) const
    {
        const CRamDumpCells::Walked walked = CRamDumpCells::Walk(m_file, [&](const CRamDumpCells::Cell& cell) {
            // The end is computed in 64 bits: a cell at 0xFFFFF000 of length 0x1000 ends at
            // 0x100000000, which would wrap to 0 in 32 bits.
            if (cell.start <= address && uint64_t(address) < uint64_t(cell.start) + cell.length) {
                // Returning false ends the walk, so the first matching cell wins. The caller sees
                // that one cell's bytes, and data running on into a neighbouring cell is cut off
                // there.
                memory = {cell.data, cell.start};
                return false;
            }
            return true;
        });
        if (walked.stopped)
            return true;
        // A message from the walk itself explains more than the missing address, so it goes first.
        message = walked.message.empty() ? fmt::format("Cannot find addr 0x{:08x} in dump file!", address)
                                         : walked.message;
        return false;
    }

    std::span<const uint8_t> m_file;
};

std::string TaskName(std::span<const uint8_t> field)
{
    // A name that fills the whole field has no zero byte; find then gives the field's end and all
    // of it is used.
    const auto end = std::find(field.begin(), field.end(), uint8_t(0));
    const std::string raw(field.begin(), end);
    if (CTextCodec::IsValidUtf8(raw))
        return raw;
    std::string text; // 8-bit text of another code page: each byte as its Latin-1 letter
    for (uint8_t c : raw)
        CTextCodec::AppendUtf8(c, text);
    return text;
}

std::vector<CDumpMemAnalysis::Entry> ReadNodes(const Memory& memory, const TraceRecord& record)
{
    std::vector<CDumpMemAnalysis::Entry> nodes;
    // Locate must have found nodeArray in this memory before; that keeps the subtraction from
    // wrapping below base.
    const size_t first = record.nodeArray - memory.base;
    const size_t fit = (memory.bytes.size() - first) / CDumpMemAnalysis::kNodeSize;
    // The node count comes from the dump and is limited to the whole nodes that fit: 100 announced
    // with room for 40 and a half gives 40.
    const size_t count = std::min<size_t>(record.nodeCount, fit);
    nodes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = first + i * CDumpMemAnalysis::kNodeSize;
        CDumpMemAnalysis::Entry node;
        node.block = LoadLe32(memory.bytes, at);
        node.caller = LoadLe32(memory.bytes, at + 4);
        node.size = LoadLe32(memory.bytes, at + 8);
        node.task = TaskName(memory.bytes.subspan(at + 12, CDumpMemAnalysis::kTaskNameSize));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool IsCorrupted(const Memory& memory, uint32_t block, uint32_t size)
{
    // Widened so that subtracting from a small address goes negative: block 8 less 16 is -8, which
    // WordAt rejects, and not 0xFFFFFFF8. The head guard is accepted at either of two distances
    // before the block.
    const int64_t b = block;
    const bool head = memory.HasWord(b - 16, CDumpMemAnalysis::kHeadGuard) ||
                      memory.HasWord(b - 12, CDumpMemAnalysis::kHeadGuard);
    const int64_t tail = b + int64_t(size) + CUtil::Align(size, 4);
    return !(head && memory.HasWord(tail, CDumpMemAnalysis::kTailGuard));
}

// Turns one record's nodes into entries; a failure ends the node loop and is logged.
void CheckMemory(const Memory& memory, const std::vector<CDumpMemAnalysis::Entry>& nodes,
                 const CDumpMemAnalysis::NamesOpener& openNames, CDumpMemAnalysis::Result& result)
{
    // Declared outside the try block so that the handler can log the node being worked on; it is
    // still all zeros when openNames itself fails.
    CDumpMemAnalysis::Entry current;
    try {
        // Opened once for all nodes of a record, and inside the try block, so a failure to open is
        // recorded as a lookup error too.
        std::unique_ptr<ICodeAddressNames> names = openNames();
        for (const CDumpMemAnalysis::Entry& node : nodes) {
            current = node;
            // A node with any of these fields empty is taken as an unused slot and passed over,
            // not reported.
            if (node.block == 0 || node.caller == 0 || node.size == 0 || node.task.empty())
                continue;
            current.corrupted = IsCorrupted(memory, node.block, node.size);
            current.function = names->Describe(node.caller, false);
            // Comes after the name lookup, so the node that fails is not listed, while those
            // before it stay in the result.
            result.entries.push_back(current);
        }
    } catch (const std::exception& e) {
        ZLOG_AS(LL_WARNING, kCheckTag, "failed in memptr: 0x%08x, func: 0x%08x, length: %d, taskname:%s, error:%s",
                current.block, current.caller, static_cast<int>(current.size), current.task.c_str(), e.what());
        result.lookupErrors.push_back(e.what());
    }
}

std::vector<TraceRecord> ReadTrailer(std::span<const uint8_t> file, std::string& message)
{
    // The trailer is read backwards: the flag is the last word, the record count the word before
    // it, and the records lie in front of these 8 bytes.
    if (file.size() < 4 || LoadLe32(file, file.size() - 4) != CDumpMemAnalysis::kTraceMemoryFlag) {
        message = "Cannot find trace memory flag!";
        return {};
    }
    if (file.size() < 8) {
        message = fmt::format("The trace memory trailer is cut short: the file has {} bytes", file.size());
        return {};
    }
    const uint32_t count = LoadLe32(file, file.size() - 8);
    // Dividing the room by the record size, instead of multiplying the count from the file, cannot
    // overflow. Passing this check keeps the start position below from going under zero.
    if ((file.size() - 8) / CDumpMemAnalysis::kRecordSize < count) {
        message = fmt::format("The trace memory trailer names {} records, more than the file's {} bytes hold", count,
                              file.size());
        return {};
    }
    std::vector<TraceRecord> records(count);
    size_t at = file.size() - 8 - size_t(count) * CDumpMemAnalysis::kRecordSize;
    for (TraceRecord& record : records) {
        record.columns = file[at];
        record.rows = file[at + 1];
        record.tableOffset = file[at + 2];
        record.controlBlock = LoadLe32(file, at + 4);
        record.nodeCount = LoadLe32(file, at + 8);
        record.nodeArray = LoadLe32(file, at + 12);
        at += CDumpMemAnalysis::kRecordSize;
    }
    return records;
}

bool CheckControlTable(const DumpBody& body, const TraceRecord& record, CDumpMemAnalysis::Result& result)
{
    Memory memory;
    if (!body.Locate(record.controlBlock, "get heap block addr error, addr {} file size {}", memory, result.message))
        return false;
    // The table starts tableOffset bytes after the control block, and all of it must lie in the
    // memory found for the control block's address.
    const int64_t table = int64_t(record.controlBlock) + record.tableOffset;
    const size_t words = size_t(record.rows) * record.columns;
    const int64_t pos = table - memory.base;
    // A table without rows or columns passes wherever it lies, since nothing is read from it.
    if (words > 0 && (pos < 0 || pos + int64_t(words) * 4 > int64_t(memory.bytes.size()))) {
        result.message = fmt::format("The heap control table at 0x{:08x} ({} x {} words) lies outside the dump's "
                                     "memory there",
                                     table, record.rows, record.columns);
        return false;
    }
    for (uint16_t row = 0; row < record.rows; ++row) {
        for (uint16_t column = 0; column < record.columns; ++column) {
            // The words are stored row by row: with 2 rows of 3 columns, [1][2] is word 5, at 20
            // bytes from the table's start.
            const uint32_t value = LoadLe32(memory.bytes, static_cast<size_t>(pos) + (size_t(row) * record.columns + column) * 4);
            // A pointer below the control block is a finding for the report, not a failure, so the
            // scan goes on and the function still returns true.
            if (value < record.controlBlock)
                result.illegal.push_back({row, column, value});
        }
    }
    return true;
}

} // namespace

CDumpMemAnalysis::Result CDumpMemAnalysis::Run(const std::string& dumpPath, const NamesOpener& openNames)
{
    CDumpFileMap map;
    if (!map.Open(dumpPath)) {
        Result result;
        // Open keeps errno intact across its own clean-up, so the number shown here is the one
        // from the failed call.
        result.message = fmt::format("Open file {} failed, error:{}", dumpPath, errno);
        return result;
    }
    return Analyse(map.Bytes(), openNames);
}

CDumpMemAnalysis::Result CDumpMemAnalysis::Analyse(std::span<const uint8_t> file, const NamesOpener& openNames)
{
    Result result;
    const std::vector<TraceRecord> records = ReadTrailer(file, result.message);
    // An empty list is not an error in itself: a trailer with count 0 has no message and goes on
    // to a report without entries.
    if (!result.message.empty())
        return result;
    const DumpBody body(file);
    for (const TraceRecord& record : records) {
        Memory memory;
        if (!body.Locate(record.nodeArray, "mm_trace_node addr error, addr {} file size {}", memory, result.message))
            break;
        CheckMemory(memory, ReadNodes(memory, record), openNames, result);
    }
    // The second pass runs after all node arrays were found, so a node array error is reported
    // before any control table error.
    if (result.message.empty()) {
        for (const TraceRecord& record : records) {
            if (!CheckControlTable(body, record, result))
                break;
        }
    }
    if (!result.message.empty()) {
        ZLOG_AS(LL_WARNING, kOkTag, "%s", result.message.c_str());
        // Drops what earlier records gave, so that a failed run does not pass for a short but
        // complete one. The report stays empty and lookupErrors is kept.
        result.entries.clear();
        result.illegal.clear();
        return result;
    }
    result.report = Report(result.entries, result.illegal);
    return result;
}

std::string CDumpMemAnalysis::Report(const std::vector<Entry>& entries, const std::vector<IllegalPointer>& illegal)
{
    struct Total {
        int64_t bytes = 0;
        int count = 0;
    };
    std::map<std::string, Total> tasks; // by name: UTF-8 order is code-point order
    // Collected in the same loop as the totals but put at the end of the report, behind the
    // summary and the heap control verdict.
    std::string lines;
    for (const Entry& e : entries) {
        lines += fmt::format("0x{:08x} alloc {} bytes, task = {}, func = {} 0x{:x} {}", e.block,
                             static_cast<int32_t>(e.size), e.task, e.function, e.caller,
                             e.corrupted ? ", corrupted\n" : "\n");
        Total& total = tasks[e.task];
        // Sizes count as signed 32-bit numbers, so 0xFFFFFFFF adds -1. The sum is kept in 64 bits
        // and cut to 32 when printed. Blocks of 100 and 28 bytes for one task give 128 bytes and a
        // count of 2.
        total.bytes += static_cast<int32_t>(e.size);
        ++total.count;
    }
    std::string report = "Task Summary:\n\n";
    for (const auto& [name, total] : tasks)
        report += fmt::format("Task {} alloc {} bytes, total count is {}\n", name, static_cast<int32_t>(total.bytes),
                              total.count);
    report += "\n";
    if (illegal.empty())
        report += "heap control block is right";
    for (const IllegalPointer& p : illegal)
        report += fmt::format("heap control block error, the block[{}][{}] is illegal value (0x{:08x})\n", p.row,
                              p.column, p.value);
    report += "\n\n";
    return report + lines;
}
