// The main window's customisation on a real X server, each saved for review:
// customize-commands.png and customize-toolbars.png (the dialog's two pages over the window,
// a user toolbar beside the standard one), windows-dialog.png (two documents open) and
// pane-outlook-tabs.png (the AT command pane's group with its stacked buttons at the bottom).
#include "CCustomizeDlg.h"
#include "CMainFrame.h"
#include "CMainToolBars.h"
#include "CModuleHost.h"
#include "CUserPane.h"
#include "CWindowsDlg.h"
#include "CZIRKApp.h"
#include "CommandIds.h"
#include "ScreenshotSupport.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <cstdio>
#include <string>

namespace {

// The window with a dialog over it, as the screen shows them.
bool Shoot(CMainFrame* frame, QWidget* dialog, const std::string& file)
{
    // The dialog is optional: with a null pointer nothing is shown or moved, and the picture is of
    // the main window alone, as the last shot in main needs.
    if (dialog) {
        dialog->show();
        // Puts the centre of the dialog on the centre of the window, then shifts it 120 right and
        // 60 down so that more of the window's upper left stays visible. With a window centre of
        // (500, 400) and a dialog centre of (200, 150) in its own coordinates, the dialog's corner
        // lands at (420, 310).
        dialog->move(frame->geometry().center() - dialog->rect().center() + QPoint(120, 60));
        dialog->raise();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowExposed(dialog, 10000))
            return false;
    }
    // Exposure only says that the window is on screen; this wait keeps the event loop running so
    // that pending paints reach the screen before the grab.
    QTest::qWait(400);
    return screenshot::GrabFrame(frame, file);
}

} // namespace

using screenshot::Fail;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: customize_screenshot <screenshot folder> <module folder>\n");
        return 2;
    }
    const std::string shots = argv[1];
    screenshot::UseFreshDataFolder(shots + "/customize-data");
    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, argv[2]);
    if (!frame)
        return Fail("starting the main window");
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame, 10000))
        return Fail("showing the main window");

    CModuleHost& modules = frame->Modules();
    modules.SetModuleTable({
        {0, "TraceDeck", "libzirk_test_tracedeck.so", true, true, false, nullptr},
        {2, "CallflowDesk", "libzirk_test_callflowdesk.so", true, true, false, nullptr},
        {4, "TestPane", "libzirk_test_pane.so", false, false, false, nullptr},
        {5, "TestPaneLeft", "libzirk_test_pane_left.so", false, false, false, nullptr},
    });
    modules.LoadAllModuleLibraries();
    // Exactly 1 counts as opened; any other result ends the run with the module's name in the
    // message.
    for (const char* name : {"TraceDeck", "CallflowDesk", "TestPane", "TestPaneLeft"}) {
        if (modules.LoadingModuleByName(name) != 1)
            return Fail(std::string("opening the module ") + name);
    }
    // Panes are looked up by their titles, which differ from the module names in the table above,
    // so the modules have to be open first.
    CUserPane* outlook = modules.FindUserPane("Test Pane");
    CUserPane* regular = modules.FindUserPane("Filters");
    if (!outlook || !regular)
        return Fail("registering the two panes");
    // Stacks the second pane on the first in one tab group; raising it makes it the front tab,
    // which the last picture relies on.
    frame->tabifyDockWidget(regular, outlook);
    outlook->raise();

    CMainToolBars& toolbars = frame->ToolBars();
    QString refusal;
    QToolBar* mine = toolbars.NewToolBar(QStringLiteral("My Tools"), &refusal);
    if (!mine)
        return Fail("making a user toolbar: " + refusal.toStdString());
    for (int command : {ID_VIEW_OMNITRACE, ID_VIEW_CALLFLOW, ID_OPTIONS})
        toolbars.AddButton(mine, frame->Action(command));

    // The command has to return while the dialog stays open, because the code below goes on
    // driving that same dialog.
    if (!frame->SendCommand(ID_VIEW_CUSTOMIZE) || !frame->CustomizeDlg())
        return Fail("the customize command");
    CCustomizeDlg* dialog = frame->CustomizeDlg();
    const auto view = dialog->Categories()->findItems(QStringLiteral("View"), Qt::MatchExactly);
    if (view.isEmpty())
        return Fail("the View category");
    dialog->Categories()->setCurrentItem(view.front());
    if (!Shoot(frame, dialog, shots + "/customize-commands.png"))
        return Fail("customize-commands.png");
    // Indexes count from 0, so this is the second page and, on it, the second toolbar in the list.
    dialog->Pages()->setCurrentIndex(1);
    dialog->ToolBarList()->setCurrentRow(1);
    if (!Shoot(frame, dialog, shots + "/customize-toolbars.png"))
        return Fail("customize-toolbars.png");
    // Hidden so that it does not cover the two remaining pictures.
    dialog->hide();

    {
        // The block ends this dialog's life before the last shot, which must show the window with
        // nothing over it.
        CWindowsDlg windows(*frame->MdiArea(), frame);
        if (windows.List()->count() != 2)
            return Fail("listing the two documents");
        if (!Shoot(frame, &windows, shots + "/windows-dialog.png"))
            return Fail("windows-dialog.png");
    }

    if (!Shoot(frame, nullptr, shots + "/pane-outlook-tabs.png"))
        return Fail("pane-outlook-tabs.png");
    frame->close();
    return 0;
}
