/*
 * Keeps the main window's toolbars, lets the user rearrange their buttons with the mouse, and
 * stores and restores the result. An event filter on the whole application turns presses, moves
 * and releases into a drag held in m_drag, which ends in Drop and, through AddButton, in a changed
 * toolbar. Two things are stored: Qt's layout of the toolbars and, apart from it, the command ids
 * of the buttons. The built-in toolbars must be set before Restore, because it fills only toolbars
 * that exist and the presence of the device toolbar selects the layout key.
 */
#include "CMainToolBars.h"

#include "CMainMenu.h"
#include "CToolbarLayout.h"

#include "core/CLog.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace {

// Each mode keeps its own layout: offline has no device toolbar to place.
constexpr const char* kToolbarStateKey = "MainFrame/ToolbarState";
constexpr const char* kOfflineToolbarStateKey = "MainFrame/ToolbarStateOffline";
constexpr const char* kToolbarGroup = "Toolbars";
// An empty toolbar stays wide enough to drop a command on.
constexpr int kUserToolbarMinimumWidth = 48;

// Turns a toolbar's buttons into the list of ids that Save stores. Actions without a command id
// are left out, while the hidden placeholders of UnseenButton carry their id and so survive the
// next save.
std::vector<int> ButtonCommands(const QToolBar* toolbar)
{
    std::vector<int> commands;
    for (const QAction* action : toolbar->actions()) {
        if (action->isSeparator())
            commands.push_back(CToolbarLayout::kSeparator);
        else if (const int command = CMainMenu::CommandOf(action))
            commands.push_back(command);
    }
    return commands;
}

// Whether a saved layout (QMainWindow::saveState) places the toolbar: the state names each
// toolbar it places by its object name, streamed as QDataStream writes a QString.
bool Places(const QByteArray& state, const QToolBar* toolbar)
{
    QByteArray name;
    QDataStream out(&name, QIODevice::WriteOnly);
    out << toolbar->objectName();
    // The streamed form starts with the string's length, so a name is not taken for the beginning
    // of a longer one.
    return state.contains(name);
}

} // namespace

CMainToolBars::CMainToolBars(QMainWindow& frame, Commands commands) : m_frame(frame), m_commands(std::move(commands))
{
    // Buttons come and go with their toolbars' actions: their presses are watched here.
    qApp->installEventFilter(this);
}

CMainToolBars::~CMainToolBars()
{
    // Gives the override cursor back if the object goes away in the middle of a drag.
    EndDrag();
}

void CMainToolBars::SetStandard(QToolBar* toolbar)
{
    m_standard = toolbar;
    Watch(toolbar);
}

void CMainToolBars::SetDevice(QToolBar* toolbar)
{
    m_device = toolbar;
    Watch(toolbar);
}

void CMainToolBars::Watch(QToolBar* toolbar)
{
    // Forwards Qt's visibility signal, so listeners of Changed also hear when a toolbar is shown
    // or hidden by other means than this class.
    connect(toolbar, &QToolBar::visibilityChanged, this, &CMainToolBars::Changed);
}

std::vector<QToolBar*> CMainToolBars::ToolBars() const
{
    std::vector<QToolBar*> toolbars;
    // The toolbars are held by QPointer, which turns null when the widget is deleted elsewhere;
    // skipping those means callers get no null entries.
    for (QToolBar* builtIn : {m_standard.data(), m_device.data()}) {
        if (builtIn)
            toolbars.push_back(builtIn);
    }
    for (const auto& [id, toolbar] : m_users) {
        if (toolbar)
            toolbars.push_back(toolbar);
    }
    return toolbars;
}

bool CMainToolBars::IsUserToolBar(const QToolBar* toolbar) const
{
    return toolbar && UserToolBarId(toolbar) != 0;
}

QToolBar* CMainToolBars::UserToolBar(int id) const
{
    const auto it = m_users.find(id);
    return it == m_users.end() ? nullptr : it->second.data();
}

int CMainToolBars::UserToolBarId(const QToolBar* toolbar) const
{
    for (const auto& [id, held] : m_users) {
        if (held == toolbar)
            return id;
    }
    // User ids are nonzero; 0 says "not a user toolbar", and Save likewise records the built-in
    // ones under id 0.
    return 0;
}

QToolBar* CMainToolBars::NewToolBar(const QString& name, QString* refusal)
{
    std::set<int> used;
    for (const auto& [id, toolbar] : m_users)
        used.insert(id);
    // The name and the ids in use are checked together before anything is made. NextUserId is
    // dereferenced below without a test, which relies on this check refusing when no id is free.
    const std::string why = CToolbarLayout::RefuseNewToolbar(used, name.toStdString());
    if (!why.empty()) {
        if (refusal)
            *refusal = QString::fromStdString(why);
        return nullptr;
    }
    QToolBar* toolbar = MakeUserToolBar(*CToolbarLayout::NextUserId(used), name.trimmed());
    emit Changed();
    return toolbar;
}

