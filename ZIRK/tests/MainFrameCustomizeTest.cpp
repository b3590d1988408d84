/*
 * Checks how the user can rearrange the main window: toolbars and their buttons, the Customize
 * dialog, the stored layouts, the list of open documents and the tabs of docked panes. Each test
 * begins with a fresh offline window, no stored toolbars and no open tabs. Toolbars are compared
 * as lists of command ids, so order and separators count. Restart destroys the window and makes
 * another, which plays the part of closing and starting the program; pointers to the old window's
 * toolbars or actions are useless afterwards and must be fetched again.
 */
#include "CCustomizeDlg.h"
#include "CDocumentMenuButton.h"
#include "CMainFrame.h"
#include "CMainMenu.h"
#include "CMainToolBars.h"
#include "CModuleHost.h"
#include "COutlookTabs.h"
#include "CUserPane.h"
#include "CUserSettings.h"
#include "CWindowsDlg.h"
#include "CommandIds.h"

#include "core/CXMLAdapter.h"
#include "ui/CColorButton.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <DbTestSupport.h>
#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A toolbar's buttons as command ids, 0 for a separator.
std::vector<int> Buttons(const QToolBar* toolbar)
{
    // Actions come in the toolbar's order. A button is identified by its command, not by its text,
    // and the 0 for separators matches the form in which the layout is stored.
    std::vector<int> commands;
    for (const QAction* action : toolbar->actions())
        commands.push_back(action->isSeparator() ? 0 : CMainMenu::CommandOf(action));
    return commands;
}

// The default layout, stored as the text "33010,33011,33020,0,33033" when the window closes. Tests
// that expect a reset or a fallback compare against it.
const std::vector<int> kStandardButtons = {ID_FILE_OPENLOGFILE, ID_FILE_SAVELOGFILE, ID_DATABASE_STATE, 0,
                                           ID_FILTER_SHOWFILTERWINDOW};

void ClearStoredToolbars()
{
    // Removing "Toolbars" takes its whole group with it, including the user's toolbars. The two
    // state keys are the online and the offline layout, and both must go, or a later window in
    // that mode would start from them.
    const auto settings = CUserSettings::Open();
    settings->remove("Toolbars");
    settings->remove("MainFrame/ToolbarState");
    settings->remove("MainFrame/ToolbarStateOffline");
}

