/*
 * Describes a RAM dump for display and prepares a TRACE32 session for it, each on a worker of its
 * own. Look gives its job a shared slot that Describe fills, and TakeLook moves the text out once
 * the request id has come back, provided that request is still the newest. Generate checks the
 * inputs on the caller's thread and queues Prepare, whose outcome enters a deque under
 * m_outcomeMutex before m_generated is called, so TakeGenerated finds it there.
 */
#include "CRamDumpController.h"

#include "CDumpFileMap.h"
#include "CRamDumpCells.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "platform/CProcessRunner.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

// An id outside the table still gives a readable text: 33 becomes "MSMB", 5 becomes "region 5".
std::string RegionName(uint32_t id)
{
    static const std::map<uint32_t, const char*> kNames = {
        {1, "AP"},        {2, "BP"},     {3, "CP"},     {4, "DP"},     {17, "APDP_XSMB"}, {18, "BPCP_XSMB"},
        {33, "MSMB"},     {34, "PSRAM0"}, {35, "PSRAM1"}, {36, "PSRAM2"}, {37, "PSRAM3"}};
    const auto found = kNames.find(id);
    return found == kNames.end() ? fmt::format("region {}", id) : std::string(found->second);
}

} // namespace

// The handler given to m_worker does nothing, because a preparation reports through m_outcomes and
// m_generated. The looker's string argument is dropped too, since the look's text travels in the
// slot.
CRamDumpController::CRamDumpController(CXMLAdapter& config, CT32ScriptWriter::Folders folders, LookDone lookDone,
                                       Generated generated)
    : m_config(config), m_folders(std::move(folders)), m_generated(std::move(generated)),
      m_worker("RamDumpGen", [](CTaskThread::Finish) {}),
      m_looker("RamDumpLook", [lookDone = std::move(lookDone)](uint64_t request, const std::string&) {
          lookDone(request);
      })
{
}

CRamDumpController::~CRamDumpController()
{
    // Queued jobs capture this and use m_config, m_folders and the outcome queue, so they are
    // waited for while the members still exist.
    m_worker.WaitIdle(std::chrono::minutes(1)); // a preparation asked for is written all the same
}

