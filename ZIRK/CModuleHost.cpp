/*
 * Loads the program's modules as libraries, runs their exported entry points and owns or tracks
 * what they add to the main window: document templates, views, panes and toolbars. A command leads
 * through LoadingModule to its record in m_modules, whose library is loaded and initialised on
 * first use before its view and panes are opened. Modules then call back to register their parts
 * here. Shutdown through CloseModule needs a strict order: every module is terminated, then all
 * objects whose code lies in a library are deleted, and only then are the libraries released.
 */
#include "CModuleHost.h"

#include "COutlookTabs.h"
#include "CUserPane.h"
#include "IModuleSite.h"

#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CLog.h"
#include "platform/CAppPaths.h"
#include "platform/CModuleLibrary.h"
#include "ui/CUseCustomResource.h"
#include "ui/CWaitCursor.h"
#include "ui/IGraphViewRequests.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <exception>
#include <filesystem>
#include <utility>

// The host's lines carry the main window's operation names.
#define FRAME_LOG(level, function, ...) CLog::GetInstance().LogFormat(level, function, __LINE__, __VA_ARGS__)

namespace {

using ModuleEntry = int (*)(int);
using ImportLogEntry = void (*)();
using OpenLogEntry = int (*)(const char* path);

// The starting size of a new pane: the width counts for one docked at the left or right, the
// height for one at the top or bottom.
constexpr int kPaneWidth = 510;
constexpr int kPaneHeight = 200;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The bits are tested in a fixed order and the first hit wins, so right together with bottom gives
// the right side. Without any of the four bits the pane goes right as well.
Qt::DockWidgetArea AreaOf(EPANE_ALIGNMENT alignment)
{
    if (alignment & PANE_ALIGN_RIGHT)
        return Qt::RightDockWidgetArea;
    if (alignment & PANE_ALIGN_LEFT)
        return Qt::LeftDockWidgetArea;
    if (alignment & PANE_ALIGN_BOTTOM)
        return Qt::BottomDockWidgetArea;
    if (alignment & PANE_ALIGN_TOP)
        return Qt::TopDockWidgetArea;
    return Qt::RightDockWidgetArea;
}

} // namespace

CModuleHost::CModuleHost(IModuleSite& site, std::vector<ModuleRow> table)
    : m_site(site), m_table(std::move(table)), m_moduleFolder(CAppPaths::ProgramDir())
{
}

// Does not run CloseModule: the modules' Term is called only if the owner calls that first.
CModuleHost::~CModuleHost() = default;

QMainWindow& CModuleHost::Frame() const
{
    return m_site.Window();
}

void CModuleHost::BuildModuleTable()
{
    // Built once. The records also hold the loaded libraries and the initialised flags, so filling
    // the table again would add every module twice.
    if (!m_modules.empty())
        return;
    for (const ModuleRow& row : m_table)
        m_modules.push_back(ModuleRecord::From(row));
}

const ModuleRecord* CModuleHost::FindModule(const std::string& name) const
{
    // Module names are compared without regard to case, here as in the template and view lookups.
    auto it = std::ranges::find_if(m_modules, [&name](const ModuleRecord& row) { return EqualNoCase(row.name, name); });
    return it == m_modules.end() ? nullptr : &*it;
}

// The reverse of the command built in LoadingModuleByName: a record's command is
// kFirstModuleCommand plus its id.
ModuleRecord* CModuleHost::FindRow(int command)
{
    auto it = std::ranges::find_if(
        m_modules, [command](const ModuleRecord& row) { return kFirstModuleCommand + row.id == command; });
    return it == m_modules.end() ? nullptr : &*it;
}

// Loads every library ahead of use without calling Init. A failure leaves no log line or notice
// here; LoadingModule tries again when the module is asked for and reports it then.
void CModuleHost::LoadAllModuleLibraries()
{
    BuildModuleTable();
    for (ModuleRecord& row : m_modules) {
        if (!row.library)
            LoadLibrary(row, false);
    }
    Frame().menuBar()->updateGeometry();
}

