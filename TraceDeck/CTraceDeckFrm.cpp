/*
 * Connects one log window's widgets to its controller. Keys, menus and list clicks go in as
 * commands or message numbers; the controller calls back to fill the list, move the selection and
 * update panes, title and toolbar. AttachView starts everything once and in a fixed order: columns
 * and header, controller, search dialog, controller start, panes. Callbacks can therefore arrive
 * before a pane exists, which is why pane pointers are tested. A list row is only a place on the
 * current page; RowNumber turns it into a message number. Teardown saves the state first, then
 * closes the controller and deletes what depends on it.
 */
#include "CTraceDeckFrm.h"

#include "CDlgAddBookmark.h"
#include "CDlgConvertLogProgress.h"
#include "CDlgFindOmnitrace.h"
#include "CDlgFoundResultList.h"
#include "CDlgGotoIndex.h"
#include "CDlgLogSampleColor.h"
#include "CDlgSaveColumns.h"
#include "CDlgProgress.h"
#include "CDlgShowBookmark.h"
#include "CNvmFilePane.h"
#include "COmnitraceListCtrl.h"
#include "CQtFileDialogs.h"
#include "CSuePane.h"
#include "CSueTreeCtrl.h"
#include "CTraceDeckToolbar.h"
#include "CTraceDeckView.h"
#include "TraceDeckManager.h"
#include "common/CDocument.h"
#include "core/CBookmarkStore.h"
#include "core/CFindDialogLogic.h"
#include "core/CListColumn.h"
#include "core/CLog.h"
#include "core/CNvmImageBrowser.h"
#include "core/CTextLogSavedJob.h"
#include "core/CTraceDeckController.h"
#include "core/CXMLAdapter.h"
#include "core/TraceDeckMessages.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "Sue/CSueDataManager.h"
#include "ui/CAsn1NasPane.h"
#include "ui/CModuleManager.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

#include <ctime>
#include <algorithm>
#include <exception>

namespace {

struct PaneRow {
    const char* caption;
    const char* id;
};
// Indexed by pane number, so the rows must keep the order that PaneWidget and CTraceDeckPaneKeys
// use. The id becomes the dock's object name.
constexpr PaneRow kPanes[CTraceDeckPaneKeys::kPaneCount] = {
    {"ASN1/NAS", "31053"}, {"Structure", "31057"}, {"Nvm List", "31058"}};

using Ctl = CTraceDeckController;

// A key without a case here reaches MapKey as Other, so a shortcut on a new key needs a case
// first.
CTraceDeckController::Key KeyOf(int key)
{
    switch (key) {
    case Qt::Key_B:
        return Ctl::Key::B;
    case Qt::Key_C:
        return Ctl::Key::C;
    case Qt::Key_F:
        return Ctl::Key::F;
    case Qt::Key_G:
        return Ctl::Key::G;
    case Qt::Key_S:
        return Ctl::Key::S;
    case Qt::Key_F2:
        return Ctl::Key::F2;
    case Qt::Key_F3:
        return Ctl::Key::F3;
    case Qt::Key_F4:
        return Ctl::Key::F4;
    case Qt::Key_Up:
        return Ctl::Key::Up;
    case Qt::Key_Down:
        return Ctl::Key::Down;
    case Qt::Key_PageUp:
        return Ctl::Key::PageUp;
    case Qt::Key_PageDown:
        return Ctl::Key::PageDown;
    case Qt::Key_Home:
        return Ctl::Key::Home;
    case Qt::Key_End:
        return Ctl::Key::End;
    default:
        return Ctl::Key::Other;
    }
}

// Menu 308; 0 is a separator, a negative id opens the "Go To" popup.
struct MenuEntry {
    int command;
    const char* text;
};
// ContextMenu reads this in order. A negative command with a text opens a submenu that takes the
// following entries; a negative command without one returns to the main menu. So "File Start" to
// "Index" land under "Go To", and "Save Page As Text" is back at the top level.
constexpr MenuEntry kContextMenu[] = {
    {Ctl::CmdCopy, "&Copy\tCtrl+C"},
    {Ctl::CmdFind, "&Find\tCtrl+F"},
    {-1, "&Go To"},
    {Ctl::CmdFileStart, "File &Start"},
    {Ctl::CmdPrevPage, "&Previous Page"},
    {Ctl::CmdNextPage, "&Next Page"},
    {Ctl::CmdFileEnd, "File &End"},
    {Ctl::CmdGoTo, "&Index\tCtrl+G"},
    {-1, nullptr},
    {Ctl::CmdSavePageAsText, "Save Page As &Text"},
    {Ctl::CmdSaveAllAsText, "Save All As Text"},
    {Ctl::CmdSaveAllAsCsv, "Save All As CSV"},
    {0, nullptr},
    {Ctl::CmdToggleBookmark, "Insert/Remove &Bookmark\tCtrl+F2"},
    {Ctl::CmdViewBookmarks, "&View All Bookmarks\tCtrl+B"},
    {Ctl::CmdNextBookmark, "Ne&xt Bookmark\tF2"},
    {Ctl::CmdPrevBookmark, "P&revious Bookmark\tShift+F2"},
    {Ctl::CmdBookmarkSame, "Bookmark &All Same Messages"},
    {Ctl::CmdUnbookmarkSame, "&UnBookmark All Same Messages"},
    {0, nullptr},
    {Ctl::CmdShowAsn1Pane, "Show ASN&1 Pane"},
    {Ctl::CmdShowStructPane, "Show &Struct Pane"},
    {0, nullptr},
    {Ctl::CmdAddFavorite, "Add to &Favorite Signal"},
    {Ctl::CmdAddToFilter, "Add to &Filter"},
};

} // namespace