std::string CRamDumpController::InitialDumpPath(const std::string& dataDir)
{
    const std::string path = dataDir + "/RamDump/RamDumpData.bin";
    // With an error_code, a folder that cannot be examined counts as no dump instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

std::string CRamDumpController::T32Path() const
{
    const std::string standIn = m_folders.programDir + "/" + kStandInName;
    std::error_code error;
    const bool shipped = std::filesystem::is_regular_file(standIn, error);
    return m_config.GetText(kT32PathKey, shipped ? standIn : std::string());
}

std::string CRamDumpController::CheckDumpPath(const std::string& path, bool browsed)
{
    if (browsed && path.find(' ') != std::string::npos)
        return "Trace32 do not support path with space";
    return CT32ScriptWriter::ControlCharacterRefusal("RAM dump", path);
}

std::string CRamDumpController::CheckElfPath(const std::string& path)
{
    return CT32ScriptWriter::ControlCharacterRefusal("ELF", path);
}

bool CRamDumpController::Look(const std::string& dumpPath)
{
    // An empty path returns before m_lookRequest changes, so a look already running stays the
    // current one.
    if (dumpPath.empty())
        return false;
    // The job holds its own reference to the slot. A superseded look can therefore still write its
    // text after m_lookSlot points to a newer slot.
    auto slot = std::make_shared<std::string>();
    m_lookRequest = m_looker.Submit([slot, dumpPath] {
        *slot = Describe(dumpPath);
        return std::string();
    });
    // The job may be finished before this line. That does no harm, as TakeLook is called on this
    // same thread and cannot come in between.
    m_lookSlot = std::move(slot);
    return true;
}

std::optional<std::string> CRamDumpController::TakeLook(uint64_t request)
{
    if (request != m_lookRequest || !m_looker.IsLatest(request))
        return std::nullopt;
    // Clearing the id makes Looking() false and turns away a second take of the same request
    // before it reaches the slot, which is null by then.
    m_lookRequest = 0;
    std::optional<std::string> look(std::move(*m_lookSlot));
    m_lookSlot.reset();
    return look;
}

std::string CRamDumpController::Describe(const std::string& dumpPath)
{
    CDumpFileMap map;
    if (!map.Open(dumpPath))
        return fmt::format("Cannot read {}: {}", dumpPath, std::strerror(errno));
    const auto file = map.Bytes();
    if (!CRamDumpCells::IsContainer(file))
        return fmt::format("Plain memory image of {} bytes, loaded at its own addresses", file.size());
    const uint16_t format = CRamDumpCells::Format(file);
    std::string cells;
    unsigned count = 0;
    const CRamDumpCells::Walked walked = CRamDumpCells::Walk(file, [&](const CRamDumpCells::Cell& cell) {
        ++count;
        // Region and load address are printed for format 2 alone; other formats show just start
        // and length.
        cells += format == 2 ? fmt::format("\n  cell {}: {} at 0x{:08x}, {} bytes, loaded at 0x{:08x}", cell.index,
                                           RegionName(cell.regionId), cell.start, cell.length, cell.loadAddress)
                             : fmt::format("\n  cell {}: 0x{:08x}, {} bytes", cell.index, cell.start, cell.length);
        return true;
    });
    // The count is of cells visited, not the number in the file header. Cells listed before a walk
    // broke off are kept, and the reason follows them.
    std::string text = fmt::format("Container, format {}, {} cells{}", format, count, cells);
    if (walked.end != CRamDumpCells::WalkEnd::done)
        text += "\n" + walked.message;
    return text;
}

std::string CRamDumpController::Generate(const CT32ScriptWriter::Request& request)
{
    // A refusal returns before anything is queued, so m_generated is not called for it.
    const std::string refused = CT32ScriptWriter::CheckInputs(request);
    if (!refused.empty())
        return refused;
    m_worker.Run([this, request]() -> CTaskThread::Finish {
        Outcome outcome = Prepare(m_folders, request);
        // The program path is stored once TRACE32 has started, so a failed attempt leaves the
        // setting as it was. A failed flush is logged and the outcome stays ok.
        if (outcome.ok) {
            m_config.SetText(kT32PathKey, request.t32Path);
            if (!m_config.Flush())
                ZLOG_AS(LL_WARNING, "CRamDumpDlg::OnBnClickedOk", "%s", m_config.GetFlushError().c_str());
        }
        {
            // The lock ends with this block, before m_generated is called, so a receiver that
            // takes the outcome at once does not meet a held mutex.
            std::lock_guard lock(m_outcomeMutex);
            m_outcomes.push_back(std::move(outcome));
        }
        m_generated();
        return {};
    });
    return {};
}

bool CRamDumpController::TakeGenerated(Outcome& outcome)
{
    std::lock_guard lock(m_outcomeMutex);
    if (m_outcomes.empty())
        return false;
    outcome = std::move(m_outcomes.front());
    m_outcomes.pop_front();
    return true;
}

bool CRamDumpController::Generating() const
{
    return m_worker.Pending() > 0;
}

CRamDumpController::Outcome CRamDumpController::Prepare(const CT32ScriptWriter::Folders& folders,
                                                        const CT32ScriptWriter::Request& request)
{
    Outcome outcome;
    CT32ScriptWriter writer(folders);
    const bool written = writer.Generate(request);
    outcome.messages = writer.Messages();
    outcome.script = writer.ScriptPath();
    outcome.config = writer.ConfigPath();
    outcome.batch = writer.BatchPath();
    // Messages and the paths reached so far are returned on failure too, with ok false and pid -1.
    if (!written)
        return outcome;
    const DetachedStart started = CProcessRunner::StartDetached(
        {request.t32Path, "-c", outcome.config, "-s", outcome.script}, folders.dataDir);
    if (!started.started) {
        ZLOG_AS(LL_WARNING, "CRamDumpDlg::OnBnClickedOk", "%s", started.error.c_str());
        outcome.messages.push_back("TRACE32 could not be started: " + started.error);
        return outcome;
    }
    outcome.pid = started.pid;
    outcome.ok = true;
    return outcome;
}
