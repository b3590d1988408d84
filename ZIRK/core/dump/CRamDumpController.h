#pragma once
#include "CT32ScriptWriter.h"
#include "core/CLatestRequestRunner.h"
#include "core/CTaskThread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CXMLAdapter;

// What the "RamDump" dialog forwards to. When the dump path is finished or browsed, a look
// at the dump (its form, and a container's cells) runs on the worker "RamDumpLook" through
// a latest-request runner. OK queues the preparation on the worker "RamDumpGen", which takes
// requests in order: CT32ScriptWriter writes the scripts, the cell files and the batch file,
// then TRACE32 is started directly with the argument vector (program, "-c", configuration,
// "-s", script), detached, and Common\T32Path is stored and flushed there. The batch file is
// written for the user and never run by us.
//
// Threading: every call on the dialog's thread; lookDone and generated are called on the
// workers and only post to it. The destructor waits for a running look and finishes the
// preparations queued.
class CRamDumpController {
public:
    static constexpr const char* kT32PathKey = "Common\\T32Path";
    static constexpr const char* kStandInName = "t32-standin";

    using LookDone = std::function<void(uint64_t request)>;
    using Generated = std::function<void()>;

    struct Outcome {
        bool ok = false;                   // written and started: the dialog closes
        std::vector<std::string> messages; // boxes, in order
        std::string script;
        std::string config;
        std::string batch;
        int pid = -1; // the started program
    };

    CRamDumpController(CXMLAdapter& config, CT32ScriptWriter::Folders folders, LookDone lookDone,
                       Generated generated);
    ~CRamDumpController();
    CRamDumpController(const CRamDumpController&) = delete;
    CRamDumpController& operator=(const CRamDumpController&) = delete;

    // The dump the Tools entry opens with: RamDump/RamDumpData.bin of the data folder when it
    // is there, else none.
    static std::string InitialDumpPath(const std::string& dataDir);
    // Common\T32Path; its default is the TRACE32 stand-in of the program folder when it is there.
    std::string T32Path() const;
    // A path typed or browsed for the dump: the refusal (a control character; a blank when
    // browsed), or empty.
    static std::string CheckDumpPath(const std::string& path, bool browsed);
    // A path typed or browsed for the ELF file: the refusal of a control character, or empty.
    static std::string CheckElfPath(const std::string& path);

    // Looks at the dump; an empty path starts nothing (false).
    bool Look(const std::string& dumpPath);
    std::optional<std::string> TakeLook(uint64_t request);
    bool Looking() const { return m_lookRequest != 0; }
    // What the dialog shows of a dump: its form and cells, or why it cannot be read.
    static std::string Describe(const std::string& dumpPath);

    // The box text when an input is missing or refused (nothing queued), else empty.
    std::string Generate(const CT32ScriptWriter::Request& request);
    bool TakeGenerated(Outcome& outcome);
    bool Generating() const;

    // The preparation itself (the worker's step).
    static Outcome Prepare(const CT32ScriptWriter::Folders& folders, const CT32ScriptWriter::Request& request);

private:
    CXMLAdapter& m_config;
    const CT32ScriptWriter::Folders m_folders;
    const Generated m_generated;
    uint64_t m_lookRequest = 0;
    std::shared_ptr<std::string> m_lookSlot;
    mutable std::mutex m_outcomeMutex;
    std::deque<Outcome> m_outcomes;
    CTaskThread m_worker;
    CLatestRequestRunner m_looker; // last: it stops before the rest goes
};
