/*
 * Ties the audio module to the main program: it gathers the services, registers a document
 * template with its toolbar and menu, and routes their commands. Each menu or toolbar action
 * carries a command id; a trigger goes through RunCommand to the active frame, after which the
 * enabled states are worked out again. Frames report themselves as active and sign off when
 * destroyed, and with no active frame every command is disabled. The manager has to outlive the
 * template, the menu and the toolbar, because their callbacks hold a pointer to it.
 */
#include "CAudioBenchManager.h"

#include "CAudioBenchDoc.h"
#include "CAudioBenchFrm.h"
#include "CAudioBenchView.h"
#include "common/CDocumentTemplate.h"
#include "core/CAudioChannelLink.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/CPCMTarget.h"
#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"
#include "database/CBankWrapper.h"
#include "storage/CDiskManager.h"
#include "trace/command/CCommandChannel.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CCommandActions.h"
#include "ui/CGUIWindow.h"
#include "ui/CUseCustomResource.h"
#include "Sue/CSueDataManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

namespace {
// Both look-ups of the channel link use this number, so the channel tested for life is the one
// that is fetched.
constexpr int kAudioDevice = 2;

// Adapts the program-wide notifier host to the interface the services expect. It keeps only a
// reference, so the host must outlive it.
class HostNotifier : public INotifier {
public:
    explicit HostNotifier(CNotifierHost& host) : m_host(host) {}
    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override
    {
        m_host.Show(text, caption, icon);
    }

private:
    CNotifierHost& m_host;
};

using C = CAudioBenchController;
struct CommandEntry {
    unsigned id;
    const char* label;
};
// The menu "&Audio"; 0 is a separator.
constexpr CommandEntry kMenu[] = {
    {C::SaveAudioFile, "Save Audio File"}, {C::SaveAsText, "Save As Text"},       {0, nullptr},
    {C::OpenNvmFile, "Open Nvm File"},     {C::SaveNvmAsText, "Save Nvm As Text"}, {C::SaveNvmAsBin, "Save Nvm As Bin"},
    {0, nullptr},                          {C::CopyMode, "Copy Mode"},             {C::ShowPlayBackPane, "Show PlayBack Pane"},
};
// Labels for the toolbar commands, which the menu does not list. CommandLabel searches the menu
// table first, then this one.
constexpr CommandEntry kToolbarLabels[] = {
    {C::StartRecord, "Start"},
    {C::PauseRecord, "Pause"},
    {C::StopRecord, "Stop"},
    {C::ClearRecord, "Clear"},
    {C::EditNvmFileMode, "Edit Nvm File Mode"},
    {C::EditUeFileMode, "Edit UE File Mode"},
    {C::RefreshAllFromUe, "Refresh All Data From UE"},
    {C::SaveAllAudioData, "Save All Audio Data"},
    {C::SaveCurrentAudioData, "Save Current Audio Data"},
};
// The button order. An id placed here without an entry in either label table gets an empty label.
constexpr unsigned kToolbar[] = {C::StartRecord, C::PauseRecord, C::StopRecord,       C::ClearRecord,
                                 0,              C::EditNvmFileMode, C::EditUeFileMode, 0,
                                 C::RefreshAllFromUe, C::SaveAllAudioData, C::SaveCurrentAudioData};

QIcon ToolbarIcon(unsigned command)
{
    QStyle* style = QApplication::style();
    switch (command) {
    case C::StartRecord: return style->standardIcon(QStyle::SP_MediaPlay);
    case C::PauseRecord: return style->standardIcon(QStyle::SP_MediaPause);
    case C::StopRecord: return style->standardIcon(QStyle::SP_MediaStop);
    case C::ClearRecord: return style->standardIcon(QStyle::SP_DialogResetButton);
    case C::EditNvmFileMode: return style->standardIcon(QStyle::SP_FileIcon);
    case C::EditUeFileMode: return style->standardIcon(QStyle::SP_DriveHDIcon);
    case C::RefreshAllFromUe: return style->standardIcon(QStyle::SP_BrowserReload);
    case C::SaveAllAudioData: return style->standardIcon(QStyle::SP_DialogSaveButton);
    // SaveCurrentAudioData has no case of its own and gets its icon here, as would any command
    // added without one.
    default: return style->standardIcon(QStyle::SP_DialogApplyButton);
    }
}
} // namespace

std::unique_ptr<CAudioBenchManager> CAudioBenchManager::Compose()
{
    CImcBulidIn& requests = CImcBulidIn::Instance();
    // The log is opened before the other services are looked up; with a log path of "/tmp" the
    // file is "/tmp/Audio.log".
    CLog::GetInstance().Init(requests.GetFmtLogPath() + "/" + kName + ".log");
    auto notifier = std::make_unique<HostNotifier>(CNotifierHost::Instance());
    // The link is given look-ups, not a channel, so it can fetch the channel and test that it is
    // alive at the time of use.
    auto link = std::make_unique<CAudioChannelLink>([] { return CCommandChannel::Instance(kAudioDevice); },
                                                    [] { return CCommandChannel::IsAlive(kAudioDevice) != 0; });
    AudioBenchServices services{*CMessageDispatcher::Instance(), CFilterMgr::Instance(), *CBankWrapper::Instance(0),
                                *notifier, requests, CDiskManager::Instance(), FileUtils::GetModuleDir()};
    services.config = &CXMLAdapter::Instance();
    services.atLink = link.get();
    services.structs = &CSueDataManager::Instance();
    services.pcmTarget = &CPCMTarget::Instance();
    services.sinks = CGUIWindow::Factory();
    auto manager = std::make_unique<CAudioBenchManager>(services);
    // The services already refer to the notifier and the link. Moving the unique_ptrs passes on
    // ownership but leaves the objects where they are, so those references stay valid.
    manager->m_ownNotifier = std::move(notifier);
    manager->m_ownLink = std::move(link);
    return manager;
}

