#pragma once
// What the peer modules (module files the drivers put into a scratch program folder) do in the
// main window as a person would: find it, run a command by its text, and look at a tab's list.
// User-interface thread only.
#include "core/CLog.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QAbstractItemView>

namespace endtoend {

inline QMainWindow* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Runs the enabled command of that text; false (and an ERROR in the trace log) when none is.
inline bool Trigger(QMainWindow& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text && action->isEnabled()) {
            action->trigger();
            return true;
        }
    ZLOG_ERROR("end-to-end peer: no command %s", text.toUtf8().constData());
    return false;
}

// The model of the first list with rows in the tab whose title begins with the module's name
// (and ends with titleEnd when given); null when there is none.
inline QAbstractItemModel* TabList(QMainWindow& window, const QString& module, const QString& titleEnd = {})
{
    for (QMdiSubWindow* tab : window.findChildren<QMdiSubWindow*>()) {
        if (!tab->windowTitle().startsWith(module) || !tab->windowTitle().endsWith(titleEnd))
            continue;
        for (QAbstractItemView* list : tab->findChildren<QAbstractItemView*>())
            if (list->model() && list->model()->rowCount() > 0)
                return list->model();
    }
    return nullptr;
}

} // namespace endtoend
