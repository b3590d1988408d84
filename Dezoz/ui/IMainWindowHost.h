#pragma once
#include "ui/WindowMessage.h"

#include <cstdint>
#include <string>

class CDocumentTemplate;
class CWindowMessageMap;
class QIcon;
class QMdiArea;
class QMenu;
class QObject;
class QToolBar;
class QWidget;

// Docking side of a module's pane: the bar alignment bits.
enum EPANE_ALIGNMENT : uint32_t {
    PANE_ALIGN_LEFT = 0x1000,
    PANE_ALIGN_TOP = 0x2000,
    PANE_ALIGN_RIGHT = 0x4000,
    PANE_ALIGN_BOTTOM = 0x8000,
    PANE_ALIGN_ANY = 0xF000,
};

// The record a module passes by address with WM_MAINFRM_REGISTER_PANE; it lives on the
// sender's stack for the duration of the call.
struct PANE_INFO {
    QWidget* window = nullptr; // the module's window to host
    uint32_t reserved = 0;
    const QIcon* icon = nullptr;
    const char* name = nullptr; // name and caption; names identify panes
    bool secondFlag = false;    // last argument of CModuleManager::RegisterPane
    bool firstFlag = false;     // fifth argument of CModuleManager::RegisterPane
    EPANE_ALIGNMENT alignment = PANE_ALIGN_RIGHT;
};

// Requests carried in lParam of WM_MAINFRM_TOOLBAR.
enum EToolBarRequest : int {
    TOOLBAR_ADD = 0,
    TOOLBAR_REMOVE = 1,
    TOOLBAR_SHOW = 2,
    TOOLBAR_HIDE = 3,
};

// The main window's side of the module contract. The main window implements it and makes
// itself the current host; modules reach it through CModuleManager, which sends the window
// messages WM_USER+101 to +105 that BindMessages maps onto these operations.
class IMainWindowHost {
public:
    virtual ~IMainWindowHost();

    // The object the contract's window messages are sent to.
    virtual QObject* MessageTarget() = 0;
    // WM_USER+101: the main window's default menu; its actions are the top-level entries.
    // The caller reads it and never changes or deletes it.
    virtual QMenu* OnGetMainMenu() = 0;
    // WM_USER+102: 0 done, -1 unknown toolbar or request.
    virtual int OnToolBarRequest(QToolBar* toolbar, int request) = 0;
    // WM_USER+103: activates the tab that holds the frame; 0 done, -1 no tab holds it.
    virtual int OnActivateTabbedView(QWidget* frame) = 0;
    // WM_USER+104: 0 done, 1 the pane could not be made.
    virtual int OnRegisterPane(const PANE_INFO& pane) = 0;
    // WM_USER+105: 0 removed, -1 unknown name.
    virtual int OnUnregisterPane(const std::string& name) = 0;

    // The application's document templates: the host takes the (already loaded) template.
    virtual void AddDocTemplate(CDocumentTemplate* tpl) = 0;
    // The tabbed area the documents' frames open in.
    virtual QMdiArea* DocumentArea() = 0;

    // The application's main window: the host attached last and not yet detached, or null.
    static IMainWindowHost* Current();
    static void Attach(IMainWindowHost* host);
    static void Detach(IMainWindowHost* host);

    // Answers WM_USER+101 to +105 sent to the host's window by calling the host.
    static void BindMessages(CWindowMessageMap& map, IMainWindowHost& host);
};
