/*
 * Builds the signalling viewer's menu, toolbar and document template, and routes their commands to
 * whichever frame is active. One command table supplies the menu entries and the labels handed to
 * the toolbar. A triggered action goes through RunCommand to the active frame, after which the
 * enable state of toolbar and menu is read back from that frame. Frames announce themselves
 * through SetActiveFrame and must report their end through FrameGone, because the active frame is
 * held as a plain pointer.
 */
#include "CallflowDeskManager.h"

#include "CCallflowDeskDoc.h"
#include "CCallflowDeskFrm.h"
#include "CCallflowDeskView.h"
#include "common/CDocumentTemplate.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/CDiskManager.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CCommandActions.h"
#include "ui/CUseCustomResource.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

namespace {

// Message boxes of the core go to the process's notifier.
class HostNotifier : public INotifier {
public:
    // Keeps a reference, so the host must outlive this notifier.
    explicit HostNotifier(CNotifierHost& host) : m_host(host) {}
    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override
    {
        m_host.Show(text, caption, icon);
    }

private:
    CNotifierHost& m_host;
};

// An entry with a null label is a separator. In a label, a tab divides the menu text from the
// shortcut and an ampersand marks the mnemonic, so both characters are reserved.
struct CommandEntry {
    unsigned id;
    const char* label; // as the menu shows it
};
constexpr CommandEntry kMenu[] = {
    {CCallflowDeskFrm::ExportPcap, "&Export As pcap file"},
    {0, nullptr},
    {CCallflowDeskFrm::Find, "&Find\tCtrl+F"},
    {0, nullptr},
    {CCallflowDeskFrm::StartRecord, "&Start Record"},
    {CCallflowDeskFrm::PauseRecord, "&Pause Record"},
    {CCallflowDeskFrm::StopRecord, "S&top Record"},
    {CCallflowDeskFrm::ClearViewer, "&Clear Viewer"},
    {0, nullptr},
    {CCallflowDeskFrm::SaveAsText, "Save As Text"},
    {CCallflowDeskFrm::ShowNasAs, "Only Show Protocol Signalling"},
    {CCallflowDeskFrm::ShowFavorite, "Only Show Favorite Signalling"},
};
// The toolbar's buttons; 0 is a separator.
constexpr unsigned kToolbar[] = {CCallflowDeskFrm::StartRecord, CCallflowDeskFrm::PauseRecord,
                                 CCallflowDeskFrm::StopRecord,  CCallflowDeskFrm::ClearViewer, 0,
                                 CCallflowDeskFrm::Find};

// Find has no case of its own and takes the default icon, as would any command added to the
// toolbar without a case here.
QIcon ToolbarIcon(unsigned command)
{
    QStyle* style = QApplication::style();
    switch (command) {
    case CCallflowDeskFrm::StartRecord:
        return style->standardIcon(QStyle::SP_MediaPlay);
    case CCallflowDeskFrm::PauseRecord:
        return style->standardIcon(QStyle::SP_MediaPause);
    case CCallflowDeskFrm::StopRecord:
        return style->standardIcon(QStyle::SP_MediaStop);
    case CCallflowDeskFrm::ClearViewer:
        return style->standardIcon(QStyle::SP_DialogResetButton);
    default:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    }
}
} // namespace

std::unique_ptr<CallflowDeskManager> CallflowDeskManager::Compose()
{
    CImcBulidIn& requests = CImcBulidIn::Instance();
    // The log is opened before the other services are looked up, so it is ready for whatever they
    // write.
    CLog::GetInstance().Init(requests.GetFmtLogPath() + "/" + kName + ".log");
    auto notifier = std::make_unique<HostNotifier>(CNotifierHost::Instance());
    auto manager = std::make_unique<CallflowDeskManager>(CallflowDeskServices{
        *CMessageDispatcher::Instance(), CFilterMgr::Instance(), *CBankWrapper::Instance(0),
        CCustomizedFavorite::Instance(), *notifier, CXMLAdapter::Instance(), CDiskManager::Instance(), requests});
    // The services already refer to the notifier. Moving the unique_ptr changes its owner but not
    // the object's address, so that reference stays good for the manager's life.
    manager->m_ownNotifier = std::move(notifier);
    return manager;
}

CallflowDeskManager::CallflowDeskManager(const CallflowDeskServices& services) : m_services(services) {}

// Defined here because the header only forward-declares INotifier, and destroying the unique_ptr
// to it needs the complete type.
CallflowDeskManager::~CallflowDeskManager() = default;

CDocumentTemplate* CallflowDeskManager::CreateTemplate()
{
    // The factories capture this manager, so it must outlive the template and every use of them.
    auto* tpl = new CDocumentTemplate(
        kTemplateId, [] { return static_cast<CDocument*>(new CCallflowDeskDoc); },
        [this] { return static_cast<QWidget*>(new CCallflowDeskFrm(*this)); },
        [](CDocument& doc) { return static_cast<QWidget*>(new CCallflowDeskView(doc)); }, kModuleFile, kName);
    tpl->SetMenuFactory([this] { return MakeMenu(); });
    return tpl;
}

