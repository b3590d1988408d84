#pragma once
// The graph viewer module's registration object: its handle on the main window, the document
// template "PlotDesk" (resource 9002, menu "&Graph"), the toolbar 9017 each frame makes of its
// own, the graph container it starts and stops, the open frames in order of creation and the
// one that is active (the menu and toolbar act on its view). One per module, made by Init
// (Compose, the one place that looks the process's singletons up) and kept until the module is
// unloaded, since the host deletes the module's frames after Term. User-interface thread only.
#include "core/CGraphContainer.h"
#include "core/PlotDeskServices.h"
#include "core/PlotDeskViewServices.h"
#include "ui/CModuleManager.h"

#include <QMenu>
#include <QPointer>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

class CDocumentTemplate;
class CImcBulidIn;
class CPlotDeskFrame;
class INotifier;
class QAction;

class PlotDeskManager {
public:
    static constexpr const char* kModuleFile = "libPlotDesk.so";
    static constexpr const char* kName = "PlotDesk";
    static constexpr unsigned kTemplateId = 9002;
    static constexpr unsigned kToolbarId = 9017;
    static constexpr unsigned kPointIconId = 9006;
    static constexpr const char* kPlugin = "libPlotFeed.so";

    struct CommandText {
        unsigned id;
        const char* menu;    // as the menu shows it
        const char* tooltip; // the toolbar's: name, line break, description
    };
    static const std::vector<CommandText>& Commands();

    // The module over the process's services; online, on the process's device observer.
    static std::unique_ptr<PlotDeskManager> Compose();
    PlotDeskManager(const PlotDeskServices& services, CImcBulidIn& requests);
    ~PlotDeskManager();

    CDocumentTemplate* CreateTemplate();
    // Registers the template once, then starts the graph container; false when the main
    // window did not take the template.
    bool Register();
    // Term's work: stops the graph container.
    void Unregister();

    CModuleManager& ModuleManager() { return m_moduleManager; }
    CGraphContainer& Container() { return *m_container; }
    CImcBulidIn& Requests() { return m_requests; }
    INotifier& Notifier() { return m_services.notifier; }
    // What a new view's controller is made with; its events come through the sinks.
    PlotDeskViewServices ViewServices(WorkerSinkFactory sinks);

    void AddFrame(CPlotDeskFrame* frame);
    void RemoveFrame(CPlotDeskFrame* frame);
    const std::vector<CPlotDeskFrame*>& Frames() const { return m_frames; }
    CPlotDeskFrame* ActiveFrame() const { return m_active; }
    void SetActiveFrame(CPlotDeskFrame* frame);
    void FrameDeactivated(CPlotDeskFrame* frame);

    std::vector<QMenu*> MakeMenu();
    bool LoadToolBar(unsigned resourceId, QToolBar& toolbar);
    void RunCommand(unsigned command);
    // The enable state of the menu's and every toolbar's commands from the active view.
    void UpdateCommands();

private:
    void UpdateActions(const QList<QAction*>& actions);

    CModuleManager m_moduleManager;
    PlotDeskServices m_services;
    CImcBulidIn& m_requests;
    std::unique_ptr<CGraphContainer> m_container;
    std::vector<CPlotDeskFrame*> m_frames;
    CPlotDeskFrame* m_active = nullptr;
    QPointer<QMenu> m_menu;
    std::vector<QPointer<QToolBar>> m_toolbars;
};