// A manager made directly, without Compose, owns neither notifier nor link; the caller must keep
// them alive.
CAudioBenchManager::CAudioBenchManager(const AudioBenchServices& services) : m_services(services) {}

// Defined here because the header only declares INotifier and IAudioAtLink, and unique_ptr needs
// the full types to delete them.
CAudioBenchManager::~CAudioBenchManager() = default;

CDocumentTemplate* CAudioBenchManager::CreateTemplate()
{
    auto* tpl = new CDocumentTemplate(
        kTemplateId, [] { return static_cast<CDocument*>(new CAudioBenchDoc); },
        [this] { return static_cast<QWidget*>(new CAudioBenchFrm(*this)); },
        [](CDocument& doc) { return static_cast<QWidget*>(new CAudioBenchView(doc)); }, kModuleFile, kName);
    tpl->SetMenuFactory([this] { return MakeMenu(); });
    return tpl;
}

bool CAudioBenchManager::Register()
{
    CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
    // LoadToolBar is the callback that fills the toolbar and also sets m_toolbar. The return value
    // is stored as well, and null means that registration failed.
    m_toolbar = m_moduleManager.RegisterModule(
        CreateTemplate(), [this](unsigned id, QToolBar& toolbar) { return LoadToolBar(id, toolbar); }, kToolbarId);
    return m_toolbar != nullptr;
}

void CAudioBenchManager::Unregister()
{
    CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
    // The QPointer is null if the toolbar has already been deleted elsewhere, which prevents a
    // second delete. The member is cleared before the delete, so UpdateCommands no longer finds
    // the toolbar.
    if (QToolBar* toolbar = m_toolbar) {
        m_moduleManager.UnRegisterToolBar(toolbar);
        m_toolbar = nullptr;
        delete toolbar;
    }
    CLog::GetInstance().Close();
}

void CAudioBenchManager::SetActiveFrame(CAudioBenchFrm* frame)
{
    m_active = frame;
    UpdateCommands();
}

void CAudioBenchManager::FrameGone(CAudioBenchFrm* frame)
{
    // Only the active frame is cleared: when a background frame closes, the commands stay with the
    // active one.
    if (m_active == frame)
        m_active = nullptr;
}

std::string CAudioBenchManager::CommandLabel(unsigned command)
{
    for (const auto* table : {std::begin(kMenu), std::begin(kToolbarLabels)}) {
        const CommandEntry* end = table == std::begin(kMenu) ? std::end(kMenu) : std::end(kToolbarLabels);
        // Separators have a null label and are passed over. StartRecord, for example, is not in
        // the menu table and is found as "Start" in the second; an unknown id gives an empty
        // string.
        for (const CommandEntry* entry = table; entry != end; ++entry)
            if (entry->id == command && entry->label)
                return entry->label;
    }
    return {};
}

std::vector<QMenu*> CAudioBenchManager::MakeMenu()
{
    auto* menu = new QMenu(QStringLiteral("&Audio"));
    for (const CommandEntry& entry : kMenu) {
        if (!entry.label) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(entry.label));
        action->setData(entry.id);
        const unsigned id = entry.id;
        QObject::connect(action, &QAction::triggered, [this, id] { RunCommand(id); });
    }
    // The states are worked out again each time the menu opens, so it does not show those of the
    // last command.
    QObject::connect(menu, &QMenu::aboutToShow, [this, menu] { UpdateActions(menu->actions()); });
    m_menu = menu;
    return {menu};
}

bool CAudioBenchManager::LoadToolBar(unsigned resourceId, QToolBar& toolbar)
{
    if (resourceId != kToolbarId)
        return false;
    toolbar.setWindowTitle(QString::fromUtf8(kName));
    toolbar.setIconSize(QSize(16, 16));
    CCommandActions::FillToolbar(
        toolbar, kToolbar, ToolbarIcon, [](unsigned id) { return QString::fromStdString(CommandLabel(id)); },
        [this](unsigned id) { RunCommand(id); });
    // Set before UpdateCommands, which would otherwise find no toolbar and leave the new buttons
    // in their first state.
    m_toolbar = &toolbar;
    UpdateCommands();
    return true;
}

void CAudioBenchManager::RunCommand(unsigned command)
{
    if (CAudioBenchFrm* frame = ActiveFrame())
        frame->OnCommand(command);
    // Runs after the command, since the command may have changed what is allowed next.
    UpdateCommands();
}

void CAudioBenchManager::UpdateCommands()
{
    if (m_toolbar)
        UpdateActions(m_toolbar->actions());
    if (m_menu)
        UpdateActions(m_menu->actions());
}

void CAudioBenchManager::UpdateActions(const QList<QAction*>& actions)
{
    CAudioBenchFrm* frame = ActiveFrame();
    CCommandActions::Enable(actions, [frame](unsigned id) { return frame && frame->IsCommandEnabled(id); });
}
