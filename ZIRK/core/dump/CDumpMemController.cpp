/*
 * Runs the heap analysis on a worker and hands its result back by request number. Start gives the
 * job a fresh slot to fill, runDone announces the number, and TakeResult moves the slot's content
 * out. Saving text goes through a separate saver and shares no state with a run.
 */
#include "CDumpMemController.h"

#include "CCodeAddressLookup.h"

namespace {

std::unique_ptr<ICodeAddressNames> OpenLookup(const std::string& elfPath)
{
    return std::make_unique<CCodeAddressLookup>(elfPath);
}

} // namespace

CDumpMemController::CDumpMemController(RunDone runDone, SaveDone saveDone, OpenNames openNames)
    : m_openNames(openNames ? std::move(openNames) : OpenNames(OpenLookup)), m_saver(std::move(saveDone)),
      m_runner("DumpMemory", [runDone = std::move(runDone)](uint64_t request, const std::string&) { runDone(request); })
{
}

CDumpMemController::~CDumpMemController() = default;

std::string CDumpMemController::Start(const std::string& dumpPath, const std::string& elfPath)
{
    if (dumpPath.empty() || elfPath.empty())
        return "Dump bin file and elf file cannot be empty!";
    auto slot = std::make_shared<CDumpMemAnalysis::Result>();
    const OpenNames open = m_openNames;
    // The job owns copies of its inputs and its own slot, so a superseded run that is still
    // finishing writes to that slot and not to the newer one in m_slot.
    m_request = m_runner.Submit([slot, dumpPath, elfPath, open] {
        *slot = CDumpMemAnalysis::Run(dumpPath, [&] { return open(elfPath); });
        return std::string();
    });
    m_slot = std::move(slot);
    return {};
}

std::optional<CDumpMemAnalysis::Result> CDumpMemController::TakeResult(uint64_t request)
{
    // A second take of the same number ends here too, since the first one set m_request to 0.
    if (request != m_request || !m_runner.IsLatest(request))
        return std::nullopt;
    m_request = 0;
    std::optional<CDumpMemAnalysis::Result> result(std::move(*m_slot));
    m_slot.reset();
    return result;
}

std::string CDumpMemController::StartSave(const std::string& path, const std::string& text)
{
    if (text.empty())
        return "Output is empty!";
    m_saver.Save(path, text);
    return {};
}
