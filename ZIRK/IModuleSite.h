#pragma once

class QMainWindow;
class QMdiArea;

// What the module host needs of the window it hosts the modules in: the window itself (its
// menu bar, toolbars and docking panes), the tabbed area the modules' documents open in, and
// whether the program runs online. The main window is the site; tests may give another.
// User-interface thread only.
class IModuleSite {
public:
    virtual ~IModuleSite() = default;

    virtual QMainWindow& Window() = 0;
    virtual QMdiArea* DocumentArea() = 0;
    virtual bool IsOnline() const = 0;
};
