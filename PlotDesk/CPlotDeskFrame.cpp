/*
 * Ties one graph tab to the rest of the module: it registers its status bar, toolbar and itself on
 * construction and takes all three back on destruction. In between it follows the tab area's
 * activation signal, telling the manager when this frame gains or loses the active place.
 */
#include "CPlotDeskFrame.h"

#include "CPersentStatusBar.h"
#include "CPlotDeskView.h"
#include "PlotDeskManager.h"
#include "common/CDocumentTemplate.h"
#include "core/CGraphContainer.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "ui/CUseCustomResource.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

CPlotDeskFrame::CPlotDeskFrame(PlotDeskManager& manager) : m_manager(manager), m_status(new CPersentStatusBar(this))
{
    CUseCustomResource resources(PlotDeskManager::kModuleFile, __FILE__, __LINE__);
    setStatusBar(m_status);
    m_manager.Container().AddStatusBar(*m_status);
    m_toolbar = m_manager.ModuleManager().CreateToolbar(kToolbarId);
    if (m_toolbar) {
        m_manager.ModuleManager().RegisterToolBar(m_toolbar.data());
        m_manager.ModuleManager().ShowToolBar(m_toolbar, 0);
    } else {
        ZLOG_AS(LL_ERROR, "CPlotDeskFrame::OnCreate", "Create Toolbar failed.");
    }
    m_manager.AddFrame(this);
}

CPlotDeskFrame::~CPlotDeskFrame()
{
    m_manager.Container().RemoveStatusBar(*m_status);
    // The toolbar is held by a guarded pointer, which reads null if something else has already
    // deleted it; it is then neither unregistered nor deleted a second time.
    if (QToolBar* toolbar = m_toolbar) {
        m_manager.ModuleManager().UnRegisterToolBar(toolbar);
        delete toolbar;
    }
    m_manager.RemoveFrame(this);
}

CPlotDeskView* CPlotDeskFrame::View() const
{
    return qobject_cast<CPlotDeskView*>(centralWidget());
}

bool CPlotDeskFrame::event(QEvent* event)
{
    // In the constructor the frame is not yet inside a tab, so the tab is looked up at Polish,
    // which Qt sends before a widget is first shown. m_created keeps a later Polish from
    // connecting the signal twice.
    if (event->type() == QEvent::Polish && !m_created)
        OnCreate();
    return QMainWindow::event(event);
}

// Once in its tab: follows which tab is active.
void CPlotDeskFrame::OnCreate()
{
    m_created = true;
    m_tab = CDocumentTemplate::ParentFrame(centralWidget());
    if (m_tab && m_tab->mdiArea()) {
        connect(m_tab->mdiArea(), &QMdiArea::subWindowActivated, this, &CPlotDeskFrame::OnMDIActivate);
        OnMDIActivate(m_tab->mdiArea()->activeSubWindow());
    }
}

void CPlotDeskFrame::OnMDIActivate(QMdiSubWindow* active)
{
    // The test for null matters: Qt signals null when no tab is active, and a frame without a tab
    // would otherwise match it and count as active.
    const bool now = active && active == m_tab;
    if (now == m_active)
        return;
    m_active = now;
    if (now)
        m_manager.SetActiveFrame(this);
    else
        m_manager.FrameDeactivated(this);
    if (m_toolbar)
        m_manager.ModuleManager().ShowToolBar(m_toolbar, now ? 1 : 0);
}

void CPlotDeskFrame::closeEvent(QCloseEvent* event)
{
    // Sent before the base class handles the close, while the view can still give its name.
    if (CPlotDeskView* view = View())
        m_manager.Requests().SendClosingGraph(view->TabName());
    QMainWindow::closeEvent(event);
}