bool CModuleHost::LoadLibrary(ModuleRecord& row, bool logFailure)
{
    auto library = std::make_shared<CModuleLibrary>(m_moduleFolder + "/" + row.file);
    if (!library->IsLoaded()) {
        if (logFailure) {
            FRAME_LOG(LL_ERROR, "CMainFrame::LoadingModule", "Load %s failed. Code:%u", row.file.c_str(),
                      static_cast<unsigned>(library->ErrorCode()));
            FRAME_LOG(LL_ERROR, "CMainFrame::LoadingModule", "%s", library->ErrorText().c_str());
            const std::string text = MissingModuleText(m_moduleFolder, row.file, library->ErrorText());
            // Collected only inside RunUserRequest, and each text once, so a request that asks
            // several times for the same missing module shows one line.
            if (m_requestDepth > 0 && std::ranges::find(m_requestFailures, text) == m_requestFailures.end())
                m_requestFailures.push_back(text);
        }
        return false;
    }
    // Set only after the load has succeeded: a non-null library is what the other methods take as
    // "loaded".
    row.library = std::move(library);
    NoteLoaded(row.name, true);
    return true;
}

// Keeps a separate set of lower-case names under its own mutex. IsModuleLoaded reads just this set
// and never m_modules, so the question can come from another thread while records change.
void CModuleHost::NoteLoaded(const std::string& name, bool loaded)
{
    std::lock_guard lock(m_loadedMutex);
    if (loaded)
        m_loadedNames.insert(Lower(name));
    else
        m_loadedNames.erase(Lower(name));
}

bool CModuleHost::IsModuleLoaded(const std::string& name) const
{
    std::lock_guard lock(m_loadedMutex);
    return m_loadedNames.contains(Lower(name));
}

int CModuleHost::LoadingModuleByName(const std::string& name)
{
    const ModuleRecord* row = FindModule(name);
    return row ? LoadingModule(kFirstModuleCommand + row->id) : 0;
}

// Brings a module up as far as needed: library, Init, view, then its panes. The result is 0 for an
// unknown command or a failed load and 1 otherwise, even when the view could not be opened. The
// first two steps happen once; the view and "LoadPane" are asked for at every call.
int CModuleHost::LoadingModule(int command)
{
    ModuleRecord* row = FindRow(command);
    if (!row)
        return 0;
    if (!row->library && !LoadLibrary(*row, true))
        return 0;
    if (!row->initialised)
        InitModule(*row);
    if (row->hasView && !row->name.empty())
        OpenView(*row);
    CallExport(*row, "LoadPane");
    return 1;
}

// Gathers the load failures of one user action into a single notice. Requests may nest: the depth
// counts them, and only the outermost one reports. An exception passes through, but the depth is
// lowered first, as otherwise no later request would ever report.
void CModuleHost::RunUserRequest(const std::function<void()>& request)
{
    ++m_requestDepth;
    try {
        request();
    } catch (...) {
        EndUserRequest();
        throw;
    }
    EndUserRequest();
}

void CModuleHost::EndUserRequest()
{
    if (--m_requestDepth > 0 || m_requestFailures.empty())
        return;
    std::string text;
    // The list is emptied before the notice is shown, so a request started from within the notice
    // begins with none of the old failures. The texts are joined with line breaks, one module a
    // line.
    for (const std::string& line : std::exchange(m_requestFailures, {}))
        text += (text.empty() ? "" : "\n") + line;
    if (m_notice)
        m_notice(text);
}

std::string CModuleHost::MissingModuleText(const std::string& folder, const std::string& file,
                                           const std::string& reason)
{
    std::error_code error;
    // The overload with an error code does not throw; if the path cannot be examined, the answer
    // is false and the file is reported as not installed.
    if (!std::filesystem::exists(folder + "/" + file, error))
        return file + " is not installed";
    return file + " cannot be loaded: " + reason;
}

void CModuleHost::InitModule(ModuleRecord& row)
{
    FRAME_LOG(LL_INFO, "CMainFrame::LoadingModule", "Init Module %s ...", row.name.c_str());
    CallExport(row, "Init");
    // Set whether or not the module exports "Init" and even if it threw, since CallExport swallows
    // that. Init is therefore attempted once for each load.
    row.initialised = true;
    FRAME_LOG(LL_NOTICE, "CMainFrame::LoadingModule", "Finished  Module %s, pInit:0x%08" PRIxPTR, row.name.c_str(),
              reinterpret_cast<uintptr_t>(row.library->Export("Init")));
}