// The main window started offline over two viewer modules and two pane modules.
class MainFrameCustomize : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before Restart, because a new window takes up the stored toolbars as it
        // starts.
        ClearStoredToolbars();
        CXMLAdapter::Instance(CXMLAdapter::DefaultFileName()).SetBool("Common\\IsOnline", false);
        Restart();
        // Start-up opens the viewers of the default workspace: each test opens its own.
        m_frame->MdiArea()->closeAllSubWindows();
        // Closed sub-windows are deleted later by a posted event. Delivering those events here
        // makes the tab list empty at once, instead of at some point during the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(TabTitles().empty());
    }
    void TearDown() override
    {
        // The window goes before the records are cleared, so that anything it writes on its way
        // out is removed as well.
        m_frame.reset();
        ClearStoredToolbars();
    }

    static std::unique_ptr<CMainFrame> StartFrame(bool online = false)
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->Modules().SetModuleFolder(ZIRK_TEST_MODULE_DIR);
        // The first two rows open document tabs and the last two open docked panes. No probes are
        // attached here; these tests look at the window itself.
        frame->Modules().SetModuleTable({
            {0, "TraceDeck", "libzirk_test_tracedeck.so", true, true, false, nullptr},
            {2, "CallflowDesk", "libzirk_test_callflowdesk.so", true, true, false, nullptr},
            {4, "TestPane", "libzirk_test_pane.so", false, false, false, nullptr},
            {5, "TestPaneLeft", "libzirk_test_pane_left.so", false, false, false, nullptr},
        });
        // EXPECT is used because ASSERT needs a function returning void, and this one returns the
        // window.
        EXPECT_TRUE(frame->Create());
        // A fixed size gives the toolbars enough room for the mouse positions worked out from
        // their width and height.
        frame->resize(1000, 600);
        frame->show();
        frame->SetCmdLine({"ZIRK", online ? "-c" : "-b", "-s"});
        QCoreApplication::processEvents();
        return frame;
    }

    void Restart(bool online = false)
    {
        // The old window is destroyed before the new one is built. Assigning directly would have
        // both alive for a moment, with the old one ending after the new one had read the
        // settings.
        m_frame.reset();
        m_frame = StartFrame(online);
    }
    // Lets the window lay itself out and the work it posts meanwhile run.
    static void Settle()
    {
        // One round of events may cause more layout work to be posted, so several are run; the
        // number is fixed so that the wait has an end.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    CMainToolBars& ToolBars() { return m_frame->ToolBars(); }
    QToolBar* Standard() { return m_frame->StandardToolBar(); }
    // The result is null when the toolbar does not hold this very action, so it tells a shared
    // action from a copy with the same command.
    QWidget* ButtonOf(QToolBar* toolbar, int command) { return toolbar->widgetForAction(m_frame->Action(command)); }
    std::vector<std::string> TabTitles()
    {
        std::vector<std::string> titles;
        for (QMdiSubWindow* tab : m_frame->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            titles.push_back(tab->windowTitle().toStdString());
        return titles;
    }
    // A dialog over the window's toolbars whose boxes are recorded and whose names come in turn.
    std::unique_ptr<CCustomizeDlg> MakeDialog(std::vector<QString> names = {})
    {
        // The unique_ptr owns the dialog although the window is its Qt parent. The dialog has to
        // be destroyed first, so do not call Restart while one made here is alive, or it would be
        // deleted twice.
        auto dialog = std::make_unique<CCustomizeDlg>(
            ToolBars(), [this] { return CMainMenu::Scan(m_frame->menuBar()->actions()); }, m_notifier, m_frame.get());
        // The lambda owns the names and its place in them. Each question takes the next name, and
        // once they are used up, or if none were given, the answer is empty, as when no name is
        // entered.
        dialog->SetNameAsker([names = std::move(names), next = size_t{0}](QWidget*, const QString&) mutable {
            return next < names.size() ? std::optional<QString>(names[next++]) : std::nullopt;
        });
        return dialog;
    }
    // An Alt-drag of a button to a point of a widget of the window.
    void AltDrag(QToolBar* from, int command, QWidget* onto, QPoint at)
    {
        QWidget* button = ButtonOf(from, command);
        // A failed ASSERT ends only this helper; the caller's next comparison of buttons then
        // fails too.
        ASSERT_NE(button, nullptr) << command;
        QTest::mousePress(button, Qt::LeftButton, Qt::AltModifier, button->rect().center());
        // The press goes to the button but the moves and the release go to the target, so the
        // point is in the target's own coordinates.
        QTest::mouseMove(onto, at);
        QTest::mouseMove(onto, at);
        QTest::mouseRelease(onto, Qt::LeftButton, Qt::AltModifier, at);
    }

    // Declared before the window, so it is still there when the window is destroyed.
    dbtest::RecordingNotifier m_notifier;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrameCustomize, CustomizeIsOneModelessDialogFromItsCommandAndTheToolbarAreasMenu)
{
    ASSERT_TRUE(m_frame->SendCommand(ID_VIEW_CUSTOMIZE));
    CCustomizeDlg* dialog = m_frame->CustomizeDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // Rejecting hides the dialog without deleting it, which is why the same pointer can be
    // compared and used further down.
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());

    // Qt hands the popup menu over to the caller, so the test has to delete it.
    std::unique_ptr<QMenu> popup(m_frame->createPopupMenu());
    ASSERT_FALSE(popup->actions().isEmpty());
    QAction* last = popup->actions().back();
    EXPECT_EQ(last->text(), "Customize...");
    last->trigger();
    EXPECT_EQ(m_frame->CustomizeDlg(), dialog) << "shown again, not made again";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(m_frame->findChildren<CCustomizeDlg*>().size(), 1);

    // The pages: every menu of the menu bar, and the window's toolbars.
    std::vector<std::string> categories;
    for (int row = 0; row < dialog->Categories()->count(); ++row)
        categories.push_back(dialog->Categories()->item(row)->text().toStdString());
    EXPECT_EQ(categories, (std::vector<std::string>{"Log", "View", "Tools", "Help"}));
    // Offline there is no device toolbar, so the standard one is the only entry.
    ASSERT_EQ(dialog->ToolBarList()->count(), 1);
    EXPECT_EQ(dialog->ToolBarList()->item(0)->text(), "Standard");
    // The check box takes effect at once, without an apply step. isHidden is asked because it
    // reports the toolbar's own state rather than that of the window around it.
    dialog->ToolBarList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(Standard()->isHidden());
    dialog->ToolBarList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_FALSE(Standard()->isHidden());
}

