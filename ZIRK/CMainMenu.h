#pragma once
#include <map>

class QAction;
class QMenuBar;
class QObject;

// The main window's menu bar: every command the main window offers, each an action that
// carries its command identifier as data.
class CMainMenu {
public:
    // Fills the menu bar; the actions are owned by the menus.
    static std::map<int, QAction*> Build(QMenuBar* bar);
    // The command identifier of an action of this menu, 0 for others.
    static int CommandOf(const QAction* action);
};