CTraceDeckFrm::CTraceDeckFrm(TraceDeckManager& manager, QWidget* parent) : QMainWindow(parent), m_manager(manager)
{
    m_manager.AddFrame(this);
    m_pageTimer.setInterval(CTraceDeckController::kPageTimerMs);
    // The controller does not exist until LoadStartModule, and the destructor resets it, hence the
    // test.
    connect(&m_pageTimer, &QTimer::timeout, this, [this] {
        if (m_controller)
            m_controller->OnPageTimer();
    });
}

CTraceDeckFrm::~CTraceDeckFrm()
{
    // Must come first: it reads the panes, the list header and the controller while they all still
    // exist.
    SaveState();
    m_pageTimer.stop();
    if (m_controller)
        m_controller->Close();
    // Its logic listens to the controller's search worker, which Close stopped.
    delete m_findDlg;
    m_findDlg = nullptr;
    // The list holds a plain pointer to the controller's file worker, so it is taken back before
    // the controller is destroyed.
    if (m_list)
        m_list->SetFileTasks(nullptr);
    m_controller.reset();
    m_manager.RemoveFrame(this);
}

void CTraceDeckFrm::AttachView(CTraceDeckView& view)
{
    // A second attach would create the controller, panes and dialogs again.
    if (m_started)
        return;
    m_started = true;
    m_list = &view.List();
    m_doc = &view.Document();
    // The first call of statusBar creates the bar, so even an empty message has an effect.
    statusBar()->showMessage(QString());
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    // The bookmark list follows each log's store from the controller's start on.
    m_bookmarkDlg = new CDlgShowBookmark(m_manager.Notifier(), this);
    m_bookmarkDlg->SetGotoHandler([this](uint64_t number) {
        if (m_controller)
            m_controller->GoTo(number);
    });
    // Key presses on the list now pass through eventFilter, and so OnKey, before the list sees
    // them.
    m_list->installEventFilter(this);
    LoadStartModule();
    CreatePanes();
}

void CTraceDeckFrm::LoadStartModule()
{
    CListColumn& columns = m_manager.Services().columns;
    columns.InitColumns();
    columns.BuildCurrentColumns();
    columns.BuildNameIndexMap();
    columns.BuildOrderMap();
    columns.BuildColumnMenu();
    std::vector<HeaderItem> header;
    // The display order starts as the position in the current columns. Only the low 16 bits of
    // Width are the pixels: 0x10050 gives 0x50, which is 80.
    if (const auto current = columns.CurrentColumns())
        for (size_t i = 0; i < current->size(); ++i)
            header.push_back({(*current)[i].Name, static_cast<int>(i), (*current)[i].Width & 0xFFFF});
    m_list->SetHeader(header);
    m_list->SetColumnMenu(columns.Menu());
    // The owner follows SetHeader on purpose: until then the list has nobody to call, so filling
    // the header cannot come back as OnHeaderChanged.
    m_list->SetOwner(this);
    m_list->SetNotifier(&m_manager.Notifier());
    // The count is that of the whole catalogue, hidden columns included, not of the header just
    // set.
    m_list->SetColCount(static_cast<int>(columns.Catalogue().size()));
    m_list->InitFont(m_manager.Config());

    // The frame passes itself as the view, so from here on the controller's calls land in the
    // ITraceDeckView methods below.
    m_controller = std::make_unique<CTraceDeckController>(m_manager.Services(), m_manager.Config(), *this);
    m_list->SetFileTasks(&m_controller->FileTasks());
    m_fileDialogs = std::make_unique<CQtFileDialogs>();
    // Before the start, which hands the loaded log's range to the dialog.
    CreateFindDialog();
    m_controller->Start();
    m_exportProgress = new CDlgConvertLogProgress(m_manager.Notifier(), this);
    m_exportProgress->hide();
    if (CTextLogSavedJob* job = m_controller->SaveJob())
        job->AddListener(m_exportProgress);
}

