/*
 * Ties the log viewer windows to the main program: it composes the services, registers the
 * document template and the toolbar, and routes menu and toolbar commands to a window. Both
 * command paths work alike: the action's data holds the command id, ActiveFrame finds the window
 * whose tab is active, and that window's RunCommand gets the id. Without an active window a
 * command is dropped. Frames are listed by AddFrame and RemoveFrame, and removing the last one
 * also releases what the windows share.
 */
#include "TraceDeckManager.h"

#include "ui/CGUIWindow.h"
#include "CTraceDeckDoc.h"
#include "CTraceDeckFrm.h"
#include "CTraceDeckToolbar.h"
#include "CTraceDeckView.h"
#include "common/CDocumentTemplate.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CLog.h"
#include "core/CTraceDeckController.h"
#include "core/CXMLAdapter.h"
#include "Sue/CSueDataManager.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/CDiskManager.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CMessageBoxNotifier.h"
#include "ui/CModuleManager.h"
#include "ui/CUseCustomResource.h"
#include "core/CImcBulidIn.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <algorithm>

namespace {

// The window whose tab is active, or null.
CTraceDeckFrm* ActiveFrame(const TraceDeckManager& manager)
{
    for (QWidget* widget : manager.Frames()) {
        // The list holds plain QWidget pointers and this cast is unchecked, so AddFrame must be
        // given nothing but CTraceDeckFrm objects.
        auto* frame = static_cast<CTraceDeckFrm*>(widget);
        if (frame->IsActiveTab())
            return frame;
    }
    return nullptr;
}

// Menu 324: "&Omnitrace" with the twelve column commands, "&Open FS" and "&Log Color"; its
// commands go to the active window.
std::vector<QMenu*> MakeMenu(TraceDeckManager& manager)
{
    auto* omnitrace = new QMenu(QStringLiteral("&Omnitrace"));
    QMenu* columns = omnitrace->addMenu(QStringLiteral("&Columns"));
    const char* names[] = {"Debug Level", "Device",    "Hex",     "Index", "Length",  "Message",
                           "ModuleName",  "OwnerName", "PC Time", "SFN",   "SubName", "UE Time"};
    // Ids are dealt out by position: "Debug Level" gets 31041, "Device" 31042, and so on to "UE
    // Time" with 31052. Reordering or inserting a name shifts the ids of those after it.
    unsigned command = 31041;
    for (const char* name : names)
        columns->addAction(QString::fromUtf8(name))->setData(command++);
    omnitrace->addAction(QStringLiteral("&Open FS"))->setData(31058);
    omnitrace->addAction(QStringLiteral("&Log Color"))->setData(31064);
    // Qt also emits triggered on the parent menu for an action chosen in its submenu, so this one
    // connection serves the column commands too.
    QObject::connect(omnitrace, &QMenu::triggered, omnitrace, [&manager](QAction* action) {
        if (CTraceDeckFrm* frame = ActiveFrame(manager); frame && action->data().isValid())
            frame->RunCommand(action->data().toUInt());
    });
    QObject::connect(omnitrace, &QMenu::aboutToShow, omnitrace, [&manager, omnitrace] {
        CTraceDeckFrm* frame = ActiveFrame(manager);
        // Enabled states are worked out afresh at each opening. The Columns entry is passed over
        // because it opens a submenu; the rest are disabled when there is no active window or it
        // has no controller yet.
        for (QAction* action : omnitrace->actions())
            if (!action->menu() && action->data().isValid())
                action->setEnabled(frame && frame->Controller() &&
                                   frame->Controller()->IsCommandEnabled(action->data().toUInt()));
    });
    QObject::connect(columns, &QMenu::aboutToShow, columns, [&manager, columns] {
        if (CTraceDeckFrm* frame = ActiveFrame(manager))
            frame->PrepareColumnMenu(*columns);
    });
    return {omnitrace};
}

} // namespace

