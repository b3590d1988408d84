#pragma once
// A main window for tests of the module side of the contract: answers WM_USER+101 to +105
// like a main window, records what it was asked, keeps the templates and has a tabbed area.
// It is the current host while it lives. Header-only: any test linked with DezozUi can use it.
#include "common/CDocumentTemplate.h"
#include "ui/CWindowMessageMap.h"
#include "ui/IMainWindowHost.h"

#include <QMdiArea>
#include <QMenu>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace zirktest {

class FakeMainWindowHost : public QObject, public IMainWindowHost {
public:
    struct Pane {
        QWidget* window;
        const QIcon* icon;
        std::string name;
        bool secondFlag;
        bool firstFlag;
        EPANE_ALIGNMENT alignment;
    };

    FakeMainWindowHost()
    {
        IMainWindowHost::BindMessages(m_map, *this);
        area.setViewMode(QMdiArea::TabbedView);
        area.resize(800, 500);
        IMainWindowHost::Attach(this);
    }
    ~FakeMainWindowHost() override
    {
        IMainWindowHost::Detach(this);
        templates.clear();
    }

    bool event(QEvent* e) override { return m_map.Dispatch(e) || QObject::event(e); }

    QObject* MessageTarget() override { return this; }
    QMenu* OnGetMainMenu() override { return &mainMenu; }
    int OnToolBarRequest(QToolBar* toolbar, int request) override
    {
        toolbarRequests.emplace_back(toolbar, request);
        return answer;
    }
    int OnActivateTabbedView(QWidget* frame) override
    {
        activated.push_back(frame);
        return answer;
    }
    int OnRegisterPane(const PANE_INFO& pane) override
    {
        panes.push_back({pane.window, pane.icon, pane.name ? pane.name : "", pane.secondFlag, pane.firstFlag,
                         pane.alignment});
        return answer;
    }
    int OnUnregisterPane(const std::string& name) override
    {
        unregistered.push_back(name);
        return answer;
    }
    void AddDocTemplate(CDocumentTemplate* tpl) override { templates.emplace_back(tpl); }
    QMdiArea* DocumentArea() override { return &area; }

    // Top-level popups of the main menu, named by their titles.
    void SetMainMenu(std::initializer_list<const char*> titles)
    {
        for (const char* title : titles)
            m_popups.push_back(std::make_unique<QMenu>(QString::fromUtf8(title)));
        for (const auto& popup : m_popups)
            mainMenu.addAction(popup->menuAction());
    }

    int answer = 0;
    QMdiArea area;
    QMenu mainMenu;
    std::vector<std::pair<QToolBar*, int>> toolbarRequests;
    std::vector<QWidget*> activated;
    std::vector<Pane> panes;
    std::vector<std::string> unregistered;
    std::vector<std::unique_ptr<CDocumentTemplate>> templates;

private:
    CWindowMessageMap m_map;
    std::vector<std::unique_ptr<QMenu>> m_popups;
};

// The texts of a menu's entries, separators as "-".
inline std::string EntryTexts(const QMenu& menu)
{
    std::string out;
    for (QAction* entry : menu.actions()) {
        if (!out.empty())
            out += "|";
        out += entry->isSeparator() ? std::string("-") : entry->text().toStdString();
    }
    return out;
}

} // namespace zirktest