void CTraceDeckFrm::CreateFindDialog()
{
    // The dialog takes the controller's search job and worker as well as the controller itself, so
    // it has to be deleted before the controller, as the destructor does.
    m_findDlg = new CDlgFindOmnitrace(m_manager.Services(), m_manager.Config(), m_controller->SearchJob(),
                                      m_controller->FindWorker(), *m_controller, *m_fileDialogs, this);
    m_findDlg->hide();
    // The link goes both ways: the dialog knows the controller, and the controller reaches the
    // dialog's logic through this pointer.
    m_controller->SetFindDialog(&m_findDlg->Logic());
    FillLookIn();
    CDlgFoundResultList& results = m_findDlg->Results();
    results.SetGotoHandler([this](uint64_t number) {
        if (m_controller)
            m_controller->GoTo(number);
    });
    results.SetBookmarkHandler([this](std::vector<BookmarkRequest> requests) {
        // The store is asked for at each request, since it can change with the log. Without one
        // the requests are dropped and the handler still returns true.
        CBookmarkStore* store = m_controller ? m_controller->BookmarkStore() : nullptr;
        return !store || store->Add(std::move(requests));
    });
}

void CTraceDeckFrm::FillLookIn()
{
    if (!m_findDlg)
        return;
    std::vector<std::string> names;
    std::vector<int> widths;
    // Names and widths are pushed in pairs, so one index means the same column in both. Without
    // current columns both stay empty and the dialog's lists are emptied too.
    if (const auto current = m_manager.Services().columns.CurrentColumns())
        for (const CColItem& column : *current) {
            names.push_back(column.Name);
            widths.push_back(column.Width & 0xFFFF);
        }
    m_findDlg->SetLookIn(names);
    // The names are moved only here, after SetLookIn has used them; the other order would pass it
    // an emptied vector.
    m_findDlg->SetResultColumns(std::move(names), std::move(widths));
}

void CTraceDeckFrm::OnFindMsg()
{
    ZLOG_NOTICE("On Find Message!");
    if (!m_findDlg) {
        ZLOG_ERROR("show find dialog null!");
        return;
    }
    // A dialog never shown yet has no size of its own.
    if (!m_findDlg->testAttribute(Qt::WA_Resized))
        m_findDlg->adjustSize();
    // Read after adjustSize, because the size decides the position. Placement works from the
    // frame's width and height, so its result is relative to the frame and mapToGlobal turns it
    // into screen coordinates.
    const QSize size = m_findDlg->frameGeometry().size();
    const auto [x, y] = CFindDialogLogic::Placement(width(), height(), size.width(), size.height());
    m_findDlg->move(mapToGlobal(QPoint(x, y)));
    m_findDlg->SelectStoredColumn();
    m_findDlg->show();
    m_findDlg->activateWindow();
    m_findDlg->FocusKeyword();
    m_findDlg->SetListFont(m_list ? m_list->font() : QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void CTraceDeckFrm::SetFindColumn(const std::string& column, bool flag)
{
    // With the flag off the search column stays as the user chose it; OnCellClicked sets the flag
    // when the dialog stands on its current-column choice.
    if (flag && m_findDlg)
        m_findDlg->Logic().SetCurrentColumn(column);
}

void CTraceDeckFrm::CreatePanes()
{
    CXMLAdapter& config = m_manager.Config();
    CBankWrapper& database = m_manager.Services().database;
    // The callback holds the database by reference, so the manager's services must outlive the
    // browser.
    m_nvmBrowser = std::make_unique<CNvmImageBrowser>(
        CNvmImageBrowser::ConfiguredProgram(config), CAppPaths::DataSubDir("temp"),
        [&database](const std::string& title, std::string& name) { return database.GetNvmStructName(title, name); });
    m_textPane = new CAsn1NasPane(COmnitraceListCtrl::kBackColor, this);
    m_structPane = new CSuePane(m_manager.Sue(), m_manager.Notifier(), this);
    m_nvmPane = new CNvmFilePane(*m_nvmBrowser, *m_fileDialogs, m_manager.Notifier(), this);
    // The Nvm pane is handed the structure pane, which therefore has to be created before it.
    m_nvmPane->SetStructPane(m_structPane);
    // Needs the controller, one reason why CreatePanes runs after LoadStartModule.
    m_structPane->SetHexDisplay(m_controller->HexDisplay());
    connect(m_structPane, &CSuePane::CommandRequested, this, &CTraceDeckFrm::OnStructCommand);
    if (QMenu* menu = m_structPane->ContextMenu())
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // The actions are found by their exact text, ampersand included, so renaming one in
            // the pane's menu ends this handling without an error. It runs at each opening, so the
            // tick follows the pane's current display mode.
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("&Edit Mode"))
                    action->setEnabled(false);
                if (action->text() == QStringLiteral("&Hexadecimal Display")) {
                    action->setCheckable(true);
                    action->setChecked(m_structPane->HexDisplay());
                }
            }
        });

    // Panes stored as auto-hidden are stacked as tabs, each on the one before. If panes 0 and 2
    // are stored so, 2 becomes a tab on 0 while pane 1 is docked but hidden.
    QDockWidget* previousAutoHidden = nullptr;
    for (int pane = 0; pane < CTraceDeckPaneKeys::kPaneCount; ++pane) {
        QDockWidget* dock = PaneWidget(pane);
        const CTraceDeckPaneKeys::State state = CTraceDeckPaneKeys::Load(config, pane);
        dock->setWindowTitle(QString::fromUtf8(kPanes[pane].caption));
        dock->setObjectName(QString::fromUtf8(kPanes[pane].id));
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        resizeDocks({dock}, {state.width}, Qt::Horizontal);
        const bool autoHidden = state.ShownAutoHidden();
        // Kept for SaveState, which writes it back for a pane that is still visible.
        m_autoHidden[static_cast<size_t>(pane)] = autoHidden;
        if (autoHidden) {
            if (previousAutoHidden)
                tabifyDockWidget(previousAutoHidden, dock);
            previousAutoHidden = dock;
            dock->show();
        } else {
            dock->hide();
        }
    }
    // Last, because it hands the list's font to the panes created above.
    ApplyListFont();
}