QToolBar* CMainToolBars::MakeUserToolBar(int id, const QString& name)
{
    auto* toolbar = new QToolBar(name, &m_frame);
    // QMainWindow::saveState and restoreState recognise a toolbar by its object name. It is built
    // from the id, so the same toolbar gets the same name in the next run and keeps it when the
    // user renames the toolbar.
    toolbar->setObjectName(QString::fromStdString(CToolbarLayout::UserKey(id)));
    if (m_standard) {
        toolbar->setIconSize(m_standard->iconSize());
        toolbar->setContentsMargins(m_standard->contentsMargins());
    }
    toolbar->setMinimumWidth(kUserToolbarMinimumWidth);
    m_frame.addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->show();
    m_users[id] = toolbar;
    Watch(toolbar);
    return toolbar;
}

bool CMainToolBars::Rename(QToolBar* toolbar, const QString& name, QString* refusal)
{
    if (!IsUserToolBar(toolbar))
        return false;
    const std::string why = CToolbarLayout::RefuseName(name.toStdString());
    if (!why.empty()) {
        if (refusal)
            *refusal = QString::fromStdString(why);
        return false;
    }
    // Only the shown title changes; the id and the object name, on which the stored layout
    // depends, stay as they are.
    toolbar->setWindowTitle(name.trimmed());
    emit Changed();
    return true;
}

bool CMainToolBars::Delete(QToolBar* toolbar)
{
    const int id = UserToolBarId(toolbar);
    if (id == 0)
        return false;
    // Forgotten before it is deleted, so ToolBars() no longer lists it when listeners react to the
    // signals that follow.
    m_users.erase(id);
    m_frame.removeToolBar(toolbar);
    delete toolbar;
    emit Changed();
    return true;
}

bool CMainToolBars::Reset(QToolBar* toolbar)
{
    if (!toolbar || (toolbar != m_standard && toolbar != m_device))
        return false;
    SetButtons(toolbar, toolbar == m_standard ? CToolbarLayout::StandardButtons() : CToolbarLayout::DeviceButtons(),
               m_commands());
    emit Changed();
    return true;
}

// Replaces all the buttons of a toolbar by the given commands. A command without an action in this
// run becomes a hidden placeholder if it is an online-only one and is dropped otherwise.
void CMainToolBars::SetButtons(QToolBar* toolbar, const std::vector<int>& commands,
                               const std::map<int, QAction*>& actions)
{
    // actions() returns a list of its own, so the toolbar can be emptied while the loop runs.
    for (QAction* action : toolbar->actions()) {
        toolbar->removeAction(action);
        // Separators and unseen buttons are the toolbar's own; commands are the window's.
        if (action->parent() == toolbar)
            delete action;
    }
    for (int command : commands) {
        if (command == CToolbarLayout::kSeparator) {
            toolbar->addSeparator();
            continue;
        }
        const auto it = actions.find(command);
        if (it != actions.end())
            AddButton(toolbar, it->second);
        else if (CToolbarLayout::OnlineOnlyCommands().contains(command))
            toolbar->addAction(UnseenButton(toolbar, command));
    }
}

QAction* CMainToolBars::UnseenButton(QToolBar* toolbar, int command)
{
    // Keeps the button's place for the mode that has the command; this one shows nothing.
    auto* action = new QAction(toolbar);
    action->setData(command);
    action->setVisible(false);
    return action;
}

void CMainToolBars::AddButton(QToolBar* toolbar, QAction* action, int before)
{
    // The target place is kept as the neighbouring action, not as an index, because insertAction
    // first takes out an action the toolbar already has. With buttons A, B, C, moving A to index 2
    // picks C as the neighbour and gives B, A, C. An index outside the list means the end.
    const QList<QAction*> current = toolbar->actions();
    QAction* next = before >= 0 && before < current.size() ? current[before] : nullptr;
    // Dropped right before itself: the button is already in its place.
    if (next == action)
        return;
    // A menu item without an image shows its plain text on a button.
    if (action->icon().isNull())
        action->setIconText(CMainMenu::PlainText(action));
    toolbar->insertAction(next, action);
    emit Changed();
}

QToolBar* CMainToolBars::ToolBarAt(const QPoint& globalPos) const
{
    for (QToolBar* toolbar : ToolBars()) {
        if (toolbar->isVisible() && QRect(toolbar->mapToGlobal(QPoint()), toolbar->size()).contains(globalPos))
            return toolbar;
    }
    return nullptr;
}

