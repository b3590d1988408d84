#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QByteArray;
class QMainWindow;
class QSettings;
class QToolBar;

// The main window's toolbars as the user arranges them: the standard and device toolbars and
// up to ten of the user's own (their ids, names and limit are CToolbarLayout's rules). A
// button is its command's own action, so it runs what the command's menu item runs. A button
// dragged with the Alt key held (or with any drag while customising) moves to where it is
// dropped, on its toolbar or another, and is removed when dropped off every toolbar. The
// toolbars' layout (QMainWindow::saveState) and buttons are kept in the settings given, the
// layout once for each mode (offline has no device toolbar; with one set the window is
// online): a layout that does not place the device toolbar gets it back before the standard
// one, and offline keeps the device toolbar's record and the buttons of online-only commands
// (unseen) for the next online run. User-interface thread only.
class CMainToolBars : public QObject {
    Q_OBJECT
public:
    // Every command a button can stand for, by command id: the menus' and the toolbars' actions.
    using Commands = std::function<std::map<int, QAction*>()>;
    static constexpr int kStateVersion = 1;

    CMainToolBars(QMainWindow& frame, Commands commands);
    ~CMainToolBars() override;

    void SetStandard(QToolBar* toolbar);
    void SetDevice(QToolBar* toolbar);
    // Standard, device (online) and the user's toolbars by id.
    std::vector<QToolBar*> ToolBars() const;
    bool IsUserToolBar(const QToolBar* toolbar) const;
    QToolBar* UserToolBar(int id) const;
    int UserToolBarId(const QToolBar* toolbar) const;

    // A new user toolbar at the top; null and the reason when refused.
    QToolBar* NewToolBar(const QString& name, QString* refusal);
    // False and the reason when the name is refused or the toolbar is not a user toolbar.
    bool Rename(QToolBar* toolbar, const QString& name, QString* refusal = nullptr);
    bool Delete(QToolBar* toolbar);
    // A built-in toolbar back to the buttons it ships with.
    bool Reset(QToolBar* toolbar);
    // Adds the action as a button before the one at `before` (-1: at the end).
    void AddButton(QToolBar* toolbar, QAction* action, int before = -1);

    // A drag of a command, from a toolbar's button (`from`) or from a command list (null);
    // mouse moves and the release end it wherever they arrive.
    void BeginDrag(QAction* action, QToolBar* from, const QPoint& globalStart);
    bool Dragging() const { return m_drag.action != nullptr; }
    // The command dropped at a screen position: onto the toolbar there, before the button
    // under it; off every toolbar, a toolbar's button is removed.
    void Drop(QAction* action, QToolBar* from, const QPoint& globalPos);
    QToolBar* ToolBarAt(const QPoint& globalPos) const;
    // While customising, a button moves without the Alt key.
    void SetCustomizing(bool on) { m_customizing = on; }

    void Save(QSettings& settings) const;
    // False when nothing was stored or the record does not parse (the defaults stay).
    bool Restore(QSettings& settings);

signals:
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* MakeUserToolBar(int id, const QString& name);
    void SetButtons(QToolBar* toolbar, const std::vector<int>& commands, const std::map<int, QAction*>& actions);
    static QAction* UnseenButton(QToolBar* toolbar, int command);
    const char* StateKey() const;
    void PlaceUnplaced(const QByteArray& state, const QString& file);
    void Watch(QToolBar* toolbar);
    bool OnMouse(QObject* watched, QEvent* event);
    void EndDrag();

    struct Drag {
        QPointer<QAction> action;
        QPointer<QToolBar> from;
        QPoint start;
        bool moving = false;
    };

    QMainWindow& m_frame;
    Commands m_commands;
    QPointer<QToolBar> m_standard;
    QPointer<QToolBar> m_device;
    std::map<int, QPointer<QToolBar>> m_users;
    Drag m_drag;
    bool m_customizing = false;
};
