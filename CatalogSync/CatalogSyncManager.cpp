/*
 * Runs one version check from start to end: it opens the log if it can, builds a controller for
 * the device, shows the dialog modally and derives the result from the controller afterwards. The
 * controller lives for a single run, while the notifier and the log state stay with the manager
 * for the next one.
 */
#include "CatalogSyncManager.h"

#include "CCheckVerDlg.h"
#include "core/CCheckVerController.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "platform/CAppPaths.h"
#include "ui/CGUIWindow.h"
#include "ui/CUseCustomResource.h"

std::unique_ptr<CatalogSyncManager> CatalogSyncManager::Compose()
{
    return std::make_unique<CatalogSyncManager>(CXMLAdapter::Instance(),
                                                DatabaseFolders{CAppPaths::ProgramDir(), CAppPaths::DataDir()});
}

CatalogSyncManager::CatalogSyncManager(CXMLAdapter& config, DatabaseFolders folders)
    : m_config(config), m_folders(std::move(folders))
{
}

int CatalogSyncManager::Run(int device, int ueVersion, int* pcVersion)
{
    OpenLog();
    CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
    CCheckVerController controller(device, ueVersion, m_config, m_folders, CGUIWindow::Factory());
    // Written before the dialog, so it keeps the old version: when a text of version 1 is replaced
    // by version 2, the caller gets 1 here and a return value of 1.
    if (pcVersion)
        *pcVersion = controller.PcVersion();
    ZLOG_NOTICE("device %d: UE version %s, PC version %s", device, controller.UeVersionText().c_str(),
                controller.PcVersionText().c_str());
    {
        // The inner scope ends the dialog before the controller it refers to, and Updated() is
        // asked only after that.
        CCheckVerDlg dialog(controller, m_notifier);
        dialog.exec();
    }
    ZLOG_NOTICE("device %d: %s", device, controller.Updated() ? "database text updated" : "nothing updated");
    return controller.Updated() ? 1 : 0;
}

void CatalogSyncManager::OpenLog()
{
    if (m_logOpen)
        return;
    // Empty while no main window answers: the log stays closed until one does.
    const std::string folder = CImcBulidIn().GetFmtLogPath();
    // A failed or impossible opening leaves the flag false, so the next run tries again.
    m_logOpen = !folder.empty() && CLog::GetInstance().Init(folder + "/" + kName + ".log");
}