TEST_F(MainFrameCustomize, ACommandPutOnAToolbarRunsWhatItsMenuItemRuns)
{
    auto dialog = MakeDialog();
    dialog->show();
    // Selects by exact text, the category first because the command list shows that category's
    // commands. The ASSERTs leave only the lambda.
    const auto choose = [&](const QString& category, const QString& command) {
        const auto categories = dialog->Categories()->findItems(category, Qt::MatchExactly);
        ASSERT_EQ(categories.size(), 1);
        dialog->Categories()->setCurrentItem(categories.front());
        const auto commands = dialog->CommandList()->findItems(command, Qt::MatchExactly);
        ASSERT_EQ(commands.size(), 1);
        dialog->CommandList()->setCurrentItem(commands.front());
    };

    // Added with the button, at the end of the chosen toolbar.
    choose("View", "Omnitrace");
    // Entry 0 of the box is the standard toolbar, the only one in this window.
    dialog->TargetBox()->setCurrentIndex(0);
    QTest::mouseClick(dialog->AddButton(), Qt::LeftButton);
    std::vector<int> expected = kStandardButtons;
    expected.push_back(ID_VIEW_OMNITRACE);
    EXPECT_EQ(Buttons(Standard()), expected);
    ASSERT_NE(ButtonOf(Standard(), ID_VIEW_OMNITRACE), nullptr) << "the button is the menu item's own action";

    // Dragged from the list onto the toolbar's start.
    choose("View", "Callflow");
    // In Qt's item views the mouse events belong to the viewport, and the item's rectangle is
    // given in the same coordinates.
    QWidget* list = dialog->CommandList()->viewport();
    const QPoint item = dialog->CommandList()->visualItemRect(dialog->CommandList()->currentItem()).center();
    // Two pixels from the left edge is before the middle of the first button, so the drop goes to
    // position 0.
    const QPoint start(2, Standard()->height() / 2);
    QTest::mousePress(list, Qt::LeftButton, {}, item);
    // A first move of 30 pixels is far enough for Qt's usual drag distance, so the press becomes a
    // drag rather than a click.
    QTest::mouseMove(list, item + QPoint(30, 0));
    QTest::mouseMove(Standard(), start);
    QTest::mouseRelease(Standard(), Qt::LeftButton, {}, start);
    ASSERT_FALSE(Buttons(Standard()).empty());
    EXPECT_EQ(Buttons(Standard()).front(), ID_VIEW_CALLFLOW);

    // While customising a press takes a button along; afterwards the buttons run their commands.
    dialog->hide();
    // No tab may be open yet: neither adding the buttons nor dragging one has run its command.
    EXPECT_TRUE(TabTitles().empty());
    QTest::mouseClick(ButtonOf(Standard(), ID_VIEW_OMNITRACE), Qt::LeftButton);
    EXPECT_EQ(TabTitles(), std::vector<std::string>{"TraceDeck"});
    QTest::mouseClick(ButtonOf(Standard(), ID_VIEW_CALLFLOW), Qt::LeftButton);
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"TraceDeck", "CallflowDesk"}));
}