// Returns null for an unknown number, and for a known one until CreatePanes has made the pane;
// SaveState skips such panes.
QDockWidget* CTraceDeckFrm::PaneWidget(int pane) const
{
    switch (pane) {
    case TextPane:
        return m_textPane;
    case StructurePane:
        return m_structPane;
    case NvmPane:
        return m_nvmPane;
    default:
        return nullptr;
    }
}

void CTraceDeckFrm::ApplyListFont()
{
    // The list's font is the master that the panes and dialogs copy. Before a list is attached the
    // system's general font stands in.
    const QFont font = m_list ? m_list->font() : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (m_textPane)
        m_textPane->SetPaneFont(font);
    if (m_structPane) {
        m_structPane->Tree().setFont(font);
        // The row height follows from the font, so it is applied after setFont.
        m_structPane->Tree().ApplyFontRowHeight();
    }
    if (m_nvmPane)
        m_nvmPane->SetTreeFont(&font);
    if (m_bookmarkDlg)
        m_bookmarkDlg->SetListFont(&font);
    if (m_findDlg)
        m_findDlg->SetListFont(font);
}

void CTraceDeckFrm::SaveState()
{
    // Saves once at most: after an earlier call the destructor's call does nothing. A frame that
    // never had a view has no state, and saving it would overwrite stored settings.
    if (m_tornDown || !m_started)
        return;
    m_tornDown = true;
    CXMLAdapter& config = m_manager.Config();
    for (int pane = 0; pane < CTraceDeckPaneKeys::kPaneCount; ++pane) {
        QDockWidget* dock = PaneWidget(pane);
        if (!dock)
            continue;
        // Relative to the frame: the tab is already hidden when the window is torn down.
        const bool visible = dock->isVisibleTo(this);
        // The inner widget's width is stored when there is one, otherwise the dock's own. A pane
        // the user closed is stored as neither visible nor auto-hidden, so it stays hidden at the
        // next start.
        CTraceDeckPaneKeys::Save(config, pane,
                                 {dock->widget() ? dock->widget()->width() : dock->width(), visible,
                                  visible && m_autoHidden[static_cast<size_t>(pane)]});
    }
    if (m_controller && m_structPane)
        config.SetBool("Common\\HexadecimalDisplay", m_structPane->HexDisplay());
    config.FlushLater();
    if (m_list)
        m_manager.Services().columns.ApplyHeader(m_list->Header());
}

QString CTraceDeckFrm::StatusText() const
{
    return statusBar()->currentMessage();
}

void CTraceDeckFrm::RunCommand(unsigned command)
{
    // The enabled state is tested here as well as in the menus, because shortcuts arrive without a
    // menu having been opened.
    if (!m_controller || !m_controller->IsCommandEnabled(command))
        return;
    // Column commands are a consecutive range, and the distance from its start is the menu
    // position: CmdColumnFirst + 3 toggles position 3.
    if (command >= Ctl::CmdColumnFirst && command <= Ctl::CmdColumnLast) {
        m_list->ToggleColumn(static_cast<int>(command - Ctl::CmdColumnFirst));
        return;
    }
    switch (command) {
    case Ctl::CmdFind:
        OnFindMsg();
        break;
    case Ctl::CmdCopy:
        // Copy follows the keyboard focus: the text pane's own selection if it has the focus,
        // otherwise the list's cells.
        if (m_textPane && m_textPane->Edit().hasFocus())
            m_textPane->Edit().copy();
        else
            m_list->CopySelection();
        break;
    case Ctl::CmdGoTo:
        ShowGotoDialog();
        break;
    case Ctl::CmdSavePageAsText:
        SavePageAsText();
        break;
    case Ctl::CmdViewBookmarks:
        ShowBookmarks();
        break;
    case Ctl::CmdShowAsn1Pane:
        ShowTextPane();
        break;
    case Ctl::CmdShowStructPane:
        if (m_structPane)
            m_structPane->show();
        break;
    case Ctl::CmdOpenFs:
        if (m_nvmPane) {
            m_nvmPane->show();
            m_nvmPane->OpenFs();
        }
        break;
    case Ctl::CmdLogColor:
        ShowLogColors();
        break;
    // Commands that need none of this frame's widgets directly go to the controller.
    default:
        m_controller->RunCommand(command);
        break;
    }
}

