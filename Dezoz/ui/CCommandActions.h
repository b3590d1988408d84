#pragma once
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <span>

class QAction;
class QToolBar;

// A module's command buttons and their enable state; each action carries its command id in its
// data. User-interface thread.
class CCommandActions {
public:
    // One button per id (0 a separator) with its icon and label, the label also its tooltip;
    // a click runs the id.
    static void FillToolbar(QToolBar& toolbar, std::span<const unsigned> ids,
                            const std::function<QIcon(unsigned)>& icon, const std::function<QString(unsigned)>& label,
                            const std::function<void(unsigned)>& run);
    // Enables each action whose id the rule allows; separators are left alone.
    static void Enable(const QList<QAction*>& actions, const std::function<bool(unsigned)>& enabled);
};