TEST_F(MainFrameCustomize, UserToolbarsTakeTheTenIdsAndTheEleventhIsRefused)
{
    std::vector<QString> names;
    // Eleven names for eleven clicks, so the last click is refused for want of an id and not for
    // want of a name.
    for (int i = 1; i <= 11; ++i)
        names.push_back(QStringLiteral("Mine %1").arg(i));
    auto dialog = MakeDialog(names);
    dialog->show();
    for (int i = 0; i < 11; ++i)
        QTest::mouseClick(dialog->NewButton(), Qt::LeftButton);

    // The standard toolbar is at index 0, so index 1 holds the first id and index 10 the last:
    // 0xE828 plus 9 is 0xE831.
    const std::vector<QToolBar*> toolbars = ToolBars().ToolBars();
    ASSERT_EQ(toolbars.size(), 11u) << "standard and ten of the user's";
    EXPECT_EQ(ToolBars().UserToolBarId(toolbars[1]), 0xE828);
    EXPECT_EQ(toolbars[1]->windowTitle(), "Mine 1");
    // The object name is built from the id in hex. The same name is the toolbar's group in the
    // settings, so changing its form would lose stored toolbars.
    EXPECT_EQ(toolbars[1]->objectName(), "UserE828");
    EXPECT_EQ(ToolBars().UserToolBarId(toolbars[10]), 0xE831);
    const auto shown = m_notifier.Take();
    // Ten toolbars were made without a word, and the eleventh gave exactly one box.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.front().find("at most 10"), std::string::npos) << shown.front();
    EXPECT_EQ(dialog->ToolBarList()->count(), 11);

    // The standard toolbar can only be reset; a user's can be renamed and deleted, not reset.
    dialog->ToolBarList()->setCurrentRow(0);
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    EXPECT_TRUE(dialog->ResetButton()->isEnabled());
    // Row 2 is the second user toolbar, "Mine 2", with the id 0xE828 + 1 = 0xE829.
    dialog->ToolBarList()->setCurrentRow(2);
    EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
    EXPECT_FALSE(dialog->ResetButton()->isEnabled());
    QTest::mouseClick(dialog->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(ToolBars().UserToolBar(0xE829), nullptr);
    EXPECT_EQ(dialog->ToolBarList()->count(), 10);

    // The names given at the start are used up, so a new source of names is set for this toolbar.
    dialog->SetNameAsker([](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("Again")); });
    QTest::mouseClick(dialog->NewButton(), Qt::LeftButton);
    ASSERT_NE(ToolBars().UserToolBar(0xE829), nullptr) << "a deleted toolbar's id is free again";
    EXPECT_EQ(ToolBars().UserToolBar(0xE829)->windowTitle(), "Again");
    EXPECT_TRUE(m_notifier.Take().empty());

    dialog->ToolBarList()->setCurrentRow(1);
    // The name is two spaces, which count as empty: the old title stays and one box is shown.
    dialog->SetNameAsker([](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("  ")); });
    QTest::mouseClick(dialog->RenameButton(), Qt::LeftButton);
    EXPECT_EQ(ToolBars().UserToolBar(0xE828)->windowTitle(), "Mine 1") << "an empty name is refused";
    EXPECT_EQ(m_notifier.Take().size(), 1u);
}

TEST_F(MainFrameCustomize, ResetPutsTheStandardToolbarsFiveItemsBackInOrder)
{
    // Position 1 is between the open and the save button. The drop far outside the window then
    // removes the save button, which leaves the options button in its place.
    ToolBars().AddButton(Standard(), m_frame->Action(ID_OPTIONS), 1);
    ToolBars().Drop(m_frame->Action(ID_FILE_SAVELOGFILE), Standard(), QPoint(-5000, -5000));
    ASSERT_EQ(Buttons(Standard()), (std::vector<int>{ID_FILE_OPENLOGFILE, ID_OPTIONS, ID_DATABASE_STATE, 0,
                                                     ID_FILTER_SHOWFILTERWINDOW}));
    auto dialog = MakeDialog();
    dialog->show();
    dialog->ToolBarList()->setCurrentRow(0);
    QTest::mouseClick(dialog->ResetButton(), Qt::LeftButton);
    // The list must match in full, so the reset also has to remove the button that was added, not
    // only bring back the missing one.
    EXPECT_EQ(Buttons(Standard()), kStandardButtons);
}

