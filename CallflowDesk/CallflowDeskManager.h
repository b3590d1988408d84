#pragma once
#include "core/CDeferredRelease.h"
#include "core/CallflowDeskServices.h"
#include "ui/CModuleManager.h"

#include <QPointer>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

class CCallflowDeskFrm;
class CDocumentTemplate;
class INotifier;
class QAction;
class QMenu;

// The signalling viewer module's registration object: its handle on the main window, its
// toolbar (32001), the services its frames are made with, and which of its frames is active
// (the module's menu and toolbar act on that one). One per module, made by Init (Compose, the
// one place that looks the singletons up; see ui/CModuleEntry.h) and kept until the module is
// unloaded, since the host deletes the module's frames only after Term. Its release thread
// frees what a closing frame leaves behind.
//
// User-interface thread only.
class CallflowDeskManager {
public:
    static constexpr const char* kModuleFile = "libCallflowDesk.so";
    static constexpr const char* kName = "CallflowDesk";
    static constexpr unsigned kTemplateId = 128;
    static constexpr unsigned kToolbarId = 32001;

    // The module over the process's services, with its trace log opened.
    static std::unique_ptr<CallflowDeskManager> Compose();
    explicit CallflowDeskManager(const CallflowDeskServices& services);
    ~CallflowDeskManager();

    // The document template kName (resource 128, module file kModuleFile) whose frames are
    // built from this manager, with menu 128 through its menu factory.
    CDocumentTemplate* CreateTemplate();
    // Registers the template and the toolbar; false when the toolbar was not taken.
    bool Register();
    // Term's work: takes the toolbar back and closes the module's trace log.
    void Unregister();

    CModuleManager& ModuleManager() { return m_moduleManager; }
    const CallflowDeskServices& Services() const { return m_services; }
    CDeferredRelease& Release() { return m_release; }
    QToolBar* ToolBar() const { return m_toolbar; }
    void SetToolBar(QToolBar* toolbar) { m_toolbar = toolbar; }

    CCallflowDeskFrm* ActiveFrame() const;
    void SetActiveFrame(CCallflowDeskFrm* frame);
    void FrameGone(CCallflowDeskFrm* frame);

    // The module's menu (menu 128: one popup "&Callflow") and toolbar buttons; their
    // commands go to the active frame, their enable state comes from it.
    std::vector<QMenu*> MakeMenu();
    bool LoadToolBar(unsigned resourceId, QToolBar& toolbar);
    // The menu label of a command without its accelerator marks, for the tooltips.
    static std::string CommandLabel(unsigned command);
    // The toolbar's and the menu's enable state from the active frame.
    void UpdateCommands();

private:
    void RunCommand(unsigned command);
    void UpdateActions(const QList<QAction*>& actions);

    std::unique_ptr<INotifier> m_ownNotifier; // the notifier Compose made, if it did
    CModuleManager m_moduleManager;
    const CallflowDeskServices m_services;
    QPointer<QToolBar> m_toolbar;
    QPointer<QMenu> m_menu;
    CCallflowDeskFrm* m_active = nullptr; // cleared by FrameGone
    CDeferredRelease m_release;
};
