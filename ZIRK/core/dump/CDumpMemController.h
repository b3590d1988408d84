#pragma once
#include "CDumpMemAnalysis.h"
#include "CUtf16TextSaver.h"
#include "core/CLatestRequestRunner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the "Dump Memory" dialog forwards to: the heap analysis of a dump and an ELF file,
// run on the worker "DumpMemory" through a latest-request runner (a new run supersedes one
// in flight, whose result is never shown), and "Save As" of the output on a saver of its own,
// so that a save asked for during a run is written all the same.
//
// Threading: Start, TakeResult, StartSave and TakeSaved on the dialog's thread. runDone and
// saveDone are called on the workers and only post to the dialog's thread. The destructor
// waits for a running analysis and writes queued saves.
class CDumpMemController {
public:
    using OpenNames = std::function<std::unique_ptr<ICodeAddressNames>(const std::string& elfPath)>;
    using RunDone = std::function<void(uint64_t request)>;
    using SaveDone = std::function<void()>;

    // openNames: null opens CCodeAddressLookup.
    CDumpMemController(RunDone runDone, SaveDone saveDone, OpenNames openNames = nullptr);
    ~CDumpMemController();

    // Starts a run: the box text when the inputs do not allow one (nothing starts), else empty.
    std::string Start(const std::string& dumpPath, const std::string& elfPath);
    // A run started and its result not taken yet.
    bool Busy() const { return m_request != 0; }
    // The result of the request when it is the latest run; nothing for a superseded one.
    std::optional<CDumpMemAnalysis::Result> TakeResult(uint64_t request);

    // Queues the save of the output's text: the box text when there is nothing to save.
    std::string StartSave(const std::string& path, const std::string& text);
    bool TakeSaved(CUtf16TextSaver::Outcome& outcome) { return m_saver.TakeOutcome(outcome); }
    bool Saving() const { return m_saver.Busy(); }

private:
    const OpenNames m_openNames;
    uint64_t m_request = 0; // the run whose result is awaited; 0 when none
    std::shared_ptr<CDumpMemAnalysis::Result> m_slot;
    CUtf16TextSaver m_saver;
    CLatestRequestRunner m_runner; // last: it stops before the rest goes
};
