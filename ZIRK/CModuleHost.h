#pragma once
#include "COutlookTabs.h"
#include "IModuleViews.h"
#include "core/CModuleTable.h"
#include "ui/IMainWindowHost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CDocumentTemplate;
class IModuleSite;
class CModuleLibrary;
class CUserPane;
class QAction;
class QMainWindow;
class QMdiSubWindow;
class QMenu;

// A module of the host: its row of the module table, and its library once loaded.
struct ModuleRecord {
    int id = 0;          // command id 30000 + id
    std::string name;    // its document template's name; compared without case
    std::string file;    // library file name, without folder
    bool hasView = false;
    bool reuseView = false;
    bool initialised = false;
    std::shared_ptr<CModuleLibrary> library; // null until loaded

    static ModuleRecord From(const ModuleRow& row)
    {
        return {row.id, row.name, row.file, row.hasView, row.reuseView, false, nullptr};
    }
};

// The main window's module host: the module table, loading, initialising, opening and
// terminating the modules, their document templates, and the main window's side of the
// module contract (menu, toolbars, tabs, docking panes), carried out on its site's window.
// A module file that a user's request cannot load is told in one box at the request's end;
// the loads of the start-up and of the saved tabs are only logged.
// User-interface thread only, but for IsModuleLoaded.
class CModuleHost : public IModuleViews {
public:
    static constexpr int kFirstModuleCommand = CModuleTable::kFirstCommand;
    static constexpr int kFirstPaneId = 30500;
    // The alignment of a pane whose dock group shows Outlook-style tabs (the AT command pane's).
    static constexpr uint32_t kOutlookTabsAlignment = 0x5000;

    // Hosts the modules of the table (the shipped one unless a test extends it).
    explicit CModuleHost(IModuleSite& site, std::vector<ModuleRow> table = CModuleTable::Rows());
    ~CModuleHost() override;
    CModuleHost(const CModuleHost&) = delete;
    CModuleHost& operator=(const CModuleHost&) = delete;

    // The folder the module libraries are loaded from: the program folder unless changed.
    void SetModuleFolder(const std::string& folder) { m_moduleFolder = folder; }
    const std::string& ModuleFolder() const { return m_moduleFolder; }
    // The module table's rows, whose View commands the window's menu and command table offer.
    const std::vector<ModuleRow>& Table() const { return m_table; }
    // The modules of the table, unless modules were given before.
    void BuildModuleTable();
    // Other modules or files than the table's (tests load test modules under the real names).
    void SetModuleTable(std::vector<ModuleRecord> rows) { m_modules = std::move(rows); }
    const std::vector<ModuleRecord>& Modules() const { return m_modules; }
    const ModuleRecord* FindModule(const std::string& name) const;
    // True while the named module's library is loaded (name without case). Any thread.
    bool IsModuleLoaded(const std::string& name) const;

    // Loads every module file that is not loaded yet; failures are left for the first use.
    void LoadAllModuleLibraries();
    // 1 when the module was found and loaded: Init once, its view opened or activated, LoadPane.
    int LoadingModuleByName(const std::string& name);
    int LoadingModule(int command);
    // Runs a user's request (a command, a dialog's button). The module files it could not load
    // are named in one box when the outermost request ends; the next request tells them again.
    void RunUserRequest(const std::function<void()>& request);
    // Shows those boxes; without one they are only logged.
    void SetMissingModuleNotice(std::function<void(const std::string& text)> notice) { m_notice = std::move(notice); }
    // The box's line for a module file of the folder that could not be loaded for the reason.
    static std::string MissingModuleText(const std::string& folder, const std::string& file, const std::string& reason);
    // Shutdown: every initialised module's Term, then the modules' widgets, then the libraries.
    int CloseModule();
    void FreeModuleLib();
    // The Logger module's log import (offline only).
    void OnImportLog();
    // Opens a log file through the Logger module's OnOpenDragDropFiles (offline only).
    void OnOpenDragDropFiles(const std::string& path);
    // An export of the loaded Logger module; null online, without the module or the export.
    void* OfflineLoggerExport(const char* name) const;
    // An export of a loaded module, looked up at each call; null when either is missing.
    void* ModuleExport(const std::string& module, const char* name) const;
    // An optional export that any module may have: the first loaded one's in table order,
    // null when none has it.
    void* AnyModuleExport(const char* name) const;