void CMainToolBars::Drop(QAction* action, QToolBar* from, const QPoint& globalPos)
{
    QToolBar* target = ToolBarAt(globalPos);
    // Off every toolbar a dragged button is removed from its toolbar; a command dragged from a
    // list has no toolbar and nothing happens.
    if (!target) {
        if (from) {
            from->removeAction(action);
            emit Changed();
        }
        return;
    }
    // Before the first button whose middle lies beyond the drop.
    const QPoint local = target->mapFromGlobal(globalPos);
    // A horizontal toolbar is searched along x, a vertical one along y.
    const bool across = target->orientation() == Qt::Horizontal;
    const QList<QAction*> current = target->actions();
    // Stays -1, the end, when the drop lies beyond every button's middle. With two buttons 40
    // pixels wide starting at 0 and 40, the middles are at 19 and 59: a drop at 30 gives 1, a drop
    // at 70 leaves -1.
    int before = -1;
    for (int i = 0; i < current.size(); ++i) {
        const QRect place = target->actionGeometry(current[i]);
        // Hidden placeholders have no area on the toolbar and cannot serve as a mark.
        if (place.isEmpty())
            continue;
        if (across ? local.x() < place.center().x() : local.y() < place.center().y()) {
            before = i;
            break;
        }
    }
    // The index found above belongs to the target, so taking the button from another toolbar does
    // not disturb it. On the same toolbar AddButton does the move.
    if (from && from != target)
        from->removeAction(action);
    AddButton(target, action, before);
}

void CMainToolBars::BeginDrag(QAction* action, QToolBar* from, const QPoint& globalStart)
{
    // Ends a drag still under way first, so that its override cursor is not left on Qt's cursor
    // stack.
    EndDrag();
    m_drag = {action, from, globalStart, false};
}

void CMainToolBars::EndDrag()
{
    // The cursor was overridden only once the drag began to move; restoring it without that would
    // take away an override set by someone else.
    if (m_drag.moving)
        QApplication::restoreOverrideCursor();
    m_drag = {};
}

bool CMainToolBars::eventFilter(QObject* watched, QEvent* event)
{
    // Called for every event of the application, hence the early way out. True from OnMouse keeps
    // the event from its receiver.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return OnMouse(watched, event);
    default:
        return false;
    }
}

bool CMainToolBars::OnMouse(QObject* watched, QEvent* event)
{
    // Widgets' deliveries only: the window's own keeps its record of the pressed widget.
    if (!watched->isWidgetType())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        auto* button = qobject_cast<QToolButton*>(watched);
        auto* toolbar = button ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr;
        const std::vector<QToolBar*> ours = ToolBars();
        // A drag starts only on the left press of an action's button, directly on one of our
        // toolbars, with Alt held or while customising. Every other press goes on to its widget.
        if (!toolbar || std::ranges::find(ours, toolbar) == ours.end() || !button->defaultAction() ||
            mouse->button() != Qt::LeftButton || !(m_customizing || (mouse->modifiers() & Qt::AltModifier)))
            return false;
        BeginDrag(button->defaultAction(), toolbar, at);
        // The button never sees this press, so picking it up does not run its command.
        return true;
    }
    if (!Dragging())
        return false;
    // The drag owns the mouse until its button is let go, whichever widget the events reach.
    if (event->type() == QEvent::MouseMove) {
        // Below Qt's drag distance the press does not count as a move yet; letting go then changes
        // nothing.
        if (!m_drag.moving && (at - m_drag.start).manhattanLength() >= QApplication::startDragDistance()) {
            m_drag.moving = true;
            QApplication::setOverrideCursor(Qt::DragMoveCursor);
        }
        return true;
    }
    // Copied because EndDrag clears m_drag. Ending first also means the cursor is back and
    // Dragging() is false by the time Drop emits Changed.
    const Drag drag = m_drag;
    EndDrag();
    if (drag.moving && drag.action)
        Drop(drag.action, drag.from, at);
    return true;
}

const char* CMainToolBars::StateKey() const
{
    return m_device ? kToolbarStateKey : kOfflineToolbarStateKey;
}

void CMainToolBars::Save(QSettings& settings) const
{
    // Stored outside the toolbar group under the key of the current mode, so the other mode's
    // layout remains and the removal below does not touch it.
    settings.setValue(StateKey(), m_frame.saveState(kStateVersion));
    std::vector<CToolbarLayout::Toolbar> record;
    if (m_standard)
        record.push_back({CToolbarLayout::kStandardKey, 0, {}, ButtonCommands(m_standard)});
    if (m_device)
        record.push_back({CToolbarLayout::kDeviceKey, 0, {}, ButtonCommands(m_device)});
    for (const auto& [id, toolbar] : m_users) {
        if (toolbar)
            record.push_back({CToolbarLayout::UserKey(id), id, toolbar->windowTitle().toStdString(), ButtonCommands(toolbar)});
    }
    // The device toolbar is online's: an offline run keeps what an online one stored.
    const QString deviceKey = QStringLiteral("%1/%2").arg(QLatin1String(kToolbarGroup), QLatin1String(CToolbarLayout::kDeviceKey));
    // Has to be read before the group is removed; it is written back after the new records.
    const QVariant device = m_device ? QVariant() : settings.value(deviceKey);
    // Clears the whole group first, otherwise the records of toolbars deleted since the last save
    // would stay behind and come back.
    settings.remove(QLatin1String(kToolbarGroup));
    settings.beginGroup(QLatin1String(kToolbarGroup));
    for (const auto& [key, value] : CToolbarLayout::Write(record))
        settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    settings.endGroup();
    if (device.isValid())
        settings.setValue(deviceKey, device);
}