// Runs an exported function with the argument 0 and ignores its result. The library must be
// loaded; an export that is absent is simply skipped. Exceptions end here and are logged, so one
// failing module does not stop the host.
void CModuleHost::CallExport(const ModuleRecord& row, const char* name)
{
    auto entry = reinterpret_cast<ModuleEntry>(row.library->Export(name));
    if (!entry)
        return;
    try {
        entry(0);
    } catch (const std::exception& e) {
        FRAME_LOG(LL_ERROR, "CMainFrame::LoadingModule", "%s of %s threw: %s", name, row.name.c_str(), e.what());
    } catch (...) {
        FRAME_LOG(LL_ERROR, "CMainFrame::LoadingModule", "%s of %s threw", name, row.name.c_str());
    }
}

void CModuleHost::OpenView(ModuleRecord& row)
{
    FRAME_LOG(LL_INFO, "CMainFrame::LoadingModule", "Open %s  View", row.name.c_str());
    QWidget* view = nullptr;
    try {
        CWaitCursor wait;
        CUseCustomResource resources(row.file, __FILE__, __LINE__);
        view = OpenModuleView(row.name, row.reuseView);
    } catch (const std::exception& e) {
        FRAME_LOG(LL_ERROR, "CMainFrame::LoadingModule", "Open %s View threw: %s", row.name.c_str(), e.what());
    }
    // Also assigned when opening failed, so series requests that follow do not reach the view
    // opened before.
    m_lastView = view;
    if (!view)
        return;
    // A reused view is in the map already, and then emplace reports false: the cleanup is
    // connected once for each view. When the view is destroyed its address serves only as the key
    // to erase, so a later widget at the same address cannot inherit the module's name.
    if (m_viewModules.emplace(view, row.name).second)
        QObject::connect(view, &QObject::destroyed, &m_viewWatcher, [this, view] { m_viewModules.erase(view); });
    FRAME_LOG(LL_INFO, "CMainFrame::LoadingModule", "Finished Open %s View", row.name.c_str());
}

std::string CModuleHost::ModuleOfView(const QWidget* view) const
{
    auto it = m_viewModules.find(view);
    return it == m_viewModules.end() ? std::string() : it->second;
}

// The map is keyed by view, so the frame has to be found by asking each view for its parent frame.
// An empty name means no module's view sits in it.
std::string CModuleHost::ModuleOfFrame(const QMdiSubWindow* frame) const
{
    for (const auto& [view, name] : m_viewModules) {
        if (CDocumentTemplate::ParentFrame(view) == frame)
            return name;
    }
    return {};
}

bool CModuleHost::HasOpenView(const std::string& module) const
{
    return std::any_of(m_viewModules.begin(), m_viewModules.end(),
                       [&module](const auto& entry) { return EqualNoCase(entry.second, module); });
}

CDocumentTemplate* CModuleHost::FindTemplate(const std::string& name) const
{
    for (const auto& tpl : m_templates) {
        if (EqualNoCase(tpl->TemplateName(), name))
            return tpl.get();
    }
    return nullptr;
}

// With reuse, the first open document's first view is brought to the front and returned;
// otherwise, or when none is open, the template makes a new document. Null means there is no such
// template or the document could not be made.
QWidget* CModuleHost::OpenModuleView(const std::string& name, bool reuse)
{
    CDocumentTemplate* tpl = FindTemplate(name);
    if (!tpl)
        return nullptr;
    const std::vector<CDocument*> documents = tpl->GetDocuments();
    if (reuse && !documents.empty()) {
        QWidget* view = documents.front()->GetFirstView();
        if (QMdiSubWindow* frame = CDocumentTemplate::ParentFrame(view)) {
            frame->show();
            m_site.DocumentArea()->setActiveSubWindow(frame);
        }
        return view;
    }
    CDocument* doc = tpl->OpenNewDocument(nullptr, nullptr, 1);
    if (!doc)
        return nullptr;
    Frame().repaint();
    return doc->GetFirstView();
}

// Shows every document of the named templates whose title contains the text; the text is matched
// with case, unlike the template's name. With several hits the last one ends up active. The result
// is 1 even if nothing matched.
int CModuleHost::ActivateModuleViews(const std::string& name, const std::string& text)
{
    for (const auto& tpl : m_templates) {
        if (!EqualNoCase(tpl->TemplateName(), name))
            continue;
        for (CDocument* doc : tpl->GetDocuments()) {
            if (doc->GetTitle().find(text) == std::string::npos)
                continue;
            if (QMdiSubWindow* frame = CDocumentTemplate::ParentFrame(doc->GetFirstView())) {
                frame->show();
                m_site.DocumentArea()->setActiveSubWindow(frame);
            }
        }
    }
    return 1;
}

