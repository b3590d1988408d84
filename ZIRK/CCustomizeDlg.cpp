/*
 * Lets the user put menu commands on toolbars and manage the toolbars themselves. Each showing
 * rescans the menus and refills the toolbar page, and customizing mode lasts while the dialog is
 * shown. Changes go to CMainToolBars, whose Changed signal brings them back through FillToolBars,
 * so the handlers don't update the list themselves. Rows are the link between widgets and data:
 * m_menus follows the category and command lists, m_shown follows the toolbar list and the target
 * box, and they must be refilled together.
 */
#include "CCustomizeDlg.h"

#include "CMainToolBars.h"

#include "core/INotifier.h"
#include "ui/CColorButton.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kCustomizeCaption = "Customize";

// Cancelling gives no value, while OK on an empty field gives an empty name, which is then left to
// the toolbars to accept or refuse.
std::optional<QString> AskToolbarName(QWidget* parent, const QString& current)
{
    bool ok = false;
    const QString name = QInputDialog::getText(parent, QStringLiteral("Toolbar Name"), QStringLiteral("Toolbar name:"),
                                               QLineEdit::Normal, current, &ok);
    return ok ? std::optional<QString>(name) : std::nullopt;
}

} // namespace

// The scan is kept as a function and called at each showing, so the command page follows menus
// that have changed since the dialog was built.
CCustomizeDlg::CCustomizeDlg(CMainToolBars& toolbars, MenuScan scan, INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_toolbars(toolbars), m_scan(std::move(scan)), m_notifier(notifier), m_askName(AskToolbarName)
{
    setWindowTitle(QString::fromLatin1(kCustomizeCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);

    m_pages = new QTabWidget(this);
    m_pages->addTab(MakeCommandsPage(), QStringLiteral("Commands"));
    m_pages->addTab(MakeToolBarsPage(), QStringLiteral("Toolbars"));
    auto* close = new CColorButton(QStringLiteral("Close"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(bottom);
    resize(560, 420);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_toolbars, &CMainToolBars::Changed, this, [this] { FillToolBars(); });
}

CCustomizeDlg::~CCustomizeDlg()
{
    // Needed besides hideEvent: once this destructor has run, a hide from a base class no longer
    // reaches this class's override, and the mode would stay on.
    m_toolbars.SetCustomizing(false);
}

QWidget* CCustomizeDlg::MakeCommandsPage()
{
    auto* page = new QWidget;
    m_categories = new QListWidget(page);
    m_commands = new QListWidget(page);
    m_commands->setIconSize(QSize(16, 15));
    // The list's viewport receives the mouse events, not the list widget, so the filter that
    // starts drags is installed there.
    m_commands->viewport()->installEventFilter(this);
    m_target = new QComboBox(page);
    m_add = new CColorButton(QStringLiteral("Add"), page);

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Categories:"), page), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Commands:"), page), 0, 1);
    grid->addWidget(m_categories, 1, 0);
    grid->addWidget(m_commands, 1, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(0, 1);
    auto* hint = new QLabel(QStringLiteral("Drag a command onto a toolbar, or choose a toolbar and press Add. "
                                           "Hold Alt to drag a toolbar's button to another place, or off the "
                                           "toolbar to remove it."),
                            page);
    hint->setWordWrap(true);
    grid->addWidget(hint, 2, 0, 1, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Toolbar:"), page));
    row->addWidget(m_target, 1);
    row->addWidget(m_add);
    grid->addLayout(row, 3, 0, 1, 2);

    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) { ShowCategory(row); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    return page;
}

QWidget* CCustomizeDlg::MakeToolBarsPage()
{
    auto* page = new QWidget;
    m_toolbarList = new QListWidget(page);
    m_new = new CColorButton(QStringLiteral("New..."), page);
    m_rename = new CColorButton(QStringLiteral("Rename..."), page);
    m_delete = new CColorButton(QStringLiteral("Delete"), page);
    m_reset = new CColorButton(QStringLiteral("Reset"), page);

    auto* buttons = new QVBoxLayout;
    for (CColorButton* button : {m_new, m_rename, m_delete, m_reset})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Toolbars:"), page), 0, 0);
    grid->addWidget(m_toolbarList, 1, 0);
    grid->addLayout(buttons, 1, 1);

    connect(m_toolbarList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(m_toolbarList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        QToolBar* toolbar = ToolBarOfRow(m_toolbarList->row(item));
        // The signal also comes while FillToolBars sets flags and ticks; without the m_filling
        // check, refilling the list would itself switch toolbars on and off.
        if (!m_filling && toolbar)
            toolbar->setVisible(item->checkState() == Qt::Checked);
    });
    connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_rename, &QPushButton::clicked, this, [this] { OnRename(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
    return page;
}

void CCustomizeDlg::showEvent(QShowEvent* event)
{
    // The lists are filled before customizing starts, so the dialog opens on current data.
    ScanMenus();
    FillToolBars();
    m_toolbars.SetCustomizing(true);
    CThemedDialog::showEvent(event);
}

void CCustomizeDlg::hideEvent(QHideEvent* event)
{
    m_toolbars.SetCustomizing(false);
    CThemedDialog::hideEvent(event);
}

void CCustomizeDlg::ScanMenus()
{
    // The category is remembered by name, as its row can shift between scans: if "View" moves from
    // row 2 to row 3, row 3 is selected. A name that has gone falls back to the first row.
    const QString shown = m_categories->currentItem() ? m_categories->currentItem()->text() : QString();
    m_menus.clear();
    // The commands are copied into guarded pointers, which turn null when an action is deleted
    // while the dialog stays open.
    for (const CMainMenu::Category& category : m_scan())
        m_menus.push_back({category.name, {category.commands.begin(), category.commands.end()}});
    m_categories->clear();
    int current = 0;
    for (const Menu& menu : m_menus) {
        if (menu.name == shown)
            current = m_categories->count();
        m_categories->addItem(menu.name);
    }
    m_categories->setCurrentRow(m_menus.empty() ? -1 : current);
    // Called directly because setCurrentRow signals only when the row changes, and the commands
    // must be refilled even if it does not.
    ShowCategory(m_categories->currentRow());
}

void CCustomizeDlg::ShowCategory(int row)
{
    m_commands->clear();
    if (row < 0 || row >= static_cast<int>(m_menus.size()))
        return;
    for (const QPointer<QAction>& action : m_menus[static_cast<size_t>(row)].commands) {
        if (action)
            m_commands->addItem(new QListWidgetItem(action->icon(), CMainMenu::PlainText(action)));
        else
            m_commands->addItem(QString()); // keeps rows and commands in step
    }
    // The first command becomes current, so Add has something to work on at once; with no rows
    // this does nothing.
    m_commands->setCurrentRow(0);
}

// Finds the command from the two current rows. The result is null without a selection and also
// when the action behind the row has been deleted, so callers check it.
QAction* CCustomizeDlg::SelectedCommand() const
{
    const int category = m_categories->currentRow();
    const int row = m_commands->currentRow();
    if (category < 0 || category >= static_cast<int>(m_menus.size()) || row < 0)
        return nullptr;
    const auto& commands = m_menus[static_cast<size_t>(category)].commands;
    return row < static_cast<int>(commands.size()) ? commands[static_cast<size_t>(row)].data() : nullptr;
}

void CCustomizeDlg::FillToolBars()
{
    // Both choices are read before m_shown is replaced, because the old rows mean something only
    // against the old list. Afterwards the two pointers are merely compared, not followed, so one
    // that has left the list does no harm here.
    QToolBar* selected = SelectedToolBar();
    QToolBar* target = ToolBarOfRow(m_target->currentIndex());
    m_filling = true;
    m_shown = m_toolbars.ToolBars();
    m_toolbarList->clear();
    m_target->clear();
    for (QToolBar* toolbar : m_shown) {
        auto* item = new QListWidgetItem(toolbar->windowTitle(), m_toolbarList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // isHidden tells whether the toolbar itself is switched off. isVisible would also be false
        // while its window is not showing, and would untick toolbars that are on.
        item->setCheckState(toolbar->isHidden() ? Qt::Unchecked : Qt::Checked);
        m_target->addItem(toolbar->windowTitle());
    }
    // A toolbar no longer in the list, or none at all, gives row 0. After deleting the selected
    // one the first toolbar is therefore selected, and -1 is used only for an empty list.
    const auto rowOf = [this](QToolBar* toolbar) {
        const auto it = std::ranges::find(m_shown, toolbar);
        return it == m_shown.end() ? 0 : static_cast<int>(it - m_shown.begin());
    };
    m_toolbarList->setCurrentRow(m_shown.empty() ? -1 : rowOf(selected));
    m_target->setCurrentIndex(m_shown.empty() ? -1 : rowOf(target));
    m_filling = false;
    UpdateButtons();
}

QToolBar* CCustomizeDlg::ToolBarOfRow(int row) const
{
    // Qt gives row -1 for no selection, which yields null here along with rows past the end.
    return row >= 0 && row < static_cast<int>(m_shown.size()) ? m_shown[static_cast<size_t>(row)] : nullptr;
}

QToolBar* CCustomizeDlg::SelectedToolBar() const
{
    return ToolBarOfRow(m_toolbarList->currentRow());
}

void CCustomizeDlg::UpdateButtons()
{
    QToolBar* toolbar = SelectedToolBar();
    // Rename and Delete apply to toolbars the user made, Reset to the others, so Reset and the
    // other two are not enabled at the same time. Without a selection Reset is off as well.
    const bool user = m_toolbars.IsUserToolBar(toolbar);
    m_rename->setEnabled(user);
    m_delete->setEnabled(user);
    m_reset->setEnabled(toolbar && !user);
}

void CCustomizeDlg::OnAdd()
{
    QAction* action = SelectedCommand();
    // The target is the box on the commands page, not the toolbar selected on the other page.
    QToolBar* toolbar = ToolBarOfRow(m_target->currentIndex());
    if (action && toolbar)
        m_toolbars.AddButton(toolbar, action);
}

void CCustomizeDlg::OnNew()
{
    const std::optional<QString> name = m_askName(this, QString());
    if (!name)
        return;
    QString refusal;
    QToolBar* toolbar = m_toolbars.NewToolBar(*name, &refusal);
    if (!toolbar) {
        m_notifier.ShowMessage(refusal.toStdString(), kCustomizeCaption, INotifier::Warning);
        return;
    }
    // The new toolbar is in m_shown only once Changed has refilled it, so it is looked up and the
    // selection left alone if it is not there.
    const auto it = std::ranges::find(m_shown, toolbar);
    if (it != m_shown.end())
        m_toolbarList->setCurrentRow(static_cast<int>(it - m_shown.begin()));
}

void CCustomizeDlg::OnRename()
{
    QToolBar* toolbar = SelectedToolBar();
    // Checked here as well as through the button's state, before the title is read from the
    // pointer.
    if (!m_toolbars.IsUserToolBar(toolbar))
        return;
    const std::optional<QString> name = m_askName(this, toolbar->windowTitle());
    QString refusal;
    // A cancelled prompt skips the rename without a message; a refused name is reported with the
    // text the toolbars supply.
    if (name && !m_toolbars.Rename(toolbar, *name, &refusal))
        m_notifier.ShowMessage(refusal.toStdString(), kCustomizeCaption, INotifier::Warning);
}

void CCustomizeDlg::OnDelete()
{
    m_toolbars.Delete(SelectedToolBar());
}

void CCustomizeDlg::OnReset()
{
    m_toolbars.Reset(SelectedToolBar());
}

bool CCustomizeDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A command dragged out of the list goes to the toolbars, which follow the mouse from here.
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == m_commands->viewport() && (press || event->type() == QEvent::MouseMove)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Global positions are used because the drag goes on outside the list, over the toolbars.
        const QPoint at = mouse->globalPosition().toPoint();
        if (press && mouse->button() == Qt::LeftButton) {
            // The press is noted but still passed on, so the list selects the row under the mouse
            // and SelectedCommand finds it once the drag begins.
            m_pressAt = at;
        } else if (!press && (mouse->buttons() & Qt::LeftButton) && !m_toolbars.Dragging() &&
                   (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            if (QAction* action = SelectedCommand()) {
                m_toolbars.BeginDrag(action, nullptr, m_pressAt);
                // The move is consumed, so the list does not also treat it as a change of
                // selection.
                return true;
            }
        }
    }
    return CThemedDialog::eventFilter(watched, event);
}
