#pragma once
#include "core/AudioBenchServices.h"
#include "ui/CModuleManager.h"

#include <QPointer>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

class CAudioBenchFrm;
class CDocumentTemplate;
class IAudioAtLink;
class INotifier;
class QAction;
class QMenu;

// The audio module's registration object: its handle on the main window, its toolbar
// (13003), the services its frames are made with, and which of its frames is active (the
// menu "&Audio" and the toolbar act on that one). One per module, made by Init (Compose, the
// one place that looks the singletons up) and kept until the module is unloaded.
//
// User-interface thread only.
class CAudioBenchManager {
public:
    static constexpr const char* kModuleFile = "libAudioBench.so";
    static constexpr const char* kName = "Audio";
    static constexpr unsigned kTemplateId = 100;
    static constexpr unsigned kToolbarId = 13003;

    static std::unique_ptr<CAudioBenchManager> Compose();
    explicit CAudioBenchManager(const AudioBenchServices& services);
    ~CAudioBenchManager();

    CDocumentTemplate* CreateTemplate();
    bool Register();
    void Unregister();

    CModuleManager& ModuleManager() { return m_moduleManager; }
    const AudioBenchServices& Services() const { return m_services; }
    QToolBar* ToolBar() const { return m_toolbar; }

    CAudioBenchFrm* ActiveFrame() const { return m_active; }
    void SetActiveFrame(CAudioBenchFrm* frame);
    void FrameGone(CAudioBenchFrm* frame);

    std::vector<QMenu*> MakeMenu();
    bool LoadToolBar(unsigned resourceId, QToolBar& toolbar);
    // A command's text without accelerator marks: the tooltip.
    static std::string CommandLabel(unsigned command);
    void UpdateCommands();

private:
    void RunCommand(unsigned command);
    void UpdateActions(const QList<QAction*>& actions);

    std::unique_ptr<INotifier> m_ownNotifier;
    std::unique_ptr<IAudioAtLink> m_ownLink;
    CModuleManager m_moduleManager;
    AudioBenchServices m_services;
    QPointer<QToolBar> m_toolbar;
    QPointer<QMenu> m_menu;
    CAudioBenchFrm* m_active = nullptr;
};
