#pragma once
#include "core/CAtPaneController.h"
#include "ui/CModuleManager.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

class CAtCommunicationDlg;

// The AT command pane module's one record: its handle on the main window, the pane's
// controller and its dialog. Made by the first LoadPane (Compose, the one place that looks the
// process's singletons up) and kept until the module is unloaded. The dialog and its controller
// are made together and go together: when the host deletes the dialog, the controller's
// threads are stopped; a later LoadPane makes both again.
//
// User-interface thread only.
class CommandsManager {
public:
    static constexpr const char* kModuleFile = "libCommand.so";
    static constexpr const char* kResourceFile = "Command.dll";
    static constexpr const char* kName = "Command";
    static constexpr auto kAlignment = static_cast<EPANE_ALIGNMENT>(0x5000);

    // The export's work: the module made on the first call, the pane registered on every one.
    static int LoadPane();
    // The module over the process's services, with its trace log opened in the run's folder.
    static std::unique_ptr<CommandsManager> Compose();
    explicit CommandsManager(const CAtPaneController::Services& services);
    ~CommandsManager();
    CommandsManager(const CommandsManager&) = delete;
    CommandsManager& operator=(const CommandsManager&) = delete;

    // Makes the controller and the dialog when there is none, then registers the dialog as
    // the docking pane kName; 1.
    int ShowPane();
    CAtCommunicationDlg* Dialog() const { return m_dialog; }

private:
    const CAtPaneController::Services m_services;
    std::unique_ptr<INotifier> m_ownNotifier;
    CModuleManager m_moduleManager;
    std::unique_ptr<CAtPaneController> m_controller;
    QPointer<CAtCommunicationDlg> m_dialog;
    QMetaObject::Connection m_dialogGone;
};
