#pragma once
#include "core/CLogColors.h"
#include "core/TraceDeckServices.h"

#include <memory>
#include <vector>

class CDocumentTemplate;
class CModuleManager;
class CSueDataManager;
class CXMLAdapter;
class INotifier;
class QToolBar;
class QWidget;

// The log viewer module's registration object: the open log viewer windows, the module's
// handle on the main window and its toolbar, and what every window is built from (the
// services of the core, the configuration store, the structure library, the message boxes).
// Made by the module's Init (Compose, the one place that looks the singletons up; see
// ui/CModuleEntry.h) and handed to each window by reference.
//
// The module's IMC endpoint and trace log belong to all windows together: each window's jobs
// leave the endpoint as the window goes, and the endpoint is cleared and the trace log closed
// when the last window has gone.
//
// Threading: the user-interface thread.
class TraceDeckManager {
public:
    static constexpr const char* kName = "TraceDeck";
    static constexpr const char* kModuleFile = "libTraceDeck.so";
    static constexpr unsigned kTemplateId = 324;

    // The module over the process's services.
    static std::unique_ptr<TraceDeckManager> Compose();
    TraceDeckManager(const TraceDeckServices& services, CXMLAdapter& config, CSueDataManager& sue,
                     std::shared_ptr<INotifier> notifier);
    ~TraceDeckManager();
    TraceDeckManager(const TraceDeckManager&) = delete;
    TraceDeckManager& operator=(const TraceDeckManager&) = delete;

    // The document template kName (resource 324, module file kModuleFile) whose frames are
    // built from this manager, with menu 324 through its menu factory.
    CDocumentTemplate* CreateTemplate();
    // Registers the template and the toolbar (301, its commands to the active window, shown
    // while a log viewer window is the active tab); false when the toolbar was not taken.
    bool Register();

    void AddFrame(QWidget* frame);
    // Forgets the frame (nothing when it is not listed); with the last one the endpoint is
    // cleared and the trace log closed.
    void RemoveFrame(QWidget* frame);
    const std::vector<QWidget*>& Frames() const { return m_frames; }

    CModuleManager& Manager() { return *m_manager; }
    QToolBar* ToolBar() const { return m_toolBar; }
    // The module's toolbar: its commands go to the window whose tab is active.
    void UseToolBar(QToolBar& toolBar);

    const TraceDeckServices& Services() const { return m_services; }
    CXMLAdapter& Config() const { return m_config; }
    CSueDataManager& Sue() const { return m_sue; }
    INotifier& Notifier() const { return *m_notifier; }

private:
    std::unique_ptr<CLogColors> m_ownColors; // the colours Compose made, if it did
    std::vector<QWidget*> m_frames;           // not owned
    std::shared_ptr<CModuleManager> m_manager;
    QToolBar* m_toolBar = nullptr;
    TraceDeckServices m_services;
    CXMLAdapter& m_config;
    CSueDataManager& m_sue;
    std::shared_ptr<INotifier> m_notifier;
};
