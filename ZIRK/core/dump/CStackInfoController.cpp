/*
 * Runs the stack lookup of an exception dump on a worker and hands its text to the dialog. Start
 * gives the job a shared slot and a copy of the name opener; Run fills the slot with the parsed
 * addresses and their descriptions, and TakeResult moves it out for the newest request. Saving
 * goes through m_saver and shares no state with a lookup.
 */
#include "CStackInfoController.h"

#include "CCodeAddressLookup.h"
#include "CStackInfoParser.h"
#include "core/CLog.h"

#include <fmt/format.h>

namespace {

std::unique_ptr<ICodeAddressNames> OpenStackLookup(const std::string& elfPath)
{
    return std::make_unique<CCodeAddressLookup>(elfPath);
}

} // namespace

// A null openNames selects the ELF lookup above; passing another opener replaces the source of
// names without changing Run.
CStackInfoController::CStackInfoController(RunDone runDone, SaveDone saveDone, OpenNames openNames)
    : m_openNames(openNames ? std::move(openNames) : OpenNames(OpenStackLookup)), m_saver(std::move(saveDone)),
      m_runner("StackInfo", [runDone = std::move(runDone)](uint64_t request, const std::string&) { runDone(request); })
{
}

CStackInfoController::~CStackInfoController() = default;

std::string CStackInfoController::Start(const std::string& dumpPath, const std::string& elfPath)
{
    if (dumpPath.empty())
        return "Please input dump bin file!";
    if (elfPath.empty())
        return "Please input elf file!";
    // The job owns a reference to its slot, so a superseded run does not write into the result of
    // the newer one.
    auto slot = std::make_shared<Result>();
    const OpenNames open = m_openNames;
    m_request = m_runner.Submit([slot, dumpPath, elfPath, open] {
        *slot = Run(dumpPath, elfPath, open);
        return std::string();
    });
    m_slot = std::move(slot);
    return {};
}

std::optional<CStackInfoController::Result> CStackInfoController::TakeResult(uint64_t request)
{
    if (request != m_request || !m_runner.IsLatest(request))
        return std::nullopt;
    // From here Busy() is false, and a repeated take of this request fails before it touches the
    // released slot.
    m_request = 0;
    std::optional<Result> result(std::move(*m_slot));
    m_slot.reset();
    return result;
}

std::string CStackInfoController::StartSave(const std::string& path, const std::string& text)
{
    if (text.empty())
        return "Output is empty!";
    m_saver.Save(path, text);
    return {};
}

CStackInfoController::Result CStackInfoController::Run(const std::string& dumpPath, const std::string& elfPath,
                                                       const OpenNames& openNames)
{
    Result result;
    const CStackInfoParser::FileAddresses read = CStackInfoParser::ReadFile(dumpPath);
    // Without addresses the run ends here, before the ELF file is opened.
    if (!read.message.empty()) {
        result.message = read.message;
        return result;
    }
    try {
        std::unique_ptr<ICodeAddressNames> names = openNames(elfPath);
        std::string text;
        for (uint32_t address : read.addresses) {
            text += fmt::format("0x{:08x}\n", address);
            const std::string described = names->Describe(address, true);
            text += described.empty() ? "??\n??:0\n" : described + "\n";
        }
        // The text is moved over after the loop, so a lookup that throws halfway leaves
        // result.text empty instead of partly filled.
        result.text = std::move(text);
    } catch (const std::exception& e) {
        std::string list;
        for (uint32_t address : read.addresses)
            list += fmt::format("0x{:08x},", address);
        ZLOG_AS(LL_WARNING, "CDumpStackInfoDlg::OnBnClickedOk", "Get PC value failed in %s, error:%s",
                elfPath.c_str(), e.what());
        ZLOG_AS(LL_WARNING, "CDumpStackInfoDlg::OnBnClickedOk", "Addr: %s", list.c_str());
        result.lookupError = e.what();
    }
    return result;
}