void CModuleHost::SendSeries(uint32_t layout, const std::string& series)
{
    // The Send methods address the view opened last, so the module's view has to be opened first;
    // without one the request is dropped.
    if (QWidget* view = LastOpenedView())
        IGraphViewRequests::SendShowSeries(view, layout, series);
}

void CModuleHost::SendGroup(uint32_t layout, const std::vector<std::string>& nameAndSeries)
{
    if (QWidget* view = LastOpenedView())
        IGraphViewRequests::SendShowGroup(view, layout, nameAndSeries);
}

void CModuleHost::SendApm(uint32_t layout)
{
    if (QWidget* view = LastOpenedView())
        IGraphViewRequests::SendShowApm(view, layout);
}

void* CModuleHost::ModuleExport(const std::string& module, const char* name) const
{
    const ModuleRecord* row = FindModule(module);
    // Does not load anything: a module that is unknown or not loaded gives null, the same as a
    // missing export.
    return row && row->library ? row->library->Export(name) : nullptr;
}

void* CModuleHost::AnyModuleExport(const char* name) const
{
    // Goes through the table in order, so when several loaded modules export the name, the first
    // one is taken.
    for (const ModuleRecord& row : m_modules) {
        if (void* entry = row.library ? row.library->Export(name) : nullptr)
            return entry;
    }
    return nullptr;
}

// Online this is null, which turns log import and dropped files into no-ops; they work only
// offline and with the "Logger" module loaded.
void* CModuleHost::OfflineLoggerExport(const char* name) const
{
    return m_site.IsOnline() ? nullptr : ModuleExport("Logger", name);
}

void CModuleHost::OnImportLog()
{
    if (auto entry = reinterpret_cast<ImportLogEntry>(OfflineLoggerExport("ImportLog")))
        entry();
}

void CModuleHost::OnOpenDragDropFiles(const std::string& path)
{
    if (auto entry = reinterpret_cast<OpenLogEntry>(OfflineLoggerExport("OnOpenDragDropFiles")))
        entry(path.c_str());
}

int CModuleHost::CloseModule()
{
    // All modules are terminated before the first object is deleted, so each Term still finds the
    // windows and libraries of the others. Modules never initialised are passed over, and an
    // exception from one does not keep the rest from their turn.
    for (const ModuleRecord& row : m_modules) {
        if (!row.library || !row.initialised)
            continue;
        auto term = reinterpret_cast<ModuleEntry>(row.library->Export("Term"));
        if (!term)
            continue;
        FRAME_LOG(LL_INFO, "CMainFrame::CloseModule", "Terminating %s", row.name.c_str());
        try {
            term(0);
        } catch (...) {
            FRAME_LOG(LL_ERROR, "CMainFrame::CloseModule", "Quit %s throw exception", row.name.c_str());
        }
    }
    DeleteModuleWidgets();
    FreeModuleLib();
    FRAME_LOG(LL_INFO, "CMainFrame::CloseModule", "CloseModule end.");
    return 1;
}

bool CModuleHost::DefinedByModule(const QObject* object) const
{
    // A polymorphic object starts with its virtual table pointer, which lies in the library
    // that defines the object's class.
    const void* vtable = *reinterpret_cast<const void* const*>(object);
    // Tells by the class, not by who created the object: a plain Qt widget made by a module has
    // its table in Qt and is not found. That is why panes and toolbars are tracked in lists of
    // their own.
    return std::ranges::any_of(m_modules, [vtable](const ModuleRecord& row) {
        return row.library && row.library->Owns(vtable);
    });
}

// Must run while the libraries are still loaded, because the destructors of these objects are
// module code. Each member list is moved out before its objects are deleted, so code that runs
// during the deletion and calls back finds an empty list.
void CModuleHost::DeleteModuleWidgets()
{
    // Documents with their frames, then the templates, whose factories are module code.
    std::vector<std::unique_ptr<CDocumentTemplate>> templates = std::move(m_templates);
    m_templates.clear();
    for (const auto& tpl : templates)
        tpl->CloseAllDocuments();
    templates.clear();
    // With the templates gone this puts the default menu back on the bar.
    UpdateFrameMenu(nullptr);

    // Panes together with the windows they still host.
    std::map<std::string, QPointer<CUserPane>> panes = std::move(m_panes);
    m_panes.clear();
    for (auto& [name, pane] : panes) {
        if (!pane)
            continue;
        // The hosted window is taken out and deleted first, then the empty pane around it.
        delete pane->ReleaseHostedWnd();
        delete pane.data();
    }

    std::vector<QPointer<QToolBar>> toolBars = std::move(m_toolBars);
    m_toolBars.clear();
    for (const QPointer<QToolBar>& toolBar : toolBars)
        delete toolBar.data();

    // Whatever else a module made and left behind: its code goes with the library.
    std::vector<QPointer<QObject>> strays;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (DefinedByModule(widget))
            strays.emplace_back(widget);
    }
    for (QObject* child : Frame().findChildren<QObject*>()) {
        if (DefinedByModule(child))
            strays.emplace_back(child);
    }
    for (const QPointer<QObject>& stray : strays)
        delete stray.data();
}