TEST_F(MainFrameCustomize, AltDragMovesAButtonToAnotherPlaceOrToolbarOrOffTheToolbars)
{
    QString refusal;
    QToolBar* mine = ToolBars().NewToolBar(QStringLiteral("Mine"), &refusal);
    ASSERT_NE(mine, nullptr);
    // Lets the window place the new toolbar, so that it has a size before a button is dropped on
    // its centre.
    QCoreApplication::processEvents();
    // Four pixels inside the right edge, past the last button, so a drop here appends.
    const QPoint end(Standard()->width() - 4, Standard()->height() / 2);

    // Without the Alt key a press is a click: nothing moves.
    QWidget* open = ButtonOf(Standard(), ID_FILE_OPENLOGFILE);
    // These events are sent to the button itself, so the point at the toolbar's end is converted
    // to the button's coordinates.
    const QPoint away = open->mapFrom(Standard(), end);
    QTest::mousePress(open, Qt::LeftButton, {}, open->rect().center());
    QTest::mouseMove(open, away);
    QTest::mouseRelease(open, Qt::LeftButton, {}, away);
    EXPECT_EQ(Buttons(Standard()), kStandardButtons);

    AltDrag(Standard(), ID_FILE_OPENLOGFILE, Standard(), end);
    // The button is moved and not copied: it has left the front, and the separator keeps its place
    // among the others.
    EXPECT_EQ(Buttons(Standard()), (std::vector<int>{ID_FILE_SAVELOGFILE, ID_DATABASE_STATE, 0,
                                                     ID_FILTER_SHOWFILTERWINDOW, ID_FILE_OPENLOGFILE}));

    // The target toolbar is empty, so its centre is a valid place and the button becomes its
    // first.
    AltDrag(Standard(), ID_FILE_SAVELOGFILE, mine, mine->rect().center());
    EXPECT_EQ(Buttons(mine), std::vector<int>{ID_FILE_SAVELOGFILE});
    EXPECT_EQ(Buttons(Standard()), (std::vector<int>{ID_DATABASE_STATE, 0, ID_FILTER_SHOWFILTERWINDOW,
                                                     ID_FILE_OPENLOGFILE}));

    AltDrag(mine, ID_FILE_SAVELOGFILE, m_frame->MdiArea(), m_frame->MdiArea()->rect().center());
    EXPECT_TRUE(Buttons(mine).empty()) << "dropped off every toolbar";
    // The toolbar held only a reference to the menu's action, so taking the button away must not
    // delete the action.
    EXPECT_NE(m_frame->Action(ID_FILE_SAVELOGFILE), nullptr) << "the command stays in its menu";
}