QMenu* CTraceDeckFrm::ContextMenu()
{
    // Built on first use and kept; UpdateContextMenu sets the enabled states before each popup.
    if (m_contextMenu)
        return m_contextMenu;
    m_contextMenu = new QMenu(QStringLiteral("Viewer Context Menu"), this);
    QMenu* target = m_contextMenu;
    for (const MenuEntry& entry : kContextMenu) {
        if (entry.command < 0) {
            target = entry.text ? m_contextMenu->addMenu(QString::fromUtf8(entry.text)) : m_contextMenu;
            continue;
        }
        if (entry.command == 0) {
            target->addSeparator();
            continue;
        }
        QAction* action = target->addAction(QString::fromUtf8(entry.text));
        action->setData(entry.command);
    }
    // A QMenu also reports the actions of its submenus, so this one connection serves the "Go To"
    // entries too. The command number travels in the action's data.
    connect(m_contextMenu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().isValid())
            RunCommand(action->data().toUInt());
    });
    return m_contextMenu;
}

void CTraceDeckFrm::UpdateContextMenu()
{
    QMenu* menu = ContextMenu();
    std::vector<QMenu*> menus = {menu};
    // The vector grows while it is walked: submenus found are appended and handled in a later
    // pass. Hence an index, since push_back can invalidate iterators.
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* action : menus[i]->actions()) {
            if (action->menu())
                menus.push_back(action->menu());
            else if (action->data().isValid())
                action->setEnabled(m_controller && m_controller->IsCommandEnabled(action->data().toUInt()));
        }
}

void CTraceDeckFrm::PrepareColumnMenu(QMenu& menu)
{
    if (!m_controller)
        return;
    m_controller->OnColumnMenu();
    // The ticks come from the same entries that ToggleColumn flips, so they are right however a
    // column was shown or hidden, for instance by HideColumn.
    const std::vector<DefMenu>& columns = m_list->ColumnMenu();
    for (QAction* action : menu.actions()) {
        const unsigned command = action->data().toUInt();
        if (command < Ctl::CmdColumnFirst || command > Ctl::CmdColumnLast)
            continue;
        const int position = static_cast<int>(command - Ctl::CmdColumnFirst);
        action->setCheckable(true);
        action->setChecked(std::any_of(columns.begin(), columns.end(), [position](const DefMenu& entry) {
            return entry.Position == position && entry.Shown;
        }));
        action->setEnabled(m_controller->IsCommandEnabled(command));
    }
}

void CTraceDeckFrm::SavePageAsText()
{
    const std::string path = m_fileDialogs->SaveFileName(this, "Save Page As Text", "Text Files (*.txt)", "txt");
    // An empty path means the dialog was cancelled.
    if (!path.empty())
        m_list->SavePageAsText(path);
}

void CTraceDeckFrm::ShowBookmarks()
{
    if (!m_bookmarkDlg)
        return;
    m_bookmarkDlg->RefreshList();
    m_bookmarkDlg->show();
    m_bookmarkDlg->raise();
    ApplyListFont();
}

void CTraceDeckFrm::ShowTextPane()
{
    if (!m_textPane)
        return;
    // Shown before the text is requested, so the pane is already up when the controller decodes
    // the selected message. Without a selected row the pane keeps its present text.
    m_textPane->show();
    m_textPane->raise();
    if (const int row = SelectedRow(); row >= 0)
        m_controller->ShowDecodedText(m_controller->RowNumber(row));
}

void CTraceDeckFrm::ShowLogColors()
{
    if (!m_colorDlg) {
        m_colorDlg = new CDlgLogSampleColor(m_manager.Services().colors, this);
        // Row colours are stored with the rows when these are added, so a changed colour appears
        // only after the page is shown again.
        m_colorDlg->SetChangeHandler([this] {
            if (m_controller)
                m_controller->ReShowPage();
        });
    }
    m_colorDlg->show();
    m_colorDlg->raise();
}

void CTraceDeckFrm::OnStructCommand(int command)
{
    switch (command) {
    case CSuePane::HexadecimalDisplay:
        // The controller's flag is flipped first and the pane then takes the result, so the two
        // cannot drift apart.
        m_controller->SetHexDisplay(!m_controller->HexDisplay());
        m_structPane->SetHexDisplay(m_controller->HexDisplay());
        break;
    case CSuePane::Copy:
        m_structPane->CopySelectedRow();
        break;
    case CSuePane::SaveText:
        m_structPane->SaveAsText();
        break;
    default:
        break;
    }
}

