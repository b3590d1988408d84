#pragma once
#include "ICodeAddressNames.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The heap of a device from a RAM dump: the trace-memory trailer at the file's end
// (N 16-byte records, u32 N, u32 0xECEEFA00) says where each heap's allocation trace
// (mm_trace_node, 24 bytes: block, caller, size, 12-byte task name) and control table lie.
// The body is the capture's container (CRamDumpLayout: file header, then cells of a header
// and their bytes) or a plain image where a device address is its file offset. The run checks
// each block's guard words and the control table's pointers, names callers through
// ICodeAddressNames (opened once per record) and builds the report the dialog shows.
//
// Counts and lengths from the file (the trailer's N, cell lengths, node counts, the control
// table's size) are checked against the file before anything is read; guard words outside
// the memory of their record count as not found. The file is mapped once per run.
//
// Threading: Run is a pure function of its inputs; call it on any thread.
class CDumpMemAnalysis {
public:
    static constexpr uint32_t kTraceMemoryFlag = 0xECEEFA00;
    static constexpr uint32_t kHeadGuard = 0xBEAFDEAD;
    static constexpr uint32_t kTailGuard = 0xDEADBEAF;
    static constexpr size_t kRecordSize = 16;
    static constexpr size_t kNodeSize = 24;
    static constexpr size_t kTaskNameSize = 12;

    struct Entry {
        uint32_t block = 0;
        uint32_t caller = 0;
        uint32_t size = 0;
        std::string task;
        bool corrupted = false;
        std::string function;
    };
    struct IllegalPointer {
        uint16_t row = 0;
        uint16_t column = 0;
        uint32_t value = 0;
    };
    struct Result {
        std::string message;             // the box that ended the run; empty when it finished
        std::string report;              // the output view's text when it finished
        std::vector<Entry> entries;
        std::vector<IllegalPointer> illegal;
        std::vector<std::string> lookupErrors; // callers that could not be named (logged too)
    };
    // Opens the names of one record's callers; may throw.
    using NamesOpener = std::function<std::unique_ptr<ICodeAddressNames>()>;

    static Result Run(const std::string& dumpPath, const NamesOpener& openNames);
    // The same over bytes already at hand (the fuzz target's way in).
    static Result Analyse(std::span<const uint8_t> file, const NamesOpener& openNames);
    // The report of finished entries and illegal pointers.
    static std::string Report(const std::vector<Entry>& entries, const std::vector<IllegalPointer>& illegal);
};
