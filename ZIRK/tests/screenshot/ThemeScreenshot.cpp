// Starts the main program on a real X server with the test modules' documents as tabs, a
// module's docked pane and a docked list, and saves the theme's look for review:
// theme-main.png (the Help menu open, a hot toolbar button with its tool tip) and
// theme-context-menu.png (a context menu with its submenu open).
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"
#include "ScreenshotSupport.h"

#include <QActionGroup>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <cstdio>
#include <string>

namespace {

void AddDockedList(CMainFrame* frame)
{
    auto* list = new QTableWidget(6, 3);
    list->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Layer"), QStringLiteral("Message")});
    const char* rows[][3] = {{"00:00:01.250", "PHY", "rsrp=-88 dBm"}, {"00:00:01.500", "RRC", "Reconfiguration"},
                             {"00:00:01.750", "NAS", "Attach accept"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            list->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    }
    auto* pane = new QDockWidget(QStringLiteral("Messages"), frame);
    pane->setObjectName(QStringLiteral("MessagesPane"));
    pane->setWidget(list);
    frame->addDockWidget(Qt::BottomDockWidgetArea, pane);
    // A second pane in the same place: the two share a strip of flat tabs.
    auto* events = new QDockWidget(QStringLiteral("Events"), frame);
    events->setObjectName(QStringLiteral("EventsPane"));
    events->setWidget(new QTableWidget(4, 2));
    frame->tabifyDockWidget(pane, events);
    pane->raise();
}

// A context menu of a message list: a checked item, a disabled one, separators and a submenu
// of exclusive choices.
QMenu* MakeContextMenu(QWidget* parent, QMenu** submenu)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Copy\tCtrl+C"));
    menu->addAction(QStringLiteral("Select All\tCtrl+A"));
    menu->addSeparator();
    QAction* time = menu->addAction(QStringLiteral("Show Time"));
    time->setCheckable(true);
    time->setChecked(true);
    *submenu = menu->addMenu(QStringLiteral("Decode As"));
    auto* group = new QActionGroup(*submenu);
    for (const char* text : {"Text", "Hex", "Structure"}) {
        QAction* a = (*submenu)->addAction(QString::fromUtf8(text));
        a->setCheckable(true);
        group->addAction(a);
    }
    (*submenu)->actions().at(1)->setChecked(true);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Export..."))->setEnabled(false);
    return menu;
}

// The first toolbar button that can be pressed now (with no database loaded the main window's
// own cannot).
QToolButton* FirstEnabledButton(QWidget* frame)
{
    for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            if (button && action->isEnabled() && button->isVisible())
                return button;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: theme_screenshot <folder> <module folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    screenshot::UseFreshDataFolder(out + "/theme-data");

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, argv[2]);
    if (!frame)
        return 1;
    CModuleHost& modules = frame->Modules();
    modules.SetModuleTable({{0, "TestView", "libzirk_test_view.so", true, false, false, nullptr},
                            {1, "TestPane", "libzirk_test_pane.so", false, false, false, nullptr}});
    modules.LoadAllModuleLibraries();
    bool opened = modules.LoadingModuleByName("TestPane") == 1;
    for (int i = 0; i < 4; ++i)
        opened = modules.LoadingModuleByName("TestView") == 1 && opened;
    AddDockedList(frame);

    const std::string mainShot = out + "/theme-main.png";
    const std::string contextShot = out + "/theme-context-menu.png";
    bool saved = false;
    QMenu* submenu = nullptr;
    QMenu* context = MakeContextMenu(frame, &submenu);
    QTimer::singleShot(800, [&] {
        // The last menu, so that it leaves the toolbar in sight.
        QMenu* file = frame->menuBar()->actions().last()->menu();
        frame->menuBar()->setActiveAction(file->menuAction());
        QToolButton* hot = FirstEnabledButton(frame);
        QTimer::singleShot(400, [&, file, hot] {
            file->setActiveAction(file->actions().last());
            if (hot) {
                hot->setAttribute(Qt::WA_UnderMouse, true);
                hot->update();
                QToolTip::showText(hot->mapToGlobal(QPoint(4, hot->height() + 4)), hot->toolTip(), hot);
            }
            QTimer::singleShot(400, [&, file, hot] {
                // The open menu took the pointer: show the button as under the mouse again.
                if (hot) {
                    hot->setAttribute(Qt::WA_UnderMouse, true);
                    hot->repaint();
                }
                QCoreApplication::processEvents();
                saved = screenshot::GrabFrame(frame, mainShot);
                file->close();
                QToolTip::hideText();
                context->popup(frame->MdiArea()->mapToGlobal(QPoint(160, 80)));
                QTimer::singleShot(400, [&] {
                    context->setActiveAction(submenu->menuAction());
                    submenu->popup(context->mapToGlobal(context->actionGeometry(submenu->menuAction()).topRight()));
                    QTimer::singleShot(400, [&] {
                        submenu->setActiveAction(submenu->actions().first());
                        QTimer::singleShot(300, [&] {
                            saved = screenshot::GrabFrame(frame, contextShot) && saved;
                            submenu->close();
                            context->close();
                            frame->close();
                        });
                    });
                });
            });
        });
    });
    app.Run();
    const bool ok = opened && saved;
    std::printf("%s %s and %s\n", ok ? "saved" : "failed to save", mainShot.c_str(), contextShot.c_str());
    return ok ? 0 : 1;
}