bool CTraceDeckFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true ends the event here; unmapped keys fall through to the list's own
        // handling.
        if (OnKey(key->key(), key->modifiers()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The list's own key handling would move the selection a second time: every mapped key
// stops here.
bool CTraceDeckFrm::OnKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_controller)
        return false;
    const Ctl::KeyAction action =
        Ctl::MapKey(KeyOf(key), modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier),
                    modifiers.testFlag(Qt::AltModifier));
    // A default action means that nothing is mapped to this key combination.
    if (action == Ctl::KeyAction{})
        return false;
    // Ctrl+F shows the search dialog also while live messages arrive, when the menu entry is
    // disabled: it then searches the page on screen.
    if (action.command == Ctl::CmdFind)
        OnFindMsg();
    else if (action.command)
        RunCommand(action.command);
    // Zero is a valid value for QuickFind; a negative one means no search.
    if (action.find >= 0 && m_findDlg)
        m_findDlg->QuickFind(action.find);
    if (action.message) {
        // Posted, as the keys' messages are: the key handler returns first.
        const unsigned message = action.message;
        // The number is copied because the action is gone by the time the call runs. With the
        // frame as context Qt drops the call if the frame is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                if (!m_controller)
                    return;
                // These two go through RunCommand and so its enabled test; the other messages go
                // straight to OnRowKey.
                if (message == WM_TD_FRM_GOTO_DIALOG)
                    RunCommand(Ctl::CmdGoTo);
                else if (message == WM_TD_FRM_TOGGLE_BOOKMARK)
                    RunCommand(Ctl::CmdToggleBookmark);
                else
                    m_controller->OnRowKey(message);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void CTraceDeckFrm::ShowGotoDialog()
{
    CDlgGotoIndex dialog(m_manager.Notifier(), this);
    // exec runs its own event loop, in which the window's state can change, so the controller is
    // tested after it returns.
    if (dialog.exec() == QDialog::Accepted && m_controller)
        m_controller->GoTo(dialog.Index());
}

// ---- activation

void CTraceDeckFrm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events repeat, but the connection below must be made only once. If no sub-window is
    // found, the next show event searches again.
    if (m_tab)
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* tab = qobject_cast<QMdiSubWindow*>(w)) {
            m_tab = tab;
            if (QMdiArea* area = tab->mdiArea()) {
                // The signal carries null when no sub-window is active, which counts as inactive
                // for this frame.
                connect(area, &QMdiArea::subWindowActivated, this,
                        [this](QMdiSubWindow* active) { OnMDIActivate(active && active == m_tab); });
                // The activation may have happened before the connection was made, so the present
                // state is applied directly.
                OnMDIActivate(area->activeSubWindow() == tab);
            }
            break;
        }
    }
}

void CTraceDeckFrm::OnMDIActivate(bool active)
{
    try {
        // subWindowActivated also fires for changes between other windows; only a change of this
        // frame's own state goes on to the toolbar.
        if (active == m_active)
            return;
        m_active = active;
        if (QToolBar* toolBar = m_manager.ToolBar())
            m_manager.Manager().ShowToolBar(toolBar, active ? 1 : 0);
        // Runs after m_active is set, because EnablersChanged returns at once for an inactive
        // frame.
        EnablersChanged();
    } catch (const std::exception& e) {
        ZLOG_ERROR("crash at OnMDIActivate, reason:%s", e.what());
    }
}

// ---- ITraceDeckView

std::shared_ptr<void> CTraceDeckFrm::ClearList()
{
    // Colours, frames and selected cells belong to row numbers and would otherwise reappear on the
    // next page's rows. The rows themselves go to the caller, who decides when to free them.
    m_list->ClearStorage();
    return m_list->Model().TakeRows();
}

void CTraceDeckFrm::SetListRedraw(bool on)
{
    m_list->setUpdatesEnabled(on);
}

void CTraceDeckFrm::AppendRows(std::vector<ListRow> rows)
{
    // A row without a colour of its own keeps the list's text colour.
    constexpr COLORREF kListTextColor = 0xD2D2D2;
    std::vector<COmnitraceListModel::NewRow> added;
    // Texts are moved, not copied, and the whole batch goes in as one insertion, so the view is
    // notified once and not per row.
    added.reserve(rows.size());
    for (ListRow& row : rows)
        added.push_back({row.number, std::move(row.texts), row.hasColor ? row.color : kListTextColor});
    m_list->Model().AddRows(std::move(added));
}

void CTraceDeckFrm::MarkRow(int row)
{
    m_list->MarkRow(row);
}

void CTraceDeckFrm::SelectRow(int row, int scrollTo)
{
    // The two rows are independent: scrollTo is brought into view even if the row to select does
    // not exist, in which case the old selection stays.
    const QModelIndex target = m_list->Model().index(scrollTo, 0);
    if (target.isValid())
        m_list->scrollTo(target);
    const QModelIndex index = m_list->Model().index(row, 0);
    if (!index.isValid())
        return;
    // The delegate draws from the cell selection as well as from Qt's row selection, so the anchor
    // and Qt's current row are moved together.
    m_list->SetAnchor(row, 0);
    m_list->setCurrentIndex(index);
    m_list->selectRow(row);
}

