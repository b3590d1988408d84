#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the predefined graphs and the saved tabs need of the main window's module host:
// opening a module by name, the view it opened last, the graph viewer's three view requests
// (sent and waited for) and the activation of a module's open views. User-interface thread.
class IModuleViews {
public:
    virtual ~IModuleViews() = default;

    virtual void OpenModule(const std::string& name) = 0;
    virtual bool HasLastView() const = 0;
    // WM_USER+100, +106 and +107 to the view opened last; nothing without one.
    virtual void SendSeries(uint32_t layout, const std::string& series) = 0;
    virtual void SendGroup(uint32_t layout, const std::vector<std::string>& nameAndSeries) = 0;
    virtual void SendApm(uint32_t layout) = 0;
    // Brings every open view of the module whose document title contains the text to the front.
    virtual void ActivateViews(const std::string& module, const std::string& text) = 0;
};
