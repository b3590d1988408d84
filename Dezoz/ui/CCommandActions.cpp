/*
 * Turns a list of command ids into toolbar buttons and later switches such buttons on or off. The
 * id stored in each action's data links the two steps.
 */
#include "CCommandActions.h"

#include <QAction>
#include <QToolBar>

void CCommandActions::FillToolbar(QToolBar& toolbar, std::span<const unsigned> ids,
                                  const std::function<QIcon(unsigned)>& icon,
                                  const std::function<QString(unsigned)>& label,
                                  const std::function<void(unsigned)>& run)
{
    for (unsigned id : ids) {
        if (id == 0) {
            toolbar.addSeparator();
            continue;
        }
        QAction* action = toolbar.addAction(icon(id), label(id));
        action->setData(id);
        action->setToolTip(label(id));
        // The lambda holds its own copy of run, since the caller's function object may be gone by
        // the time of a click.
        QObject::connect(action, &QAction::triggered, [run, id] { run(id); });
    }
}

void CCommandActions::Enable(const QList<QAction*>& actions, const std::function<bool(unsigned)>& enabled)
{
    for (QAction* action : actions) {
        if (!action->isSeparator())
            action->setEnabled(enabled(action->data().toUInt()));
    }
}