void CModuleHost::FreeModuleLib()
{
    for (ModuleRecord& row : m_modules) {
        if (!row.library)
            continue;
        FRAME_LOG(LL_INFO, "CMainFrame::FreeModuleLib", "FreeLibrary %s ...", row.file.c_str());
        CUseCustomResource resources(row.file, __FILE__, __LINE__);
        // Reported as unloaded before the library is released, so IsModuleLoaded does not claim a
        // module whose code is already gone.
        NoteLoaded(row.name, false);
        row.library.reset();
        // Makes a later load of the same module run its Init again.
        row.initialised = false;
    }
}

void CModuleHost::SetDefaultMenu(const QList<QAction*>& entries)
{
    // Serves as a mere container: addActions does not take ownership, so the entries have to be
    // kept alive by whoever made them.
    m_defaultMenu = std::make_unique<QMenu>();
    m_defaultMenu->addActions(entries);
}

// Shows the menu of the template to which the active frame's document belongs, or the default menu
// if no template claims the frame or the one that does has no menu.
void CModuleHost::UpdateFrameMenu(QMdiSubWindow* active)
{
    QMenu* menu = m_defaultMenu.get();
    for (const auto& tpl : m_templates) {
        if (tpl->SharedMenu() && tpl->FindDocument(active)) {
            menu = tpl->SharedMenu();
            break;
        }
    }
    if (!menu)
        return;
    QMenuBar* bar = Frame().menuBar();
    const QList<QAction*> wanted = menu->actions();
    // Switching between windows with the same menu leaves the bar alone instead of rebuilding it.
    if (bar->actions() == wanted)
        return;
    // removeAction only takes an entry off the bar and deletes nothing, so the menus can be
    // swapped back and forth.
    for (QAction* entry : bar->actions())
        bar->removeAction(entry);
    bar->addActions(wanted);
}

QMenu* CModuleHost::OnGetMainMenu()
{
    return m_defaultMenu.get();
}

bool CModuleHost::HasToolBar(QToolBar* toolbar) const
{
    return std::ranges::any_of(m_toolBars, [toolbar](const QPointer<QToolBar>& held) { return held == toolbar; });
}

std::vector<QToolBar*> CModuleHost::ModuleToolBars() const
{
    std::vector<QToolBar*> live;
    for (const QPointer<QToolBar>& toolbar : m_toolBars) {
        if (toolbar)
            live.push_back(toolbar);
    }
    return live;
}

void CModuleHost::DockAfterStandardBar(QToolBar* toolbar)
{
    // The top area's row holds the device toolbar (online), the standard toolbar, then these.
    Frame().addToolBar(Qt::TopToolBarArea, toolbar);
}

// Answers 0 when the request was carried out and -1 for a null toolbar, an unknown request, or one
// other than TOOLBAR_ADD for a toolbar that was not added before.
int CModuleHost::OnToolBarRequest(QToolBar* toolbar, int request)
{
    if (!toolbar)
        return -1;
    switch (request) {
    case TOOLBAR_ADD:
        toolbar->setAllowedAreas(Qt::TopToolBarArea);
        DockAfterStandardBar(toolbar);
        // Adding the same toolbar again docks it anew but does not list it twice.
        if (!HasToolBar(toolbar))
            m_toolBars.emplace_back(toolbar);
        return 0;
    case TOOLBAR_REMOVE:
        if (!HasToolBar(toolbar))
            return -1;
        Frame().removeToolBar(toolbar);
        // Without a parent it is no longer deleted along with the main window.
        toolbar->setParent(nullptr); // the module's again
        std::erase_if(m_toolBars, [toolbar](const QPointer<QToolBar>& held) { return held == toolbar; });
        return 0;
    case TOOLBAR_SHOW:
        if (!HasToolBar(toolbar))
            return -1;
        // Brings a toolbar that was moved off or floats back into the top row; one already docked
        // there keeps its place.
        if (Frame().toolBarArea(toolbar) != Qt::TopToolBarArea || toolbar->isFloating())
            DockAfterStandardBar(toolbar);
        if (!toolbar->isVisible())
            toolbar->show();
        return 0;
    case TOOLBAR_HIDE:
        if (!HasToolBar(toolbar))
            return -1;
        if (toolbar->isVisible())
            toolbar->hide();
        return 0;
    default:
        return -1;
    }
}

