#pragma once
#include "CExceptInfoDecoder.h"
#include "core/CLatestRequestRunner.h"
#include "core/CTaskThread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What the "Except Info" dialog forwards to. The decode of a dump (CExceptInfoDecoder, its
// records typed by a structure-library document of the worker's own) runs on the worker
// "ExceptInfo" through a latest-request runner: a newer path supersedes the run in flight.
// The enumeration FlashDumpEnums_e is fetched on first need and kept for the controller's
// life. Saving the omnitrace data runs on a second worker, "ExceptInfoSave", which takes
// requests in order and replaces the chosen file whole (CReplacingFile); the dump is only read.
//
// Threading: Start, TakeResult, StartSave and TakeSaved on the dialog's thread; runDone and
// saveDone are called on the workers and only post to it. The destructor waits for a running
// decode and writes the saves queued.
class CExceptInfoController {
public:
    // Fills the members of FlashDumpEnums_e of the loaded database; false when there are none.
    using EnumSource = std::function<bool(CExceptInfoDecoder::Enums& members)>;
    // Makes the structure lines of the decode worker (on that worker).
    using LinesFactory = std::function<std::unique_ptr<IStructLines>()>;
    using RunDone = std::function<void(uint64_t request)>;
    using SaveDone = std::function<void()>;

    struct SaveOutcome {
        std::string path;
        bool saved = false;
        std::string error; // the box's text when not saved
    };

    // lines: null decodes with CSueStructLines.
    CExceptInfoController(EnumSource enums, RunDone runDone, SaveDone saveDone, LinesFactory lines = nullptr);
    ~CExceptInfoController();
    CExceptInfoController(const CExceptInfoController&) = delete;
    CExceptInfoController& operator=(const CExceptInfoController&) = delete;

    // Starts decoding the dump; an empty path starts nothing (false).
    bool Start(const std::string& dumpPath);
    bool Busy() const { return m_request != 0; }
    // The result of the request when it is the latest run; nothing for a superseded one.
    std::optional<CExceptInfoDecoder::Result> TakeResult(uint64_t request);

    // Queues saving the dump's omnitrace data into savePath.
    void StartSave(const std::string& dumpPath, const CExceptInfoDecoder::KeyInfo& key, const std::string& savePath);
    bool TakeSaved(SaveOutcome& outcome);
    bool Saving() const;

    // A decode of the file (the worker's step).
    static CExceptInfoDecoder::Result Run(const std::string& dumpPath, const CExceptInfoDecoder::Enums& enums,
                                          IStructLines& lines);
    // The save (the second worker's step).
    static SaveOutcome Save(const std::string& dumpPath, const CExceptInfoDecoder::KeyInfo& key,
                            const std::string& savePath);

private:
    // What the decode worker keeps between runs; touched only on that worker.
    struct DecodeState {
        EnumSource enumSource;
        LinesFactory linesFactory;
        CExceptInfoDecoder::Enums enums;
        std::unique_ptr<IStructLines> lines;
    };

    const SaveDone m_saveDone;
    uint64_t m_request = 0;
    std::shared_ptr<CExceptInfoDecoder::Result> m_slot;
    std::shared_ptr<DecodeState> m_state;
    mutable std::mutex m_savedMutex;
    std::deque<SaveOutcome> m_saved;
    CTaskThread m_saves;
    CLatestRequestRunner m_runner; // last: it stops before the rest goes
};
