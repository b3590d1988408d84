#pragma once
#include "core/CModuleTable.h"

#include <QList>
#include <QString>

#include <map>
#include <span>
#include <vector>

class QAction;
class QMenuBar;
class QObject;

// The main window's menu bar: every command the main window offers, each an action that
// carries its command identifier as data. The View menu opens the modules of the module
// table that have a View command, in table order, before its Graph submenu.
class CMainMenu {
public:
    // Fills the menu bar; the actions are owned by the menus.
    static std::map<int, QAction*> Build(QMenuBar* bar, std::span<const ModuleRow> modules = CModuleTable::kRows);
    // The command identifier of an action of this menu, 0 for others.
    static int CommandOf(const QAction* action);
    // The commands of a menu bar's entries (its own or a module's), by top-level menu: every
    // item that carries a command identifier, those of submenus included, once per menu.
    struct Category {
        QString name; // the menu's text without its mnemonic
        std::vector<QAction*> commands;
    };
    static std::vector<Category> Scan(const QList<QAction*>& entries);
    // An item's text as a toolbar button or a list shows it: no mnemonic, no shortcut.
    static QString PlainText(const QAction* action);
};