void CMainToolBars::PlaceUnplaced(const QByteArray& state, const QString& file)
{
    // Qt puts a toolbar its layout does not name at the end of the row; the device toolbar
    // belongs before the standard one, as the window first shows it. User toolbars are made
    // at the end of the row anyway.
    if (!m_device || !m_standard || Places(state, m_device))
        return;
    ZLOG_AS(LL_NOTICE, "CMainToolBars::Restore", "%s: the stored toolbar layout does not place the %s toolbar; it goes "
            "before the %s toolbar", file.toStdString().c_str(), CToolbarLayout::kDeviceKey, CToolbarLayout::kStandardKey);
    // Qt takes the toolbar from where the layout left it and puts it directly before the standard
    // one.
    m_frame.insertToolBar(m_standard, m_device);
    m_device->show();
}

// Works in a fixed order: read and check the button records, create and fill the toolbars, apply
// Qt's layout, then put the panes back as they were. The layout has to come after the toolbars,
// since Qt can place only those it finds by object name.
bool CMainToolBars::Restore(QSettings& settings)
{
    std::map<std::string, std::string> values;
    settings.beginGroup(QLatin1String(kToolbarGroup));
    for (const QString& key : settings.allKeys())
        values[key.toStdString()] = settings.value(key).toString().toStdString();
    settings.endGroup();
    const QByteArray state = settings.value(StateKey()).toByteArray();
    if (values.empty() && state.isEmpty())
        return false;
    // Offline has no device toolbar: its record stays as online stored it.
    if (!m_device)
        values.erase(CToolbarLayout::kDeviceKey);

    const std::map<int, QAction*> actions = m_commands();
    // Online-only commands count as known even when this run has no action for them, so SetButtons
    // can keep their places.
    std::set<int> known = CToolbarLayout::OnlineOnlyCommands();
    for (const auto& [command, action] : actions)
        known.insert(command);
    const auto record = CToolbarLayout::Read(values, known);
    if (!record) {
        ZLOG_AS(LL_WARNING, "CMainToolBars::Restore", "%s: the stored toolbars do not parse; the default toolbars stay",
                settings.fileName().toStdString().c_str());
        // No toolbar has been touched up to here, which is why the defaults are still intact.
        return false;
    }
    for (const CToolbarLayout::Toolbar& stored : *record) {
        QToolBar* toolbar = nullptr;
        // Id 0 marks a built-in toolbar, told apart by its key. A user toolbar is reused if its id
        // exists already and made otherwise, so a second Restore makes no duplicates.
        if (stored.id == 0)
            toolbar = stored.key == CToolbarLayout::kStandardKey ? m_standard.data() : m_device.data();
        else if (!(toolbar = UserToolBar(stored.id)))
            toolbar = MakeUserToolBar(stored.id, QString::fromStdString(stored.name));
        if (!toolbar)
            continue;
        if (stored.id != 0)
            toolbar->setWindowTitle(QString::fromStdString(stored.name));
        SetButtons(toolbar, stored.commands, actions);
    }

    // The state is the toolbars' layout: panes keep the visibility start-up gave them.
    std::vector<std::pair<QPointer<QDockWidget>, bool>> panes;
    // restoreState covers dock widgets as well and may show or hide them. isHidden is asked
    // instead of isVisible, which would be false for every pane while the window itself is not
    // shown yet.
    for (QDockWidget* pane : m_frame.findChildren<QDockWidget*>())
        panes.emplace_back(pane, !pane->isHidden());
    bool restored = true;
    if (!state.isEmpty() && !m_frame.restoreState(state, kStateVersion)) {
        ZLOG_AS(LL_WARNING, "CMainToolBars::Restore", "%s: the stored toolbar layout does not parse; it is ignored",
                settings.fileName().toStdString().c_str());
        // The buttons set above stay; only the arrangement is missing.
        restored = false;
    }
    if (restored && !state.isEmpty())
        PlaceUnplaced(state, settings.fileName());
    for (const auto& [pane, visible] : panes) {
        if (pane)
            pane->setVisible(visible);
    }
    emit Changed();
    return restored;
}