TEST_F(MainFrameCustomize, ToolbarsRoundTripThroughTheSettingsFile)
{
    zirktest::TempDir dir;
    // A file of the test's own, so that what Save and Restore do is kept apart from the settings
    // the window reads at its start.
    const QString file = QString::fromStdString(dir / "ZIRK.ini");
    QString refusal;
    QToolBar* mine = ToolBars().NewToolBar(QStringLiteral("Mine"), &refusal);
    ASSERT_NE(mine, nullptr);
    ToolBars().AddButton(mine, m_frame->Action(ID_OPTIONS));
    mine->addSeparator();
    ToolBars().AddButton(mine, m_frame->Action(ID_VIEW_OMNITRACE));
    // A drop far from all toolbars takes the button off. It changes the standard toolbar as well,
    // so the round trip covers both kinds.
    ToolBars().Drop(m_frame->Action(ID_DATABASE_STATE), Standard(), QPoint(-5000, -5000));
    // Docks the toolbar at the bottom instead of the top. Qt hides a toolbar when it is removed,
    // hence the call to show after it is added again.
    m_frame->removeToolBar(mine);
    m_frame->addToolBar(Qt::BottomToolBarArea, mine);
    mine->show();
    {
        // The inner scope ends the settings object, which writes the file before the next one
        // opens it.
        QSettings settings(file, QSettings::IniFormat);
        ToolBars().Save(settings);
    }

    // The toolbar pointer belongs to the old window from here on and is fetched again by its id
    // after the restore.
    Restart();
    {
        QSettings settings(file, QSettings::IniFormat);
        EXPECT_TRUE(ToolBars().Restore(settings));
    }
    mine = ToolBars().UserToolBar(0xE828);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->windowTitle(), "Mine");
    EXPECT_EQ(Buttons(mine), (std::vector<int>{ID_OPTIONS, 0, ID_VIEW_OMNITRACE}));
    EXPECT_EQ(m_frame->toolBarArea(mine), Qt::BottomToolBarArea);
    // The separator stays where it was, although the button in front of it is gone.
    EXPECT_EQ(Buttons(Standard()), (std::vector<int>{ID_FILE_OPENLOGFILE, ID_FILE_SAVELOGFILE, 0,
                                                     ID_FILTER_SHOWFILTERWINDOW}));

    // A stored command that no longer exists is dropped with a WARNING line.
    {
        QSettings settings(file, QSettings::IniFormat);
        // 33023 is ID_OPTIONS, as the check below shows, and 31999 has no command.
        settings.setValue("Toolbars/UserE828/Commands", "33023,31999");
    }
    {
        TraceLogCapture trace;
        Restart();
        QSettings settings(file, QSettings::IniFormat);
        // An unknown command does not make the whole record invalid: Restore still succeeds and
        // keeps the other button.
        EXPECT_TRUE(ToolBars().Restore(settings));
        ASSERT_NE(ToolBars().UserToolBar(0xE828), nullptr);
        EXPECT_EQ(Buttons(ToolBars().UserToolBar(0xE828)), std::vector<int>{ID_OPTIONS});
        const std::string log = trace.Text();
        EXPECT_NE(log.find("command 31999 no longer exists, dropped"), std::string::npos) << log;
    }

    // A stored record that does not parse leaves the defaults.
    const struct {
        const char* key;
        QVariant value;
    } faults[] = {
        {"Toolbars/Standard", QStringLiteral("33010,oops")},
        {"Toolbars/UserE832/Name", QStringLiteral("Twelfth")},
        {"MainFrame/ToolbarStateOffline", QByteArray("not a saved state")},
    };
    for (const auto& fault : faults) {
        {
            QSettings settings(file, QSettings::IniFormat);
            // Each fault stands alone in the file, so a failure can be put down to its key.
            settings.clear();
            settings.setValue(fault.key, fault.value);
        }
        Restart();
        QSettings settings(file, QSettings::IniFormat);
        EXPECT_FALSE(ToolBars().Restore(settings)) << fault.key;
        // A failed restore must leave nothing half applied: buttons, number of toolbars and
        // position are those of a new window.
        EXPECT_EQ(Buttons(Standard()), kStandardButtons) << fault.key;
        EXPECT_EQ(ToolBars().ToolBars().size(), 1u) << fault.key;
        EXPECT_EQ(m_frame->toolBarArea(Standard()), Qt::TopToolBarArea) << fault.key;
    }

    // Closing the window writes the record beside its geometry in the data folder's settings.
    ToolBars().NewToolBar(QStringLiteral("Kept"), &refusal);
    // Here close is called, not just the destructor, because closing is what stores the layout.
    // The new toolbar took the first id, as this window had no other user toolbar.
    m_frame->close();
    const auto stored = CUserSettings::Open();
    EXPECT_TRUE(stored->contains("MainFrame/Geometry"));
    EXPECT_TRUE(stored->contains("MainFrame/ToolbarStateOffline"));
    EXPECT_EQ(stored->value("Toolbars/Standard").toString(), "33010,33011,33020,0,33033");
    EXPECT_EQ(stored->value("Toolbars/UserE828/Name").toString(), "Kept");
}

