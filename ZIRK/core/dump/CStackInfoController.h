#pragma once
#include "CUtf16TextSaver.h"
#include "ICodeAddressNames.h"
#include "core/CLatestRequestRunner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the "Stack Information" dialog forwards to: the call stack of an exception record
// (CStackInfoParser) described line by line from the ELF file, run on the worker "StackInfo"
// through a latest-request runner (a new run supersedes one in flight), and "Save As" of the
// output on a saver of its own.
//
// Threading: as CDumpMemController: calls on the dialog's thread, runDone and saveDone on
// the workers (they only post). The destructor waits for a running lookup.
class CStackInfoController {
public:
    using OpenNames = std::function<std::unique_ptr<ICodeAddressNames>(const std::string& elfPath)>;
    using RunDone = std::function<void(uint64_t request)>;
    using SaveDone = std::function<void()>;

    struct Result {
        std::string message;     // the box that ended the run (no record, unreadable file)
        std::string text;        // the output view's text; empty after a failed lookup
        std::string lookupError; // why the lookup failed (logged too)
    };

    CStackInfoController(RunDone runDone, SaveDone saveDone, OpenNames openNames = nullptr);
    ~CStackInfoController();

    // The box text when an input is missing (nothing starts), else empty.
    std::string Start(const std::string& dumpPath, const std::string& elfPath);
    bool Busy() const { return m_request != 0; }
    std::optional<Result> TakeResult(uint64_t request);

    std::string StartSave(const std::string& path, const std::string& text);
    bool TakeSaved(CUtf16TextSaver::Outcome& outcome) { return m_saver.TakeOutcome(outcome); }
    bool Saving() const { return m_saver.Busy(); }

    // The run itself.
    static Result Run(const std::string& dumpPath, const std::string& elfPath, const OpenNames& openNames);

private:
    const OpenNames m_openNames;
    uint64_t m_request = 0;
    std::shared_ptr<Result> m_slot;
    CUtf16TextSaver m_saver;
    CLatestRequestRunner m_runner; // last: it stops before the rest goes
};