void CTraceDeckFrm::ShowLastRow()
{
    m_list->scrollToBottom();
}

int CTraceDeckFrm::TopVisibleRow() const
{
    // rowAt gives -1 when no row lies at the top edge, as in an empty list; callers get row 0
    // then.
    const int row = m_list->rowAt(0);
    return row < 0 ? 0 : row;
}

int CTraceDeckFrm::RowsPerPage() const
{
    // Counts only rows that fit entirely: 300 pixels at 28 per row give 10. The fallback of 1
    // avoids a division by zero.
    const int height = m_list->RowHeight() > 0 ? m_list->RowHeight() : 1;
    return m_list->viewport()->height() / height;
}

void CTraceDeckFrm::HideColumn(const std::string& name)
{
    for (const DefMenu& entry : m_list->ColumnMenu())
        if (entry.Name == name && entry.Shown) {
            // Only a shown entry is toggled, since toggling a hidden one would show it. The return
            // matters as well: ToggleColumn flips the entries this loop is walking.
            m_list->ToggleColumn(entry.Position);
            return;
        }
}

void CTraceDeckFrm::SetTitle(const std::string& title)
{
    if (m_doc)
        m_doc->SetTitle(title);
}

void CTraceDeckFrm::SetStatusText(const std::string& text)
{
    statusBar()->showMessage(QString::fromStdString(text));
}

