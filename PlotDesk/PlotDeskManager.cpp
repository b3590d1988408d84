/*
 * Connects the graph module to the main window: it registers the document template, builds the
 * menu and toolbars, and runs the graph container between Register and Unregister. Menu and
 * toolbar actions carry a command id from one shared table; RunCommand passes it to the active
 * frame's view, and UpdateActions asks that same view which commands are enabled. Frames report
 * their creation, activation and removal here, and the active frame they leave behind decides
 * where commands go.
 */
#include "PlotDeskManager.h"

#include "CPlotDeskDoc.h"
#include "CPlotDeskFrame.h"
#include "CPlotDeskView.h"
#include "common/CDocumentTemplate.h"
#include "core/CCellFIFO.h"
#include "core/CGraphFIFO.h"
#include "core/CImcBulidIn.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "platform/CSteadyClock.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CUseCustomResource.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>

#include <algorithm>

namespace {

using Command = CPlotDeskViewController::Command;

// The toolbar's pictures, drawn here: play, pause, stop, clear and export.
QIcon CommandIcon(unsigned command)
{
    QPixmap picture(16, 16);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    switch (command) {
    case Command::Play: {
        QPainterPath path;
        path.moveTo(4, 2);
        path.lineTo(14, 8);
        path.lineTo(4, 14);
        path.closeSubpath();
        painter.fillPath(path, QColor(80, 200, 120));
        break;
    }
    case Command::Pause:
        painter.setBrush(QColor(240, 190, 60));
        painter.drawRect(3, 2, 4, 12);
        painter.drawRect(9, 2, 4, 12);
        break;
    case Command::Stop:
        painter.setBrush(QColor(220, 80, 70));
        painter.drawRect(3, 3, 10, 10);
        break;
    case Command::Clear:
        painter.setPen(QPen(QColor(200, 200, 210), 2));
        painter.drawLine(4, 4, 12, 12);
        painter.drawLine(12, 4, 4, 12);
        break;
    // SaveCsv lands here, as would an id without a case of its own.
    default: {
        painter.setBrush(QColor(90, 160, 230));
        painter.drawRect(2, 11, 12, 3);
        QPainterPath arrow;
        arrow.moveTo(8, 10);
        arrow.lineTo(3, 5);
        arrow.lineTo(6, 5);
        arrow.lineTo(6, 1);
        arrow.lineTo(10, 1);
        arrow.lineTo(10, 5);
        arrow.lineTo(13, 5);
        arrow.closeSubpath();
        painter.fillPath(arrow, QColor(90, 160, 230));
        break;
    }
    }
    return QIcon(picture);
}

} // namespace

// Menu and toolbar both walk this table, so its order is their order, and a command added here
// appears in both; without a case in CommandIcon it would show the export picture.
const std::vector<PlotDeskManager::CommandText>& PlotDeskManager::Commands()
{
    static const std::vector<CommandText> commands{
        {Command::Play, "Pl&ay", "Start\nStart drawing"},
        {Command::Pause, "Pa&use", "Pause\nPause drawing"},
        {Command::Stop, "&Stop", "Stop\nStop drawing"},
        {Command::Clear, "Clear", "Clear\nClear Log"},
        {Command::SaveCsv, "Save as csv", "Export\nSave series as csv"},
    };
    return commands;
}

std::unique_ptr<PlotDeskManager> PlotDeskManager::Compose()
{
    CXMLAdapter& config = CXMLAdapter::Instance();
    const bool online = config.GetBool("Common\\IsOnline", true);
    PlotDeskServices services{*CMessageDispatcher::Instance(),
                              config,
                              CNotifierHost::Instance(),
                              *CBankWrapper::Instance(0),
                              CSteadyClock::Instance(),
                              CGraphFIFO::Instance(),
                              CCellFIFO::Instance(),
                              CAppPaths::ProgramDir(),
                              {kPlugin},
                              online ? CDeviceObserver::Instance() : nullptr};
    return std::make_unique<PlotDeskManager>(services, CImcBulidIn::Instance());
}

PlotDeskManager::PlotDeskManager(const PlotDeskServices& services, CImcBulidIn& requests)
    : m_services(services), m_requests(requests), m_container(std::make_unique<CGraphContainer>(services))
{
}

PlotDeskManager::~PlotDeskManager()
{
    // Stop can run twice, from Unregister and again here, so it has to bear a repeated call.
    m_container->Stop();
}

PlotDeskViewServices PlotDeskManager::ViewServices(WorkerSinkFactory sinks)
{
    return {*m_container, m_services.points, m_services.cells, m_requests, m_services.config, std::move(sinks)};
}

// The frame, view and menu factories capture this manager, so it must outlive the template's use
// of them.
CDocumentTemplate* PlotDeskManager::CreateTemplate()
{
    auto* tpl = new CDocumentTemplate(
        kTemplateId, [] { return static_cast<CDocument*>(new CPlotDeskDoc); },
        [this] { return static_cast<QWidget*>(new CPlotDeskFrame(*this)); },
        [this](CDocument& doc) { return static_cast<QWidget*>(new CPlotDeskView(doc, *this)); }, kModuleFile, kName);
    tpl->SetMenuFactory([this] { return MakeMenu(); });
    return tpl;
}

