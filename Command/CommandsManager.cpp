/*
 * Makes the command pane on demand and registers it with the host's docking windows. The export's
 * call creates a single manager, which makes the controller before the dialog that refers to it
 * and registers the dialog anew each time.
 */
#include "CommandsManager.h"

#include "CAtCommunicationDlg.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CMessageLoop.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "trace/command/CCommandChannels.h"
#include "ui/CUseCustomResource.h"

#include <exception>

// If Compose throws, the static stays unset and the next call tries again. Exceptions end here in
// the log, and the result is 1 either way.
int CommandsManager::LoadPane()
{
    CUseCustomResource resources(kResourceFile, __FILE__, __LINE__);
    try {
        static const std::unique_ptr<CommandsManager> manager = Compose();
        return manager->ShowPane();
    } catch (const std::exception& e) {
        ZLOG_ERROR("the AT command pane cannot start: %s", e.what());
    }
    return 1;
}

std::unique_ptr<CommandsManager> CommandsManager::Compose()
{
    // The singletons first: the manager, made after them, goes before them at the end.
    const std::string folder = CImcBulidIn::Instance().GetFmtLogPath();
    if (!folder.empty())
        CLog::GetInstance().Init(folder + "/" + kName + ".log");
    return std::make_unique<CommandsManager>(CAtPaneController::Services{
        CCommandChannels::Process(), CMessageLoop::Instance(), CXMLAdapter::Instance(), CNotifierHost::Instance()});
}

CommandsManager::CommandsManager(const CAtPaneController::Services& services) : m_services(services) {}

// The dialog may still exist, and its destroyed handler captures this object, so the connection is
// cut first.
CommandsManager::~CommandsManager()
{
    QObject::disconnect(m_dialogGone);
    m_controller.reset();
}

int CommandsManager::ShowPane()
{
    if (!m_dialog) {
        m_controller = std::make_unique<CAtPaneController>(m_services);
        m_dialog = new CAtCommunicationDlg(*m_controller);
        // The dialog's own part has let go of the controller by then.
        m_dialogGone = QObject::connect(m_dialog, &QObject::destroyed, [this] { m_controller.reset(); });
    }
    m_moduleManager.RegisterPane(m_dialog, kName, nullptr, kAlignment, true, false);
    return 1;
}
