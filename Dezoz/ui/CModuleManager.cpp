/*
 * Puts a module's requests to the main window into window messages and, for registrations, turns
 * the reply into 1 or 0. These requests go through SendToMainWindow, which looks up the host anew
 * each time; the document template is handed to the host directly. Besides the toolbar loader, the
 * state kept is a flag that lets one template be added per manager.
 */
#include "CModuleManager.h"

#include "CWindowMessageEvent.h"
#include "common/CDocumentTemplate.h"

#include <QToolBar>
#include <QWidget>

namespace {

// Sends a message of the contract; false (and nothing sent) without a main window.
bool SendToMainWindow(unsigned message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    IMainWindowHost* host = IMainWindowHost::Current();
    if (!host || !host->MessageTarget())
        return false;
    result = SendWindowMessage(host->MessageTarget(), message, wParam, lParam);
    return true;
}

} // namespace

int CModuleManager::RegisterDocTpl(CDocumentTemplate* tpl)
{
    if (!tpl)
        return 0;
    if (m_docTemplateRegistered)
        return 1;
    IMainWindowHost* host = IMainWindowHost::Current();
    // The flag stays false here, so the call can be repeated once a main window exists.
    if (!host)
        return 0;
    tpl->LoadTemplate();
    host->AddDocTemplate(tpl);
    m_docTemplateRegistered = true;
    return 1;
}

QToolBar* CModuleManager::CreateToolbar(unsigned resourceId)
{
    IMainWindowHost* host = IMainWindowHost::Current();
    auto* parent = host ? qobject_cast<QWidget*>(host->MessageTarget()) : nullptr;
    auto* toolbar = new QToolBar(parent);
    // Id 210 gives the name ModuleToolBar210, which tells toolbars of different ids apart.
    toolbar->setObjectName(QStringLiteral("ModuleToolBar%1").arg(resourceId));
    toolbar->setMovable(true);
    toolbar->setContentsMargins(1, 1, 1, 1);
    if (!m_toolbarLoader || !m_toolbarLoader(resourceId, *toolbar)) {
        delete toolbar;
        return nullptr;
    }
    return toolbar;
}

int CModuleManager::RegisterToolBar(unsigned resourceId, QToolBar*& toolbar)
{
    toolbar = CreateToolbar(resourceId);
    return RegisterToolBar(toolbar);
}

int CModuleManager::RegisterToolBar(QToolBar* toolbar)
{
    if (!toolbar)
        return 0;
    // The main window answers 0 for success, so the start value -1 makes a message that was never
    // sent count as a failure.
    LRESULT result = -1;
    SendToMainWindow(WM_MAINFRM_TOOLBAR, reinterpret_cast<WPARAM>(toolbar), TOOLBAR_ADD, result);
    return result == 0 ? 1 : 0;
}

void CModuleManager::UnRegisterToolBar(QToolBar* toolbar)
{
    LRESULT result = 0;
    SendToMainWindow(WM_MAINFRM_TOOLBAR, reinterpret_cast<WPARAM>(toolbar), TOOLBAR_REMOVE, result);
}

void CModuleManager::ShowToolBar(QToolBar* toolbar, int show)
{
    LRESULT result = 0;
    SendToMainWindow(WM_MAINFRM_TOOLBAR, reinterpret_cast<WPARAM>(toolbar), show ? TOOLBAR_SHOW : TOOLBAR_HIDE,
                     result);
}

void CModuleManager::ActivateFrame(QWidget* frame)
{
    LRESULT result = 0;
    SendToMainWindow(WM_MAINFRM_ACTIVATE_FRAME, 0, reinterpret_cast<LPARAM>(frame), result);
}

int CModuleManager::RegisterPane(QWidget* window, const char* name, const QIcon* icon, EPANE_ALIGNMENT alignment,
                                 bool firstFlag, bool secondFlag)
{
    // The pane description is a local whose address travels in the message, so the receiver has to
    // copy what it needs before the call returns.
    PANE_INFO pane;
    pane.window = window;
    pane.icon = icon;
    pane.name = name;
    pane.secondFlag = secondFlag;
    pane.firstFlag = firstFlag;
    pane.alignment = alignment;
    LRESULT result = -1;
    SendToMainWindow(WM_MAINFRM_REGISTER_PANE, reinterpret_cast<WPARAM>(&pane), 0, result);
    return result == 0 ? 1 : 0;
}

void CModuleManager::ActivatePane(const std::string&)
{
}

int CModuleManager::UnregisterPane(const char* name)
{
    LRESULT result = -1;
    SendToMainWindow(WM_MAINFRM_UNREGISTER_PANE, 0, reinterpret_cast<LPARAM>(name), result);
    return result == 0 ? 1 : 0;
}

LRESULT CModuleManager::SendMessageMainWnd(unsigned message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = -1;
    SendToMainWindow(message, wParam, lParam, result);
    return result;
}

QToolBar* CModuleManager::RegisterModule(CDocumentTemplate* tpl, ToolbarLoader loader, unsigned toolbarId)
{
    if (!RegisterDocTpl(tpl))
        delete tpl;
    // Must precede RegisterToolBar, which calls the loader through CreateToolbar; without a loader
    // no toolbar is made.
    SetToolbarLoader(std::move(loader));
    QToolBar* toolbar = nullptr;
    if (!RegisterToolBar(toolbarId, toolbar)) {
        // Null when the loader failed, and then the delete does nothing; otherwise it is a filled
        // toolbar that the main window did not take.
        delete toolbar;
        return nullptr;
    }
    return toolbar;
}