    // The view of a module's template: the existing document's (reuse) or a new one's.
    QWidget* OpenModuleView(const std::string& name, bool reuse);
    // Activates every open view of the module whose document title contains the text.
    int ActivateModuleViews(const std::string& name, const std::string& text);
    QWidget* LastOpenedView() const { return m_lastView.data(); }
    // The graph viewer's requests and the saved tabs' opening, on the views above.
    void OpenModule(const std::string& name) override { LoadingModuleByName(name); }
    bool HasLastView() const override { return LastOpenedView() != nullptr; }
    void SendSeries(uint32_t layout, const std::string& series) override;
    void SendGroup(uint32_t layout, const std::vector<std::string>& nameAndSeries) override;
    void SendApm(uint32_t layout) override;
    void ActivateViews(const std::string& module, const std::string& text) override { ActivateModuleViews(module, text); }
    // The module name of an opened view, empty for others.
    std::string ModuleOfView(const QWidget* view) const;
    // The module name of the opened view a document sub-window shows, empty for others.
    std::string ModuleOfFrame(const QMdiSubWindow* frame) const;
    // Whether a view of the module is open.
    bool HasOpenView(const std::string& module) const;

    // The main window's menu as it is without a module document active.
    void SetDefaultMenu(const QList<QAction*>& entries);
    // Shows the menu of the active document's template, or the default menu.
    void UpdateFrameMenu(QMdiSubWindow* active);

    QMenu* OnGetMainMenu();
    int OnToolBarRequest(QToolBar* toolbar, int request);
    int OnActivateTabbedView(QWidget* frame);
    int OnRegisterPane(const PANE_INFO& pane);
    int OnUnregisterPane(const std::string& name);
    void AddDocTemplate(CDocumentTemplate* tpl);

    CUserPane* FindUserPane(const std::string& name) const;
    // The Outlook-style tabs of the panes registered for them; null before the first.
    COutlookTabs* OutlookTabs() const { return m_outlookTabs.data(); }
    std::vector<QToolBar*> ModuleToolBars() const;
    std::vector<CDocumentTemplate*> DocTemplates() const;

private:
    ModuleRecord* FindRow(int command);
    bool LoadLibrary(ModuleRecord& row, bool logFailure);
    void EndUserRequest();
    void NoteLoaded(const std::string& name, bool loaded);
    void InitModule(ModuleRecord& row);
    void OpenView(ModuleRecord& row);
    void CallExport(const ModuleRecord& row, const char* name);
    void DeleteModuleWidgets();
    bool DefinedByModule(const QObject* object) const;
    void DockAfterStandardBar(QToolBar* toolbar);
    bool HasToolBar(QToolBar* toolbar) const;
    CDocumentTemplate* FindTemplate(const std::string& name) const;

    QMainWindow& Frame() const;

    IModuleSite& m_site;
    const std::vector<ModuleRow> m_table;
    std::string m_moduleFolder;
    std::vector<ModuleRecord> m_modules;
    std::vector<std::unique_ptr<CDocumentTemplate>> m_templates;
    std::unique_ptr<QMenu> m_defaultMenu;
    std::vector<QPointer<QToolBar>> m_toolBars;
    std::map<std::string, QPointer<CUserPane>> m_panes;
    int m_nextPaneId = kFirstPaneId;
    QPointer<COutlookTabs> m_outlookTabs; // the window's child
    std::map<const QWidget*, std::string> m_viewModules;
    QObject m_viewWatcher; // ends the views' notices with the host
    QPointer<QWidget> m_lastView;
    std::function<void(const std::string&)> m_notice;
    int m_requestDepth = 0;
    std::vector<std::string> m_requestFailures; // of the running request, each once
    mutable std::mutex m_loadedMutex;
    std::set<std::string> m_loadedNames; // lower case, under m_loadedMutex
};