TEST_F(MainFrameCustomize, AnOfflineRunKeepsWhatOnlyTheOnlineLayoutShows)
{
    // The device toolbar and its command exist only online, so the layout to be kept has to be
    // made in that mode.
    Restart(true);
    QToolBar* device = m_frame->OnlineToolBar();
    ASSERT_NE(device, nullptr);
    QString refusal;
    QToolBar* mine = ToolBars().NewToolBar(QStringLiteral("Mine"), &refusal);
    ASSERT_NE(mine, nullptr);
    ToolBars().AddButton(mine, m_frame->Action(ID_OPTIONS));
    // This is the button under test: its command has no action in an offline window.
    ToolBars().AddButton(mine, m_frame->Action(ID_DEVICE_CONNECTION));
    const std::vector<int> mineButtons = {ID_OPTIONS, ID_DEVICE_CONNECTION};
    // The window shows a toolbar added to it once its events have run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->isVisible(); }, 2000));
    m_frame->close();

    // Offline there is no device command: its button is kept unseen, and nothing is said.
    {
        TraceLogCapture trace;
        Restart(false);
        mine = ToolBars().UserToolBar(0xE828);
        ASSERT_NE(mine, nullptr);
        // The id is still in its place although no action belongs to it. If it were dropped here,
        // the offline window would store a list without it and the online one would lose the
        // button.
        EXPECT_EQ(Buttons(mine), mineButtons);
        const QWidget* unseen = mine->widgetForAction(mine->actions().back());
        // Either no widget or a hidden one will do.
        EXPECT_FALSE(unseen && unseen->isVisible()) << "nothing to press offline";
        EXPECT_EQ(trace.Text().find("no longer exists"), std::string::npos) << trace.Text();
    }
    // Stores the offline layout, which must go under its own key and leave the online one alone.
    m_frame->close();

    const auto deviceFirst = [this] {
        // Fetched on each call, because the lambda is used for two different windows.
        QToolBar* device = m_frame->OnlineToolBar();
        ASSERT_NE(device, nullptr);
        // The window lays its toolbars out once its events have run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return device->isVisible() && device->y() == Standard()->y(); }, 2000));
        EXPECT_EQ(Buttons(device), std::vector<int>{ID_DEVICE_CONNECTION});
        EXPECT_EQ(m_frame->toolBarArea(device), Qt::TopToolBarArea);
        EXPECT_LT(device->x(), Standard()->x()) << "device toolbar first";
        EXPECT_EQ(device->y(), Standard()->y()) << "one row";
    };
    Restart(true);
    {
        SCOPED_TRACE("the online layout kept through an offline run");
        deviceFirst();
    }
    ASSERT_NE(ToolBars().UserToolBar(0xE828), nullptr);
    EXPECT_EQ(Buttons(ToolBars().UserToolBar(0xE828)), mineButtons);

    // A stored online layout that does not place the device toolbar (an offline run wrote
    // one like it before each mode kept its own) gets it back in front.
    const QVariant offlineState = CUserSettings::Open()->value("MainFrame/ToolbarStateOffline");
    // Makes sure the offline run really stored a layout; otherwise the case below would test an
    // empty value.
    ASSERT_TRUE(offlineState.isValid());
    // Closing first is necessary: the window writes its online layout as it closes and would
    // overwrite the one planted next.
    m_frame->close();
    CUserSettings::Open()->setValue("MainFrame/ToolbarState", offlineState);
    Restart(true);
    SCOPED_TRACE("a layout without the device toolbar");
    deviceFirst();
}