void CTraceDeckFrm::SetBusyCursor(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void CTraceDeckFrm::EnablersChanged()
{
    // The shared toolbar shows the active window's state; menus ask as they open.
    QToolBar* toolBar = m_manager.ToolBar();
    // An inactive frame's change is not lost: OnMDIActivate calls this again when the frame
    // becomes active.
    if (!m_active || !toolBar || !m_controller)
        return;
    for (QAction* action : toolBar->actions())
        if (action->data().isValid())
            action->setEnabled(m_controller->IsCommandEnabled(action->data().toUInt()));
}

bool CTraceDeckFrm::StartPageTimer(int milliseconds)
{
    // Starting a running timer restarts it, and the given interval replaces the one set in the
    // constructor.
    m_pageTimer.start(milliseconds);
    return m_pageTimer.isActive();
}

void CTraceDeckFrm::KillPageTimer()
{
    m_pageTimer.stop();
}

void CTraceDeckFrm::ActivateFrame()
{
    m_manager.Manager().ActivateFrame(this);
}

void CTraceDeckFrm::ApplyDisplayFont(const std::string& faceName, int size)
{
    // The list comes first, because ApplyListFont reads the font back from it.
    m_list->SetFont(faceName, size);
    ApplyListFont();
}

void CTraceDeckFrm::ClearStructurePane()
{
    if (m_structPane && m_structPane->isVisible())
        m_structPane->Clear();
    m_manager.Sue().ClearTables();
}

std::string CTraceDeckFrm::AskExportPath(int kind)
{
    if (!m_fileDialogs)
        return {};
    const bool csv = kind == CTextLogSavedJob::kCsv;
    char name[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills this local structure instead of one shared by the whole process.
    localtime_r(&now, &local);
    // Eight digits, an underscore, six digits and a four-character suffix make 19 characters, well
    // within the 64 bytes.
    std::strftime(name, sizeof name, csv ? "%Y%m%d_%H%M%S.csv" : "%Y%m%d_%H%M%S.txt", &local);
    return m_fileDialogs->SaveFileNameAt(this, csv ? "Save As CSV" : "Save As Text",
                                         csv ? "CSV Files (*.csv)" : "Text Files (*.txt)", csv ? "csv" : "txt",
                                         CAppPaths::DataDir() + "/" + name);
}

bool CTraceDeckFrm::AskExportColumns(CTextLogSavedJob& job)
{
    CDlgSaveColumns dialog(&job, m_manager.Services().columns, m_manager.Notifier(), this);
    return dialog.exec() == QDialog::Accepted;
}

void CTraceDeckFrm::ShowExportProgress(const std::string& path)
{
    if (m_exportProgress)
        m_exportProgress->ShowFor(path);
}

// ---- IOmnitraceListOwner

void CTraceDeckFrm::OnHeaderChanged(const std::vector<HeaderItem>& header)
{
    // The old count is taken before ApplyHeader changes the columns. Dragging or resizing keeps
    // it, say 8 and 8, and only stores the header; hiding one gives 7 against 8 and reloads the
    // page.
    const auto before = m_manager.Services().columns.CurrentColumns();
    const size_t shown = before ? before->size() : 0;
    m_manager.Services().columns.ApplyHeader(header);
    // A column shown or hidden: the rows are rendered again for the new set, and the search
    // looks in and lists the new set.
    if (m_controller && header.size() != shown) {
        m_controller->ReloadPage();
        FillLookIn();
    }
}

void CTraceDeckFrm::OnCellClicked(const std::string& columnText, int row)
{
    if (!m_controller)
        return;
    if (m_findDlg)
        SetFindColumn(columnText, CFindDialogLogic::IsCurrentColumnChoice(m_findDlg->GetSelectedColumnText()));
    // The click arrives as a list row; the position shown is that of the message behind it.
    m_controller->ShowPosition(m_controller->RowNumber(row));
    m_controller->OnRowClicked(columnText, row);
}

void CTraceDeckFrm::OnShowMessage(uint64_t messageNo)
{
    // A saved log can always announce; a live one only when halted, which is stricter than
    // OnContextMenu, where only the running state blocks.
    if (!m_controller || (m_controller->IsOnline() && m_controller->GetRunState() != CTraceDeckController::kHalted))
        return;
    m_controller->AnnounceMessage(messageNo);
}

void CTraceDeckFrm::OnContextMenu(const QPoint& globalPos, int row)
{
    if (!m_controller || (m_controller->IsOnline() && m_controller->GetRunState() == Ctl::kRunning))
        return;
    // The menu's commands act on the row under the pointer.
    if (row >= 0 && row != SelectedRow())
        SelectRow(row, row);
    // Comes after the row change, since whether a command is enabled may depend on the selected
    // row.
    UpdateContextMenu();
    ContextMenu()->popup(globalPos);
}

// ---- ITraceDeckView: bookmarks, progress, panes

int CTraceDeckFrm::SelectedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::string CTraceDeckFrm::CellText(int row, const std::string& header) const
{
    // The first column with this header text wins. A missing column gives an empty string, which
    // the caller cannot tell from an empty cell.
    const int columns = m_list->Model().columnCount();
    for (int column = 0; column < columns; ++column)
        if (m_list->HeaderText(column) == header)
            return m_list->Model().Text(row, column);
    return {};
}

int CTraceDeckFrm::ListColumnCount() const
{
    return m_list->Model().columnCount();
}

std::string CTraceDeckFrm::ListHeaderText(int column) const
{
    return m_list->HeaderText(column);
}

std::string CTraceDeckFrm::ListCellText(int row, int column) const
{
    return m_list->Model().Text(row, column);
}

void CTraceDeckFrm::SelectCell(int row, int column)
{
    // A negative column is taken as the first one.
    const QModelIndex index = m_list->Model().index(row, std::max(column, 0));
    if (!index.isValid())
        return;
    m_list->scrollTo(index);
    m_list->SetAnchor(row, index.column());
    m_list->selectRow(row);
    // selectRow makes the row's first shown cell current: the hit's cell instead.
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void CTraceDeckFrm::UnmarkRow(int row)
{
    m_list->UnmarkRow(row);
}

void CTraceDeckFrm::ClearMarks()
{
    // Visits only rows now in the model; ClearStorage drops all frames at once when the list is
    // emptied.
    for (int row = 0; row < m_list->Model().rowCount(); ++row)
        m_list->UnmarkRow(row);
    m_list->viewport()->update();
}

bool CTraceDeckFrm::AskBookmarkDescription(std::string& description)
{
    return CDlgAddBookmark::Ask(this, description);
}

void CTraceDeckFrm::BookmarkStoreChanged(CBookmarkStore* store)
{
    if (m_bookmarkDlg)
        m_bookmarkDlg->SetStore(store);
}

void CTraceDeckFrm::ShowProgress(int range)
{
    // CloseProgress only posts the close, so an earlier dialog may still exist when the next scan
    // starts.
    if (m_progress)
        delete m_progress;
    m_progress = new CDlgProgress(this);
    m_progress->SetRange(range);
    m_progress->SetAbortHandler([this] {
        if (m_controller)
            m_controller->OnSameScanAbort();
    });
    m_progress->show();
    m_progress->raise();
}

void CTraceDeckFrm::SetProgress(int position)
{
    if (m_progress)
        m_progress->SetPos(position);
}

void CTraceDeckFrm::CloseProgress()
{
    if (m_progress)
        CDlgProgress::PostClose(m_progress);
}

void CTraceDeckFrm::HideProgress()
{
    // Hidden, not closed: SetProgress keeps updating the dialog while it exists.
    if (m_progress)
        m_progress->hide();
}

bool CTraceDeckFrm::IsTextPaneVisible() const
{
    return m_textPane && m_textPane->isVisible();
}

bool CTraceDeckFrm::IsStructPaneVisible() const
{
    return m_structPane && m_structPane->isVisible();
}

void CTraceDeckFrm::SetDecodedText(const std::string& text)
{
    // The controller starts before CreatePanes, so a text that arrives during the start finds no
    // pane and is dropped.
    if (m_textPane)
        m_textPane->SetText(text);
}

void CTraceDeckFrm::OpenStructure(const std::string& name, const uint8_t* data, int length)
{
    if (m_structPane)
        m_structPane->OpenStructName(name, data, length);
}

CDlgProgress* CTraceDeckFrm::ProgressDialog() const
{
    return m_progress.data();
}