bool PlotDeskManager::Register()
{
    CUseCustomResource resources(kModuleFile, "PlotDeskManager", __LINE__);
    bool registered = m_moduleManager.IsDocTemplateRegistered();
    if (!registered) {
        CDocumentTemplate* tpl = CreateTemplate();
        // A nonzero result means the main window has taken the template; otherwise it is still
        // ours and is deleted here. On a later call with the template already registered, this
        // part is skipped, and only the toolbar loader is set and the container started again.
        registered = m_moduleManager.RegisterDocTpl(tpl) != 0;
        if (!registered)
            delete tpl;
    }
    m_moduleManager.SetToolbarLoader([this](unsigned id, QToolBar& toolbar) { return LoadToolBar(id, toolbar); });
    m_container->Start();
    return registered;
}

void PlotDeskManager::Unregister()
{
    CUseCustomResource resources(kModuleFile, "PlotDeskManager", __LINE__);
    m_container->Stop();
}

void PlotDeskManager::AddFrame(CPlotDeskFrame* frame)
{
    m_frames.push_back(frame);
}

// The active pointer is cleared along with the list entry, or the next command would go through a
// frame that is gone.
void PlotDeskManager::RemoveFrame(CPlotDeskFrame* frame)
{
    std::erase(m_frames, frame);
    if (m_active == frame)
        m_active = nullptr;
}

void PlotDeskManager::SetActiveFrame(CPlotDeskFrame* frame)
{
    m_active = frame;
    UpdateCommands();
}

// Only the frame that is still active is cleared. If B is activated before A's deactivation
// arrives, m_active is already B and stays so.
void PlotDeskManager::FrameDeactivated(CPlotDeskFrame* frame)
{
    if (m_active == frame)
        m_active = nullptr;
}

std::vector<QMenu*> PlotDeskManager::MakeMenu()
{
    auto* menu = new QMenu(QStringLiteral("&Graph"));
    for (const CommandText& command : Commands()) {
        if (command.id == Command::SaveCsv)
            menu->addSeparator();
        QAction* action = menu->addAction(QString::fromUtf8(command.menu));
        action->setData(command.id);
        const unsigned id = command.id;
        // The id is captured by value because the handler runs long after the loop has ended. The
        // connection has no context object, so it lasts as long as the action, and the manager
        // must outlive it.
        QObject::connect(action, &QAction::triggered, [this, id] { RunCommand(id); });
    }
    // States are refreshed just before the menu opens, so they are right even if nothing called
    // UpdateCommands since the last change.
    QObject::connect(menu, &QMenu::aboutToShow, [this, menu] { UpdateActions(menu->actions()); });
    // A guarded pointer, null once the menu is deleted. A further call replaces it, and
    // UpdateCommands then reaches the newest menu only.
    m_menu = menu;
    return {menu};
}

// Returns false for another toolbar's id and leaves that toolbar untouched.
bool PlotDeskManager::LoadToolBar(unsigned resourceId, QToolBar& toolbar)
{
    if (resourceId != kToolbarId)
        return false;
    toolbar.setWindowTitle(QString::fromUtf8(kName));
    toolbar.setObjectName(QString::number(kToolbarId));
    toolbar.setIconSize(QSize(16, 16));
    for (const CommandText& command : Commands()) {
        // The text splits at its line break: "Pause\nPause drawing" gives the button text "Pause"
        // and the status text "Pause drawing", while the tooltip shows both.
        const QString tip = QString::fromUtf8(command.tooltip);
        QAction* action = toolbar.addAction(CommandIcon(command.id), tip.section('\n', 0, 0));
        action->setData(command.id);
        action->setToolTip(tip);
        action->setStatusTip(tip.section('\n', 1));
        const unsigned id = command.id;
        QObject::connect(action, &QAction::triggered, [this, id] { RunCommand(id); });
    }
    m_toolbars.emplace_back(&toolbar);
    UpdateActions(toolbar.actions());
    return true;
}

// Without an active frame or view the command is dropped. The states are refreshed afterwards
// because a command can change which ones are enabled.
void PlotDeskManager::RunCommand(unsigned command)
{
    if (m_active)
        if (CPlotDeskView* view = m_active->View())
            view->OnCommand(command);
    UpdateCommands();
}

void PlotDeskManager::UpdateCommands()
{
    // Toolbars deleted with their frames leave null pointers here; they go first, since the loop
    // below dereferences each entry.
    std::erase_if(m_toolbars, [](const QPointer<QToolBar>& toolbar) { return toolbar.isNull(); });
    for (const QPointer<QToolBar>& toolbar : m_toolbars)
        UpdateActions(toolbar->actions());
    if (m_menu)
        UpdateActions(m_menu->actions());
}

void PlotDeskManager::UpdateActions(const QList<QAction*>& actions)
{
    // With no active view, every command is disabled.
    CPlotDeskView* view = m_active ? m_active->View() : nullptr;
    for (QAction* action : actions) {
        // A separator is an action too, but carries no command id.
        if (action->isSeparator())
            continue;
        action->setEnabled(view && view->IsCommandEnabled(action->data().toUInt()));
    }
}