bool CallflowDeskManager::Register()
{
    CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
    // LoadToolBar, when called back, stores the toolbar in m_toolbar itself; the value returned
    // here then replaces it, and a null one makes Register report false.
    m_toolbar = m_moduleManager.RegisterModule(
        CreateTemplate(), [this](unsigned id, QToolBar& toolbar) { return LoadToolBar(id, toolbar); }, kToolbarId);
    return m_toolbar != nullptr;
}

void CallflowDeskManager::Unregister()
{
    // m_toolbar is a QPointer, so a toolbar that Qt has already destroyed reads as null and is not
    // deleted twice. The log is closed in either case.
    if (QToolBar* toolbar = m_toolbar) {
        m_moduleManager.UnRegisterToolBar(toolbar);
        m_toolbar = nullptr;
        delete toolbar;
    }
    CLog::GetInstance().Close();
}

CCallflowDeskFrm* CallflowDeskManager::ActiveFrame() const
{
    return m_active;
}

void CallflowDeskManager::SetActiveFrame(CCallflowDeskFrm* frame)
{
    m_active = frame;
    // The new frame may allow other commands than the last one, and a null frame allows none, so
    // the actions are refreshed at once.
    UpdateCommands();
}

void CallflowDeskManager::FrameGone(CCallflowDeskFrm* frame)
{
    // Only the active frame's end clears the pointer; when a background frame closes, commands
    // keep going to the active one.
    if (m_active == frame)
        m_active = nullptr;
}

std::string CallflowDeskManager::CommandLabel(unsigned command)
{
    // For Find, "&Find\tCtrl+F" is cut at the tab to "&Find" and then loses its ampersand, giving
    // "Find". Separators are skipped, so command 0 gives an empty text, as does an id that the
    // table lacks.
    for (const CommandEntry& entry : kMenu) {
        if (entry.id != command || !entry.label)
            continue;
        std::string label = entry.label;
        label = label.substr(0, label.find('\t'));
        std::erase(label, '&');
        return label;
    }
    return {};
}

std::vector<QMenu*> CallflowDeskManager::MakeMenu()
{
    auto* menu = new QMenu(QStringLiteral("&Callflow"));
    for (const CommandEntry& entry : kMenu) {
        if (!entry.label) {
            menu->addSeparator();
            continue;
        }
        QString label = QString::fromUtf8(entry.label);
        // Only the part before the tab becomes the text; the part after it is set as the shortcut
        // below. The ampersand stays, since Qt turns it into the mnemonic.
        QAction* action = menu->addAction(label.section('\t', 0, 0));
        action->setData(entry.id);
        if (label.contains('\t'))
            action->setShortcut(QKeySequence(label.section('\t', 1)));
        action->setShortcutContext(Qt::WidgetShortcut); // the frame handles the keys itself
        const unsigned id = entry.id;
        QObject::connect(action, &QAction::triggered, [this, id] { RunCommand(id); });
    }
    // The state is read again each time the menu opens, so changes in the frame since the last
    // command are seen.
    QObject::connect(menu, &QMenu::aboutToShow, [this, menu] { UpdateActions(menu->actions()); });
    // The menu has no parent and is handed to the caller; m_menu only watches it and turns null
    // when it is deleted.
    m_menu = menu;
    return {menu};
}

bool CallflowDeskManager::LoadToolBar(unsigned resourceId, QToolBar& toolbar)
{
    // A toolbar with another id is refused before anything in it is touched.
    if (resourceId != kToolbarId)
        return false;
    toolbar.setWindowTitle(QString::fromUtf8(kName));
    toolbar.setIconSize(QSize(16, 16));
    CCommandActions::FillToolbar(
        toolbar, kToolbar, ToolbarIcon, [](unsigned id) { return QString::fromStdString(CommandLabel(id)); },
        [this](unsigned id) { RunCommand(id); });
    // Must be set before UpdateCommands, which reaches the new buttons through m_toolbar.
    m_toolbar = &toolbar;
    UpdateCommands();
    return true;
}

void CallflowDeskManager::RunCommand(unsigned command)
{
    if (CCallflowDeskFrm* frame = ActiveFrame())
        frame->OnCommand(command);
    // A command can change what is allowed next, such as stopping after a start, so the state is
    // refreshed after the frame has handled it.
    UpdateCommands();
}

void CallflowDeskManager::UpdateCommands()
{
    if (m_toolbar)
        UpdateActions(m_toolbar->actions());
    if (m_menu)
        UpdateActions(m_menu->actions());
}

void CallflowDeskManager::UpdateActions(const QList<QAction*>& actions)
{
    CCallflowDeskFrm* frame = ActiveFrame();
    // Without an active frame the test is false for every id.
    CCommandActions::Enable(actions, [frame](unsigned id) { return frame && frame->IsCommandEnabled(id); });
}