TEST_F(MainFrameCustomize, WindowsDialogAndDocumentMenuListTheDocuments)
{
    // A result of 1 means the module was loaded, and its tab opens with it.
    ASSERT_EQ(m_frame->Modules().LoadingModuleByName("TraceDeck"), 1);
    ASSERT_EQ(m_frame->Modules().LoadingModuleByName("CallflowDesk"), 1);
    ASSERT_EQ(TabTitles(), (std::vector<std::string>{"TraceDeck", "CallflowDesk"}));

    CDocumentMenuButton* menu = m_frame->DocumentMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The menu's entries are made when it is filled, so this call comes before they are read.
    menu->FillMenu();
    std::vector<std::string> entries;
    for (const QAction* entry : menu->Menu().actions())
        entries.push_back(entry->isSeparator() ? "-" : entry->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"TraceDeck", "CallflowDesk", "-", "&Windows..."}));
    // CallflowDesk was opened last, so TraceDeck in front shows that the entry activated its
    // document.
    menu->Menu().actions().front()->trigger();
    EXPECT_EQ(m_frame->MdiArea()->activeSubWindow()->windowTitle(), "TraceDeck");

    CWindowsDlg dialog(*m_frame->MdiArea(), m_frame.get());
    ASSERT_EQ(dialog.List()->count(), 2);
    EXPECT_EQ(dialog.List()->item(0)->text(), "TraceDeck");
    EXPECT_EQ(dialog.List()->item(1)->text(), "CallflowDesk");
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());
    // The dialog may start with a selection of its own. Clearing it makes sure that Close applies
    // to the first document alone.
    dialog.List()->clearSelection();
    dialog.List()->item(0)->setSelected(true);
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    // The closed tab is deleted by a posted event, delivered here so that the titles are up to
    // date.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TabTitles(), std::vector<std::string>{"CallflowDesk"});
    ASSERT_EQ(dialog.List()->count(), 1);
    EXPECT_EQ(dialog.List()->item(0)->text(), "CallflowDesk");
}

TEST_F(MainFrameCustomize, TheAtCommandPanesGroupHasOutlookTabsAtItsBottom)
{
    ASSERT_EQ(m_frame->Modules().LoadingModuleByName("TestPane"), 1);
    ASSERT_EQ(m_frame->Modules().LoadingModuleByName("TestPaneLeft"), 1);
    // Panes are looked up by their title, which differs from the module's name: TestPaneLeft
    // provides "Filters".
    CUserPane* outlook = m_frame->Modules().FindUserPane("Test Pane");
    CUserPane* regular = m_frame->Modules().FindUserPane("Filters");
    ASSERT_NE(outlook, nullptr);
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(m_frame->dockWidgetArea(regular), Qt::LeftDockWidgetArea);
    COutlookTabs* tabs = m_frame->Modules().OutlookTabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GroupTabBar(outlook), nullptr) << "alone, no tabs";

    m_frame->tabifyDockWidget(regular, outlook);
    // The tab bar of a group appears only when the window has laid itself out again.
    Settle();
    QTabBar* group = tabs->GroupTabBar(outlook);
    ASSERT_NE(group, nullptr);
    // Both panes must lead to the same bar, whichever of them is asked about.
    EXPECT_EQ(tabs->GroupTabBar(regular), group);
    EXPECT_TRUE(COutlookTabs::IsOutlookStyled(group));
    // Only the front pane of a tabbed group is visible, and which one that is does not matter
    // here. Its geometry is the one to compare with the tabs.
    QDockWidget* shown = outlook->isVisible() ? outlook : regular;
    EXPECT_GE(group->geometry().top(), shown->geometry().bottom()) << "the tabs are below the group";

    // Panes of another group keep regular tabs.
    auto* first = new QDockWidget(QStringLiteral("Regular A"), m_frame.get());
    auto* second = new QDockWidget(QStringLiteral("Regular B"), m_frame.get());
    m_frame->addDockWidget(Qt::BottomDockWidgetArea, first);
    m_frame->tabifyDockWidget(first, second);
    Settle();
    QTabBar* other = nullptr;
    // The tab bars of dock groups are direct children of the main window, so bars deeper inside,
    // such as those of the document area, are not searched.
    for (QTabBar* bar : m_frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        // Hidden bars are passed over, and the title tells the new group from any other with two
        // tabs.
        if (!bar->isHidden() && bar != group && bar->count() == 2 && bar->tabText(0).startsWith("Regular"))
            other = bar;
    }
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(COutlookTabs::IsOutlookStyled(other));
    // Asked again because the second group caused a new layout, which must not take the style from
    // the first.
    EXPECT_TRUE(COutlookTabs::IsOutlookStyled(tabs->GroupTabBar(outlook)));
}

} // namespace