int CModuleHost::OnActivateTabbedView(QWidget* frame)
{
    if (!frame)
        return -1;
    for (QMdiSubWindow* tab : m_site.DocumentArea()->subWindowList()) {
        // Accepts the MDI frame itself as well as the widget shown inside it.
        if (tab != frame && tab->widget() != frame)
            continue;
        m_site.DocumentArea()->setActiveSubWindow(tab);
        FRAME_LOG(LL_INFO, "CMainFrame::OnActivateTabbedView", "%s", tab->windowTitle().toStdString().c_str());
        return 0;
    }
    return -1;
}

CUserPane* CModuleHost::FindUserPane(const std::string& name) const
{
    auto it = m_panes.find(name);
    return it == m_panes.end() ? nullptr : it->second.data();
}

// A name stands for one pane. Registering it again only shows and raises the existing pane, and
// the new window and alignment are not used. The result is 1 when there is neither such a pane nor
// a window to host, otherwise 0. Names are compared with case here, unlike those of modules.
int CModuleHost::OnRegisterPane(const PANE_INFO& pane)
{
    const std::string name = pane.name ? pane.name : "";
    if (CUserPane* existing = FindUserPane(name)) {
        existing->show();
        existing->raise();
        return 0;
    }
    if (!pane.window)
        return 1;
    auto* userPane = new CUserPane(QString::fromStdString(name), m_nextPaneId++, &Frame());
    // The object name is what Qt uses to recognise a dock widget in a saved layout, so it is
    // derived from the pane's name and not from the running id.
    userPane->setObjectName(QStringLiteral("UserPane:") + QString::fromStdString(name));
    userPane->setAllowedAreas(Qt::AllDockWidgetAreas);
    const Qt::DockWidgetArea area = AreaOf(pane.alignment);
    Frame().addDockWidget(area, userPane);
    userPane->SetHostedWnd(pane);
    userPane->show();
    const bool side = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
    // A docked pane can be sized only across its side: one at the left gets a width of 510, one at
    // the bottom a height of 200.
    Frame().resizeDocks({userPane}, {side ? kPaneWidth : kPaneHeight}, side ? Qt::Horizontal : Qt::Vertical);
    if (pane.alignment == kOutlookTabsAlignment) {
        // Created with the first pane that asks for this alignment and shared by the later ones.
        if (!m_outlookTabs)
            m_outlookTabs = new COutlookTabs(Frame());
        m_outlookTabs->Add(userPane);
    }
    m_panes[name] = userPane;
    return 0;
}

int CModuleHost::OnUnregisterPane(const std::string& name)
{
    auto it = m_panes.find(name);
    if (it == m_panes.end() || !it->second) {
        // An entry whose pane was deleted elsewhere is dropped too, but counts as not registered.
        if (it != m_panes.end())
            m_panes.erase(it);
        FRAME_LOG(LL_WARNING, "CMainFrame::OnUnregisterPane", "Pane %s is not registered or has been removed.",
                  name.c_str());
        return -1;
    }
    CUserPane* pane = it->second.data();
    m_panes.erase(it);
    Frame().removeDockWidget(pane);
    delete pane;
    return 0;
}

void CModuleHost::AddDocTemplate(CDocumentTemplate* tpl)
{
    // Takes ownership: the template is deleted in DeleteModuleWidgets or with the host. The order
    // of adding matters, since FindTemplate returns the first one with a matching name.
    if (tpl)
        m_templates.emplace_back(tpl);
}

// The pointers are only borrowed and become invalid once DeleteModuleWidgets has run.
std::vector<CDocumentTemplate*> CModuleHost::DocTemplates() const
{
    std::vector<CDocumentTemplate*> templates;
    for (const auto& tpl : m_templates)
        templates.push_back(tpl.get());
    return templates;
}
