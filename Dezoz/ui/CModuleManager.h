#pragma once
#include "ui/IMainWindowHost.h"

#include <functional>
#include <string>

class CDocumentTemplate;
class QIcon;
class QToolBar;
class QWidget;

// A module's handle on the main window: registers its document template and asks the main
// window, by the window messages WM_USER+101 to +105, to add and remove toolbars and docking
// panes and to activate a frame. Without a main window nothing is sent and each operation
// gives its failure value. Each module keeps one of its own, on the user-interface thread.
class CModuleManager {
public:
    // Fills a toolbar made by CreateToolbar with the buttons of a resource id; false on failure.
    using ToolbarLoader = std::function<bool(unsigned resourceId, QToolBar& toolbar)>;

    CModuleManager() = default;
    CModuleManager(const CModuleManager&) = default;
    CModuleManager& operator=(const CModuleManager&) = default;
    virtual ~CModuleManager() = default;

    // 0 for null; 1 when added, and 1 without adding when this manager registered one before.
    // An added template belongs to the application from then on; one not added stays the caller's.
    virtual int RegisterDocTpl(CDocumentTemplate* tpl);
    // CreateToolbar, then the add request; 1 when the main window took it. The toolbar (or
    // null) goes to the out argument and stays the caller's in both cases.
    virtual int RegisterToolBar(unsigned resourceId, QToolBar*& toolbar);
    virtual void UnRegisterToolBar(QToolBar* toolbar);
    virtual void ShowToolBar(QToolBar* toolbar, int show);
    // Activates the tab of a document frame of the module.
    virtual void ActivateFrame(QWidget* frame);
    // Hosts the window in a docking pane of that name; 1 when the main window took it.
    virtual int RegisterPane(QWidget* window, const char* name, const QIcon* icon, EPANE_ALIGNMENT alignment,
                             bool firstFlag, bool secondFlag);
    virtual void ActivatePane(const std::string& name);
    // 1 when the main window removed the pane.
    virtual int UnregisterPane(const char* name);

    // The add request for a toolbar the module made itself; 0 for null.
    int RegisterToolBar(QToolBar* toolbar);
    bool IsDocTemplateRegistered() const { return m_docTemplateRegistered; }
    // A toolbar on the main window (null parent without one) filled by the loader; null when
    // there is no loader or it fails.
    QToolBar* CreateToolbar(unsigned resourceId);
    void SetToolbarLoader(ToolbarLoader loader) { m_toolbarLoader = std::move(loader); }
    // A module's usual start: its template registered (deleted when refused), the loader set and
    // its toolbar registered; the toolbar the main window took, else null (a refused one deleted).
    QToolBar* RegisterModule(CDocumentTemplate* tpl, ToolbarLoader loader, unsigned toolbarId);
    // Sends any message to the main window and gives its result; -1 without a main window.
    LRESULT SendMessageMainWnd(unsigned message, WPARAM wParam, LPARAM lParam);

private:
    bool m_docTemplateRegistered = false;
    ToolbarLoader m_toolbarLoader;
};
