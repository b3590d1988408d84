/*
 * Drives CModuleManager, through which a module sends its document template, toolbars and panes to
 * the main window. The manager is never given a host: it finds the FakeMainWindowHost that is
 * alive, which records each request so that the tests can compare them. With no host alive, the
 * requests fail or do nothing. Results are 1 for success and 0 for failure, while the raw
 * SendMessageMainWnd gives 0 where the wrappers give 1.
 */
#include "common/CDocumentTemplate.h"
#include "ui/CModuleManager.h"

#include <FakeMainWindowHost.h>
#include <QIcon>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The caller owns the result until a host accepts it. Templates that will not be accepted are
// therefore held in a unique_ptr by the tests.
CDocumentTemplate* MakeTemplate(const char* name)
{
    return new CDocumentTemplate(1, {}, {}, {}, "libX.so", name);
}

} // namespace

TEST(CModuleManagerTest, RegistersOnlyItsFirstTemplate)
{
    zirktest::FakeMainWindowHost host;
    CModuleManager manager;
    EXPECT_EQ(manager.RegisterDocTpl(nullptr), 0);
    EXPECT_FALSE(manager.IsDocTemplateRegistered());

    CDocumentTemplate* first = MakeTemplate("First");
    std::unique_ptr<CDocumentTemplate> second(MakeTemplate("Second"));
    EXPECT_EQ(manager.RegisterDocTpl(first), 1);
    // The second call also reports 1, but the template is not passed on: the host still holds one,
    // and second stays with its unique_ptr.
    EXPECT_EQ(manager.RegisterDocTpl(second.get()), 1);
    EXPECT_TRUE(manager.IsDocTemplateRegistered());
    ASSERT_EQ(host.templates.size(), 1u);
    EXPECT_EQ(host.templates[0].get(), first);
    EXPECT_NE(first->SharedMenu(), nullptr) << "the template was loaded when added";

    CModuleManager copy(manager);
    EXPECT_TRUE(copy.IsDocTemplateRegistered()) << "a copy keeps the flag";
}

TEST(CModuleManagerTest, SendsEachRequestWithItsParameters)
{
    zirktest::FakeMainWindowHost host;
    CModuleManager manager;
    QToolBar toolbar;
    QWidget window;
    QIcon icon;

    EXPECT_EQ(manager.RegisterToolBar(&toolbar), 1);
    manager.ShowToolBar(&toolbar, 1);
    manager.ShowToolBar(&toolbar, 0);
    manager.UnRegisterToolBar(&toolbar);
    // A null toolbar is refused before anything is sent, so the expected list below has four
    // requests and not five.
    EXPECT_EQ(manager.RegisterToolBar(static_cast<QToolBar*>(nullptr)), 0);
    const std::vector<std::pair<QToolBar*, int>> expected = {
        {&toolbar, TOOLBAR_ADD}, {&toolbar, TOOLBAR_SHOW}, {&toolbar, TOOLBAR_HIDE}, {&toolbar, TOOLBAR_REMOVE}};
    EXPECT_EQ(host.toolbarRequests, expected);

    manager.ActivateFrame(&window);
    EXPECT_EQ(host.activated, std::vector<QWidget*>{&window});

    // 0x5000 is cast to the enum to show that the alignment reaches the host's record unchanged.
    EXPECT_EQ(manager.RegisterPane(&window, "Command", &icon, static_cast<EPANE_ALIGNMENT>(0x5000), true, false), 1);
    ASSERT_EQ(host.panes.size(), 1u);
    const auto& pane = host.panes[0];
    EXPECT_EQ(pane.window, &window);
    EXPECT_EQ(pane.icon, &icon);
    EXPECT_EQ(pane.name, "Command");
    EXPECT_FALSE(pane.secondFlag) << "the record holds the last argument first";
    EXPECT_TRUE(pane.firstFlag);
    EXPECT_EQ(pane.alignment, 0x5000u);

    EXPECT_EQ(manager.UnregisterPane("Command"), 1);
    EXPECT_EQ(host.unregistered, std::vector<std::string>{"Command"});
    EXPECT_EQ(manager.SendMessageMainWnd(WM_MAINFRM_UNREGISTER_PANE, 0, reinterpret_cast<LPARAM>("x")), 0);

    // A refusal of the main window is a failure for the module.
    host.answer = 1;
    EXPECT_EQ(manager.RegisterPane(&window, "Other", nullptr, PANE_ALIGN_LEFT, false, false), 0);
    host.answer = -1;
    EXPECT_EQ(manager.RegisterToolBar(&toolbar), 0);
    EXPECT_EQ(manager.UnregisterPane("Other"), 0);
}

TEST(CModuleManagerTest, WithoutAMainWindowNothingIsSent)
{
    CModuleManager manager;
    QToolBar toolbar;
    QWidget window;
    std::unique_ptr<CDocumentTemplate> tpl(MakeTemplate("Lonely"));
    EXPECT_EQ(manager.RegisterDocTpl(tpl.get()), 0);
    // The failed attempt leaves the flag clear.
    EXPECT_FALSE(manager.IsDocTemplateRegistered());
    EXPECT_EQ(manager.RegisterToolBar(&toolbar), 0);
    EXPECT_EQ(manager.RegisterPane(&window, "Pane", nullptr, PANE_ALIGN_RIGHT, false, false), 0);
    EXPECT_EQ(manager.UnregisterPane("Pane"), 0);
    EXPECT_EQ(manager.SendMessageMainWnd(WM_MAINFRM_GETMENU, 0, 0), -1);
    // These two return nothing, so the check is that they come back without a main window.
    manager.ShowToolBar(&toolbar, 1);
    manager.ActivateFrame(&window);
}

TEST(CModuleManagerTest, CreatesToolbarsWithItsLoader)
{
    QWidget mainWindow;
    // Gives the manager a real widget as message target, because CreateToolbar makes that widget
    // the parent of the new toolbar. As its Qt child, the toolbar is deleted along with
    // mainWindow.
    struct Host : zirktest::FakeMainWindowHost {
        explicit Host(QWidget& w) : window(w) {}
        QObject* MessageTarget() override { return &window; }
        QWidget& window;
    };
    // Messages go to the window, which has no handlers: only CreateToolbar is used here.
    Host host(mainWindow);
    CModuleManager manager;
    EXPECT_EQ(manager.CreateToolbar(7), nullptr) << "no loader";

    manager.SetToolbarLoader([](unsigned id, QToolBar& toolbar) {
        if (id != 7)
            return false;
        toolbar.addAction(QStringLiteral("Go"));
        return true;
    });
    EXPECT_EQ(manager.CreateToolbar(8), nullptr) << "the loader failed";
    QToolBar* toolbar = manager.CreateToolbar(7);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->parentWidget(), &mainWindow);
    ASSERT_EQ(toolbar->actions().size(), 1);
    EXPECT_EQ(toolbar->actions()[0]->text(), "Go");

    // Starts out non-null, so the null seen afterwards must have been written by RegisterToolBar.
    QToolBar* out = toolbar;
    EXPECT_EQ(manager.RegisterToolBar(8, out), 0);
    EXPECT_EQ(out, nullptr) << "the failed toolbar is reported as null";
}
