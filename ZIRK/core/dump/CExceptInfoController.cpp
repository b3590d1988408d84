/*
 * Decodes a dump on one worker and writes its omnitrace data on another. Start queues a job that
 * fills a slot, runDone reports its number, and TakeResult moves the slot's content out. The
 * enumeration and the structure lines sit in a state that successive decode jobs share. A save
 * gets the key information as an argument, opens the dump again by its path, and leaves its
 * outcome in a mutex-guarded queue until TakeSaved fetches it.
 */
#include "CExceptInfoController.h"

#include "CDumpFileMap.h"
#include "CSueStructLines.h"
#include "core/CLog.h"
#include "platform/CReplacingFile.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>

namespace {

std::unique_ptr<IStructLines> MakeSueLines()
{
    return std::make_unique<CSueStructLines>();
}

} // namespace

CExceptInfoController::CExceptInfoController(EnumSource enums, RunDone runDone, SaveDone saveDone,
                                             LinesFactory lines)
    : m_saveDone(std::move(saveDone)),
      m_state(std::make_shared<DecodeState>(
          DecodeState{std::move(enums), lines ? std::move(lines) : LinesFactory(MakeSueLines), {}, nullptr})),
      m_saves("ExceptInfoSave", [](CTaskThread::Finish) {}),
      m_runner("ExceptInfo", [runDone = std::move(runDone)](uint64_t request, const std::string&) { runDone(request); })
{
}

CExceptInfoController::~CExceptInfoController()
{
    m_saves.WaitIdle(std::chrono::minutes(1)); // a save asked for is written before the window goes
}

bool CExceptInfoController::Start(const std::string& dumpPath)
{
    if (dumpPath.empty())
        return false;
    auto slot = std::make_shared<CExceptInfoDecoder::Result>();
    m_request = m_runner.Submit([slot, state = m_state, dumpPath] {
        // An enumeration still empty after a run is asked for again by the next one; once filled
        // it is reused.
        if (state->enums.empty() && state->enumSource)
            state->enumSource(state->enums);
        // Made here and not in the constructor, so that the factory runs on the decode worker.
        if (!state->lines)
            state->lines = state->linesFactory();
        *slot = Run(dumpPath, state->enums, *state->lines);
        return std::string();
    });
    m_slot = std::move(slot);
    return true;
}

std::optional<CExceptInfoDecoder::Result> CExceptInfoController::TakeResult(uint64_t request)
{
    if (request != m_request || !m_runner.IsLatest(request))
        return std::nullopt;
    m_request = 0;
    std::optional<CExceptInfoDecoder::Result> result(std::move(*m_slot));
    m_slot.reset();
    return result;
}

CExceptInfoDecoder::Result CExceptInfoController::Run(const std::string& dumpPath,
                                                      const CExceptInfoDecoder::Enums& enums, IStructLines& lines)
{
    // The decoder reads straight from the mapping, so map has to live until Decode returns.
    CDumpFileMap map;
    if (!map.Open(dumpPath)) {
        CExceptInfoDecoder::Result result;
        result.message = "Can't open file " + dumpPath;
        return result;
    }
    return CExceptInfoDecoder::Decode(map.Bytes(), enums, lines);
}

void CExceptInfoController::StartSave(const std::string& dumpPath, const CExceptInfoDecoder::KeyInfo& key,
                                      const std::string& savePath)
{
    // Path and key are copied, so a decode started meanwhile cannot change what is saved. The job
    // also uses this, which is why the destructor waits for the queue.
    m_saves.Run([this, dumpPath, key, savePath]() -> CTaskThread::Finish {
        SaveOutcome outcome = Save(dumpPath, key, savePath);
        {
            // The lock covers the push alone, so TakeSaved does not wait for file work. The
            // outcome is queued before m_saveDone, so whoever reacts to that call finds it.
            std::lock_guard lock(m_savedMutex);
            m_saved.push_back(std::move(outcome));
        }
        m_saveDone();
        return {};
    });
}

bool CExceptInfoController::TakeSaved(SaveOutcome& outcome)
{
    std::lock_guard lock(m_savedMutex);
    if (m_saved.empty())
        return false;
    outcome = std::move(m_saved.front());
    m_saved.pop_front();
    return true;
}

bool CExceptInfoController::Saving() const
{
    return m_saves.Pending() > 0;
}

CExceptInfoController::SaveOutcome CExceptInfoController::Save(const std::string& dumpPath,
                                                               const CExceptInfoDecoder::KeyInfo& key,
                                                               const std::string& savePath)
{
    SaveOutcome outcome;
    outcome.path = savePath;
    CDumpFileMap map;
    if (!map.Open(dumpPath)) {
        outcome.error = fmt::format("Open file {} failed, error:{}", dumpPath, errno);
        return outcome;
    }
    std::string bytes, error;
    // The bytes are gathered in full before the target is touched: a dump that fails its range
    // checks leaves the chosen file as it was.
    if (!CExceptInfoDecoder::OmnitraceBytes(map.Bytes(), key, bytes, error)) {
        outcome.error = dumpPath + ": " + error;
    } else if (!CReplacingFile::ReplaceWith(savePath, bytes, CReplacingFile::ModeRule::keepOld, &error)) {
        outcome.error = fmt::format("Open file {} failed, error:{}", savePath, error);
    } else {
        outcome.saved = true;
        return outcome;
    }
    ZLOG_AS(LL_WARNING, "CExceptInfoDumpDlg::OnEnUpdateMfceditbrowseExceptDumpFile", "%s", outcome.error.c_str());
    return outcome;
}