std::unique_ptr<TraceDeckManager> TraceDeckManager::Compose()
{
    auto colors = std::make_unique<CLogColors>(CXMLAdapter::Instance());
    std::shared_ptr<INotifier> notifier = std::make_shared<CMessageBoxNotifier>();
    CListColumn::Instance().UseProgramFolders();
    auto manager = std::make_unique<TraceDeckManager>(
        TraceDeckServices{CIMCMessageWrapper::Instance(), CListColumn::Instance(), *colors, CFilterMgr::Instance(),
                          *CMessageDispatcher::Instance(), CGUIWindow::Factory(), *notifier,
                          *CBankWrapper::Instance(0), CImcBulidIn::Instance(), CDiskManager::Instance(), nullptr,
                          &CCustomizedFavorite::Instance()},
        CXMLAdapter::Instance(), CSueDataManager::Instance(), notifier);
    // The services were built from *colors, so the manager takes over its ownership. Moving the
    // pointer leaves the object at its address.
    manager->m_ownColors = std::move(colors);
    return manager;
}

TraceDeckManager::TraceDeckManager(const TraceDeckServices& services, CXMLAdapter& config, CSueDataManager& sue,
                                   std::shared_ptr<INotifier> notifier)
    : m_manager(std::make_shared<CModuleManager>()), m_services(services), m_config(config), m_sue(sue),
      m_notifier(std::move(notifier))
{
}

TraceDeckManager::~TraceDeckManager() = default;

CDocumentTemplate* TraceDeckManager::CreateTemplate()
{
    // The frame and menu factories capture this manager, so it must outlive every use of the
    // template.
    auto* tpl = new CDocumentTemplate(
        kTemplateId, [] { return static_cast<CDocument*>(new CTraceDeckDoc); },
        [this] { return static_cast<QWidget*>(new CTraceDeckFrm(*this)); },
        [](CDocument& doc) { return static_cast<QWidget*>(new CTraceDeckView(doc)); }, kModuleFile, kName);
    tpl->SetMenuFactory([this] { return MakeMenu(*this); });
    return tpl;
}

void TraceDeckManager::UseToolBar(QToolBar& toolBar)
{
    m_toolBar = &toolBar;
    // With the toolbar as context object the connection ends when the toolbar is destroyed. The
    // handler also uses this manager, which must still exist whenever an action fires.
    QObject::connect(&toolBar, &QToolBar::actionTriggered, &toolBar, [this](QAction* action) {
        if (CTraceDeckFrm* frame = ActiveFrame(*this); frame && action->data().isValid())
            frame->RunCommand(action->data().toUInt());
    });
}

bool TraceDeckManager::Register()
{
    CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
    CDocumentTemplate* tpl = CreateTemplate();
    // A template that is not taken is deleted here, and registration goes on: the result reports
    // on the toolbar alone.
    if (!m_manager->RegisterDocTpl(tpl))
        delete tpl;

    // Load accepts just kResourceId, the id registered next.
    m_manager->SetToolbarLoader(CTraceDeckToolbar::Load);
    QToolBar* toolbar = nullptr;
    if (!m_manager->RegisterToolBar(CTraceDeckToolbar::kResourceId, toolbar)) {
        delete toolbar;
        return false;
    }
    UseToolBar(*toolbar);
    m_manager->ShowToolBar(toolbar, 0);
    return true;
}

void TraceDeckManager::AddFrame(QWidget* frame)
{
    m_frames.push_back(frame);
}

void TraceDeckManager::RemoveFrame(QWidget* frame)
{
    const auto it = std::find(m_frames.begin(), m_frames.end(), frame);
    // Leaving here for an unlisted frame keeps a repeated call on an empty list from clearing the
    // endpoint and closing the log again.
    if (it == m_frames.end())
        return;
    m_frames.erase(it);
    // With two windows open, the first removal stops here and the second goes on to the shared
    // clean-up.
    if (!m_frames.empty())
        return;
    m_services.imc.Clear();
    CLog::GetInstance().Close();
}
