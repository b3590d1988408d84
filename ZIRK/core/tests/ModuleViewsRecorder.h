#pragma once
#include "IModuleViews.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The module host's side, recorded as text: "open <module>", "+100 <layout> <series>",
// "+106 <layout> <name>,<series>...", "+107 <layout>", "activate <module> <text>". A view
// exists once a module with a view was opened (hasView false until then).
class ModuleViewsRecorder : public IModuleViews {
public:
    std::vector<std::string> calls;
    bool hasView = false;
    std::vector<std::string> modulesWithoutView{"Logger"};

    void OpenModule(const std::string& name) override
    {
        calls.push_back("open " + name);
        if (std::find(modulesWithoutView.begin(), modulesWithoutView.end(), name) == modulesWithoutView.end())
            hasView = true;
    }
    bool HasLastView() const override { return hasView; }
    void SendSeries(uint32_t layout, const std::string& series) override
    {
        calls.push_back("+100 " + Hex(layout) + " " + series);
    }
    void SendGroup(uint32_t layout, const std::vector<std::string>& list) override
    {
        std::string text;
        for (const std::string& item : list)
            text += (text.empty() ? "" : ",") + item;
        calls.push_back("+106 " + Hex(layout) + " " + text);
    }
    void SendApm(uint32_t layout) override { calls.push_back("+107 " + Hex(layout)); }
    void ActivateViews(const std::string& module, const std::string& text) override
    {
        calls.push_back("activate " + module + " " + text);
    }

private:
    static std::string Hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%x", value);
        return text;
    }
};
