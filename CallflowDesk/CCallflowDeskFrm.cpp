/*
 * Shows the signalling messages held in the session's cache and turns commands, keys, timer ticks
 * and posted messages into calls on the session, its controller and its worker. The list's model
 * takes its row count from the cache on a timer, and the play state decides whether that timer
 * runs. Decoding and exports are asynchronous: each has a request number, and a later message with
 * that number collects the result. Set-up happens in OnCreate and not in the constructor, so many
 * handlers first check that the model, pane or dialog exists.
 */
#include "CCallflowDeskFrm.h"

#include "CCallflowDeskView.h"
#include "CCallflowList.h"
#include "CCallflowListModel.h"
#include "CFavoriteSignalDlg.h"
#include "CFindDlg.h"
#include "CShowNasAsDlg.h"
#include "CallflowDeskManager.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CCallflowDeskController.h"
#include "core/CCallflowDeskWorker.h"
#include "core/CCallflowExporter.h"
#include "core/CFavoriteReader.h"
#include "core/CNasAsRowList.h"
#include "database/CBankWrapper.h"
#include "ui/CAsn1NasPane.h"
#include "ui/CListColor.h"
#include "core/CLog.h"
#include "core/ImcMessages.h"
#include "core/INotifier.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTextEdit>

#include <filesystem>

namespace {
// The layout without a Type column; OnChangeDatabase adds or removes that one to suit the data.
const std::vector<std::string> kFourColumns{"Index", "UETime", "Message", "PCTime"};
constexpr int kTypeColumn = CCallflowDeskSession::kTypeColumn;
constexpr int kTypeWidth = 100;

// The list's context menu; an entry without a label is a separator.
struct ContextEntry {
    unsigned command;
    const char* label;
};
constexpr ContextEntry kContextMenu[] = {{CCallflowDeskFrm::ShowAsn1Pane, "Show ASN1 Pane"},
                                         {0, nullptr},
                                         {CCallflowDeskFrm::CopyRows, "Copy"},
                                         {0, nullptr},
                                         {CCallflowDeskFrm::AddToFavorite, "Add to Favorite Signal"}};
} // namespace

CCallflowDeskFrm::CCallflowDeskFrm(CallflowDeskManager& manager)
    : m_manager(manager),
      m_session(std::make_unique<CCallflowDeskSession>(manager.Services(), m_events, manager.Release()))
{
    // The session was already given m_events above, but it is started only in OnCreate, by which
    // time the events are tied to this frame.
    m_events.Create(this);
    setObjectName(QStringLiteral("CallflowDeskFrm"));
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CCallflowDeskFrm::Refresh);
}

CCallflowDeskFrm::~CCallflowDeskFrm()
{
    try {
        m_timer.stop();
        // Nothing may post to the frame once it is gone: the core's threads stop first.
        m_session->Stop();
        // A frame that did not go through OnCreate has loaded no settings and so has none to write
        // back.
        if (m_created)
            SaveCfgFile();
        // Deleted by hand while the session still lives, because the dialog was built from the
        // session's rows. Left to Qt's parent ownership it would go in the base destructor, after
        // m_session.reset().
        delete m_nasAsDlg;
        m_nasAsDlg = nullptr;
        ZLOG_INFO("OnDestroy frame! ");
    } catch (const std::exception& e) {
        // An exception leaving a destructor would end the program, so it is logged here and the
        // steps below still run.
        ZLOG_WARNING("error at on destroy, reason : %s", e.what());
    }
    // The override cursor belongs to the whole application, so one set for an export still running
    // has to be taken off here or it would outlive the frame.
    if (m_session->IsWaiting())
        QApplication::restoreOverrideCursor();
    if (m_active)
        m_manager.ModuleManager().ShowToolBar(m_manager.ToolBar(), 0);
    m_manager.FrameGone(this);
    m_session.reset();
}

// Qt sends Polish before a widget is first shown, when the central widget that OnCreate needs can
// already be in place; in the constructor it is not. EnsureCreated does the same set-up for a
// frame that has not been shown.
bool CCallflowDeskFrm::event(QEvent* event)
{
    if (event->type() == QEvent::Polish && !m_created)
        OnCreate();
    return QMainWindow::event(event);
}

void CCallflowDeskFrm::EnsureCreated()
{
    if (!m_created)
        OnCreate();
}

// ---- creation and settings ----

void CCallflowDeskFrm::OnCreate()
{
    // Set before anything else so that an event arriving during set-up cannot start it again. It
    // also means a frame without a view is not tried a second time: the model, list and pane stay
    // null and the session is not started.
    m_created = true;
    auto* view = qobject_cast<CCallflowDeskView*>(centralWidget());
    if (!view || !view->List()) {
        ZLOG_ERROR("the signalling viewer's frame has no view");
        return;
    }
    m_list = view->List();
    m_document = &view->Document();
    m_model = new CCallflowListModel(m_session->Cache(), this);
    m_model->SetColumns(kFourColumns);
    m_list->SetModel(m_model);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CCallflowDeskFrm::OnContextMenu);
    // A view gets its selection model from setModel, so this connection has to come after the
    // model is set.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CCallflowDeskFrm::OnSelectionChanged);
    connect(m_list, &QAbstractItemView::clicked, this, &CCallflowDeskFrm::OnClicked);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CCallflowDeskFrm::OnDoubleClicked);
    m_list->installEventFilter(this);

    // The order matters: loading needs the model's columns and the list, while the row limit of
    // the dialog, the pane's width and font, and the worker started below all depend on what was
    // loaded.
    LoadConfigFile();
    m_nasAsDlg = new CShowNasAsDlg(
        this, m_session->NasAsRows(), [this](uint64_t number) { OnShowMessage(number); },
        [this](NasAsSaveRows rows) { SaveNasAs(std::move(rows)); },
        [&release = m_manager.Release()](std::vector<NasAsBatch> rows) { release.Release(std::move(rows)); },
        CNasAsRowList::MaxRows(!m_session->IsOffline()));
    m_nasAsDlg->setWindowFlag(Qt::Window);
    m_nasAsDlg->hide();
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    CreatePane();
    m_session->Start();
    m_timer.start();

    m_tab = CDocumentTemplate::ParentFrame(m_list);
    if (m_tab && m_tab->mdiArea()) {
        connect(m_tab->mdiArea(), &QMdiArea::subWindowActivated, this, &CCallflowDeskFrm::OnActivated);
        // The signal reports only later changes, so the sub-window that is active already is
        // handled by a direct call.
        OnActivated(m_tab->mdiArea()->activeSubWindow());
    }
}

void CCallflowDeskFrm::LoadConfigFile()
{
    CCallflowDeskConfig::Load(m_manager.Services().config, m_model->Columns(), m_settings);
    Worker().SetOffline(m_settings.offline);
    Worker().SetCurrentDevice(m_settings.currentDevice);
    // The stored choice about text logs is applied online only; offline the cache keeps its own
    // setting.
    if (!m_settings.offline)
        Cache().SetTextLogCaching(m_settings.cacheTextLog);
    m_list->SetColumnPercents(m_settings.percents);
    ApplyFont(m_settings.fontName, m_settings.fontSize);
}

void CCallflowDeskFrm::SaveCfgFile()
{
    if (!m_list || !m_model || !m_pane)
        return;
    CCallflowDeskConfig::Snapshot snapshot;
    snapshot.currentDevice = Worker().GetCurrentDevice();
    // The shares the list keeps, not widths measured now: a list that was never laid out
    // (a viewer closed without being shown) has no widths worth keeping.
    const std::vector<int>& percents = m_list->ColumnPercents();
    for (int i = 0; i < m_model->columnCount() && i < static_cast<int>(percents.size()); ++i)
        snapshot.columns.emplace_back(m_model->Columns()[static_cast<size_t>(i)], percents[static_cast<size_t>(i)]);
    snapshot.paneWidth = m_pane->width();
    // isHidden and not isVisible: the latter is also false for an open pane whose frame is not on
    // screen, and closing the viewer from such a state would store the pane as closed.
    snapshot.paneVisible = !m_pane->isHidden();
    // Written back as it was loaded, since nothing in the frame changes it.
    snapshot.paneAutoHide = m_settings.paneAutoHide;
    CCallflowDeskConfig::Save(m_manager.Services().config, snapshot);
}

void CCallflowDeskFrm::CreatePane()
{
    m_pane = new CAsn1NasPane(CCallflowList::kBackColor, this);
    m_pane->setAllowedAreas(Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_pane);
    // A stored width under 50 is raised to 50, so 0 gives a pane that can still be seen, while 300
    // stays 300.
    resizeDocks({m_pane}, {std::max(m_settings.paneWidth, 50)}, Qt::Horizontal);
    // An auto-hide pane is docked and shown: this frame has no auto-hide edge.
    m_pane->setVisible(m_settings.paneVisible || m_settings.paneAutoHide);
    m_pane->Edit().installEventFilter(this);
    // LoadConfigFile applied the font before the pane existed, so the pane gets it now.
    if (m_hasFont)
        m_pane->SetPaneFont(m_font);
}

// Applies the font to whatever is open and keeps it in m_font; the pane and dialogs made or shown
// later pick it up from there, guarded by m_hasFont.
void CCallflowDeskFrm::ApplyFont(const std::string& face, int size)
{
    QFont font(QString::fromStdString(face));
    font.setPixelSize(CCallflowDeskConfig::FontSize(size));
    m_font = font;
    m_hasFont = true;
    if (m_list)
        m_list->SetListFont(font);
    if (m_pane)
        m_pane->SetPaneFont(font);
    // The dialogs' lists follow the display font while they are open.
    if (m_nasAsDlg)
        m_nasAsDlg->List().setFont(font);
    if (m_favoriteDlg)
        m_favoriteDlg->List().setFont(font);
}

void CCallflowDeskFrm::OnSetDispFontSize()
{
    std::string face;
    int size = 0;
    // The message itself carries no font: the request waits in the controller, and without one the
    // current font stays.
    if (Controller().TakeFontRequest(face, size))
        ApplyFont(face, size);
}

void CCallflowDeskFrm::OnActivated(QMdiSubWindow* window)
{
    // Qt reports a null window when no sub-window is active, which counts as this tab being
    // inactive. The signal comes for every tab of the area, so the check below lets through only
    // real changes for this one.
    const bool active = window && window == m_tab;
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_manager.SetActiveFrame(this);
    m_manager.ModuleManager().ShowToolBar(m_manager.ToolBar(), active ? 1 : 0);
}

// ---- the window messages ----

int CCallflowDeskFrm::ColumnCount() const
{
    return m_model ? m_model->columnCount() : 0;
}

void CCallflowDeskFrm::OnChangeDatabase(int, bool newlyLoaded)
{
    PostSetTitle(&m_events);
    // Offline, the old rows are dropped unless the database was newly loaded.
    if (m_model && m_session->IsOffline() && !newlyLoaded)
        m_model->SetRowCount(0, true);
    const bool typeColumn = Controller().OnChangeDatabase(newlyLoaded);
    if (!m_model)
        return;
    using TypeColumn = CCallflowDeskSession::TypeColumn;
    const TypeColumn change = CCallflowDeskSession::TypeColumnChange(typeColumn, ColumnCount());
    if (change == TypeColumn::insert) {
        // The model's columns and the list's shares are parallel lists that SaveCfgFile pairs by
        // index, so each insertion or removal has to be made in both at the same position.
        m_model->InsertColumn(kTypeColumn, "Type");
        // 100 pixels of the list as it shows; a list not laid out yet takes the fitted share.
        const int percent = m_list->isVisible() && m_list->ListWidth() >= kTypeWidth
                                ? CCallflowDeskConfig::MeasuredPercent(kTypeWidth, m_list->ListWidth())
                                : CCallflowDeskConfig::FitPercents(m_model->Columns())[kTypeColumn];
        m_list->InsertColumnPercent(kTypeColumn, percent);
        // The new share comes on top of the existing ones, so if together they no longer suit the
        // list, all columns are fitted again.
        if (!CCallflowDeskConfig::FitsList(m_list->ColumnPercents(), static_cast<size_t>(ColumnCount())))
            m_list->FitColumns();
    } else if (change == TypeColumn::remove) {
        m_model->RemoveColumn(kTypeColumn);
        m_list->RemoveColumnPercent(kTypeColumn);
    }
}

void CCallflowDeskFrm::SetDocTitle()
{
    if (!m_session->IsOffline())
        return;
    // Only the last part of the path goes into the title: for "logs/run1.otr" that is "run1.otr",
    // set after the viewer's name and " - ".
    const std::string name = std::filesystem::path(Worker().GetLogFileName()).filename().string();
    if (name.empty() || !m_document)
        return;
    const std::string title = std::string(CallflowDeskManager::kName) + " - " + name;
    m_document->SetTitle(title);
    setWindowTitle(QString::fromStdString(title));
    ZLOG_INFO("SetDocTitle :%s ", name.c_str());
}

void CCallflowDeskFrm::ClearMessages()
{
    // The list goes down to no rows before the worker drops the messages, so it does not go on
    // offering rows whose content is gone; ResetList keeps the same order.
    if (m_model)
        m_model->SetRowCount(0, true);
    Worker().ClearMessages();
}

void CCallflowDeskFrm::ResetList()
{
    if (m_model)
        m_model->SetRowCount(0, true);
    Worker().ResetList();
}

void CCallflowDeskFrm::OnShowMessage(uint64_t number)
{
    const int rows = m_model ? m_model->rowCount() : 0;
    if (rows <= 0)
        return;
    long long row = Cache().FindRow(number);
    // The list can show fewer rows than the cache holds, because its count moves only with a
    // refresh. With 100 rows shown, a result of 120 selects row 99, and a negative one selects row
    // 0.
    row = std::clamp<long long>(row, 0, rows - 1);
    if (m_tab)
        m_manager.ModuleManager().ActivateFrame(m_tab);
    m_list->SelectOnly(static_cast<int>(row));
}

void CCallflowDeskFrm::OnPlayStateChanged(int state)
{
    using Change = CCallflowDeskController::PlayChange;
    // The controller turns the state into what has to change on screen. Resuming keeps the rows
    // and restarts the timer, while restarting empties the list first.
    switch (Controller().ApplyPlayState(state)) {
    case Change::resumed:
        m_timer.start();
        break;
    case Change::restarted:
        if (m_model)
            m_model->SetRowCount(0, true);
        m_timer.start();
        break;
    case Change::paused:
        // The list shows what the cache holds now and stays so until the display resumes.
        m_timer.stop();
        if (m_model) {
            // Rows may have arrived since the last tick, so the count is taken once more; with the
            // timer already stopped nothing moves it afterwards.
            m_model->SetRowCount(Cache().Size(), true);
            if (!m_session->IsOffline() && m_model->rowCount() > 0)
                m_list->scrollToBottom();
        }
        break;
    case Change::stopped:
        m_timer.stop();
        break;
    case Change::none:
        break;
    }
}

void CCallflowDeskFrm::OnRestartWorker()
{
    m_session->RestartWorker();
}

void CCallflowDeskFrm::OnReloadLog()
{
    if (m_model && m_session->IsOffline())
        m_model->SetRowCount(0, true);
    Worker().ReloadLogFile();
}

void CCallflowDeskFrm::Refresh()
{
    if (!m_model)
        return;
    // The cache decides whether this tick has anything to show; if not, the list is left untouched
    // and is not repainted.
    const CCallflowCache::Refresh plan = Cache().PlanRefresh(!m_session->IsOffline(), Worker().IsRunning());
    if (!plan.act)
        return;
    // However many rows came, the list's cost of them is the same: all are shown at once.
    m_model->SetRowCount(plan.count, plan.resetItems);
    if (plan.scrollToEnd)
        m_list->scrollToBottom();
}

// ---- selection, decode, copy, favourites ----

void CCallflowDeskFrm::OnSelectionChanged()
{
    // Decoding follows the selection only while the display is frozen and the pane is open, so a
    // running display starts no decoding from here.
    if (!Controller().IsDisplayFrozen() || !m_pane || m_pane->isHidden())
        return;
    const QModelIndex current = m_list->currentIndex();
    // The current row can be one the user has just deselected with Ctrl and a click, so being
    // current is not enough.
    if (current.isValid() && m_list->selectionModel()->isRowSelected(current.row(), {}))
        ShowDecodedText(static_cast<size_t>(current.row()));
}

void CCallflowDeskFrm::OnClicked(const QModelIndex& index)
{
    // Clicking the row that is already selected changes no selection, so the click is handled as
    // well to decode it again.
    if (!Controller().IsDisplayFrozen() || !m_pane || m_pane->isHidden() || !index.isValid())
        return;
    ShowDecodedText(static_cast<size_t>(index.row()));
}

void CCallflowDeskFrm::OnDoubleClicked(const QModelIndex&)
{
    const std::vector<size_t> rows = m_list->SelectedRows();
    if (rows.empty())
        return;
    // What is announced is the message's number and not its row, since a row index means something
    // only in this list. OnShowMessage goes the other way, from number to row.
    if (auto row = Cache().Row(rows.front()))
        Controller().AnnounceMessage(CCallflowCache::RowNumber(*row));
}

void CCallflowDeskFrm::ShowDecodedText(size_t row)
{
    auto packet = Cache().Row(row);
    // The row may have left the cache, or may carry no message to decode; either way the pane
    // keeps its text.
    if (!packet || packet->MsgId() == CCallflowPacket::kNoMessageId)
        return;
    m_session->Decode(CCallflowCache::RowNumber(*packet));
}

void CCallflowDeskFrm::OnDecodedText(uint64_t request)
{
    std::string text;
    // If the session has no text to hand over for this request, the pane goes on showing what it
    // has.
    if (m_pane && m_session->TakeDecodedText(request, text))
        m_pane->SetText(text);
}

void CCallflowDeskFrm::OnShowAsn1Pane()
{
    if (!m_pane)
        return;
    m_pane->show();
    m_pane->raise();
    // A hidden pane got no text while the selection moved, so the selected row is decoded now,
    // whether the display is frozen or not.
    const std::vector<size_t> rows = m_list->SelectedRows();
    if (!rows.empty())
        ShowDecodedText(rows.front());
}

std::string CCallflowDeskFrm::CopySelectedRows()
{
    if (!m_list)
        return {};
    const std::vector<size_t> rows = m_list->SelectedRows();
    if (rows.empty())
        return {};
    // An empty selection returned above, leaving the clipboard and the last copy as they were. The
    // text is kept and returned even when there is no clipboard to put it on.
    m_lastCopy = Cache().CopyText(rows, ColumnCount());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(m_lastCopy));
    else
        ZLOG_INFO("Cannot open the Clipboard");
    return m_lastCopy;
}

void CCallflowDeskFrm::OnAddToFavorite()
{
    std::vector<int> ids;
    for (size_t row : m_list->SelectedRows())
        if (auto packet = Cache().Row(row))
            ids.push_back(packet->MsgId());
    if (!Controller().AddToFavorites(ids))
        m_manager.Services().notifier.ShowMessage(kSelectFirstText, CallflowDeskManager::kName,
                                                  INotifier::Information);
}

void CCallflowDeskFrm::OnContextMenu(const QPoint& at)
{
    // popup returns at once, so the menu must outlive this function: it is on the heap and deletes
    // itself when closed. Its entries are enabled as things stand at opening, and OnCommand checks
    // again when one is chosen.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ContextEntry& entry : kContextMenu) {
        if (!entry.label) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(entry.label));
        action->setData(entry.command);
        action->setEnabled(IsCommandEnabled(entry.command));
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { OnCommand(action->data().toUInt()); });
    // For a scrolling view the position is given in the viewport's coordinates, so it is mapped
    // from there; mapping from the list would be off by its header and frame.
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

// ---- dialogs ----

void CCallflowDeskFrm::OnFind()
{
    if (m_findDlg) {
        m_findDlg->raise();
        m_findDlg->activateWindow();
        return;
    }
    const std::vector<size_t> selected = m_list->SelectedRows();
    // The search starts below the first selected row: with row 4 selected it begins at 5, with
    // none at 0.
    m_find.SetNextRow(selected.empty() ? 0 : static_cast<long long>(selected.front()) + 1);
    m_findDlg = new CFindDlg(
        this, [this](const std::string& text, bool up, bool matchCase) { return FindStep(text, up, matchCase); },
        [this] {
            m_manager.Services().notifier.ShowMessage(CCallflowFind::kEndText, CallflowDeskManager::kName,
                                                      INotifier::Information);
        });
    m_findDlg->setAttribute(Qt::WA_DeleteOnClose);
    m_findDlg->SetHistory(m_find.History());
    m_findDlg->adjustSize();
    // In the middle, its bottom at the frame's half height.
    const QPoint at((width() - m_findDlg->width()) / 2, height() - height() / 2 - m_findDlg->height());
    // The point is worked out inside the frame and a window moves in screen coordinates. For a
    // frame of 800 by 600 and a dialog of 300 by 100 it is (250, 200), which puts the bottom edge
    // at 300.
    m_findDlg->move(mapToGlobal(at));
    m_findDlg->show();
}

bool CCallflowDeskFrm::FindStep(const std::string& text, bool up, bool matchCase)
{
    const std::vector<size_t> selected = m_list->SelectedRows();
    const int column = CCallflowFind::SearchColumn(m_manager.Services().database.CheckDataFormat());
    const int columns = ColumnCount();
    // Only the rows the list shows are searched, since only those can be selected; -1 says that
    // nothing is selected. A row no longer in the cache is searched as empty text.
    const long long row = m_find.FindNextMatch(
        text, up, matchCase, selected.empty() ? -1 : static_cast<long long>(selected.front()),
        static_cast<size_t>(m_model ? m_model->rowCount() : 0), [this, column, columns](size_t i) {
            bool has = false;
            auto packet = Cache().Row(i);
            return packet ? CCallflowCache::CellText(*packet, column, columns, has) : std::string();
        });
    // Done before the result is looked at, so a text that was not found is offered again as well.
    if (m_findDlg)
        m_findDlg->SetHistory(m_find.History());
    if (row < 0)
        return false;
    m_list->SelectOnly(static_cast<int>(row));
    return true;
}

void CCallflowDeskFrm::OnShowNasAs()
{
    if (!m_nasAsDlg)
        return;
    if (m_hasFont)
        m_nasAsDlg->List().setFont(m_font);
    m_nasAsDlg->show();
    m_nasAsDlg->raise();
}

void CCallflowDeskFrm::SaveNasAs(NasAsSaveRows rows)
{
    const std::string path = AskSavePath("Text File (*.txt)", "txt");
    // An empty path means the user cancelled, and the rows are then simply dropped. Otherwise the
    // export's number goes to BeginWait, and OnExportDone finishes it.
    if (!path.empty())
        BeginWait(Exporter().SaveNasAs(path, std::move(rows)));
}

void CCallflowDeskFrm::OnShowFavorite()
{
    if (m_favoriteDlg)
        m_favoriteDlg->close();
    // Called directly so that the session closes the old favourites before OpenFavorites below
    // opens them again; it does no harm when no dialog was open.
    OnFavoriteClosed();
    m_favoriteDlg = new CFavoriteSignalDlg(
        this, m_session->OpenFavorites(), m_manager.Services().config, m_manager.Services().notifier,
        [this](uint64_t number) { OnShowMessage(number); }, [this] { PostFavoriteClosed(&m_events); });
    m_favoriteDlg->setWindowFlag(Qt::Window);
    if (m_hasFont)
        m_favoriteDlg->List().setFont(m_font);
    m_favoriteDlg->show();
}

void CCallflowDeskFrm::OnFavoriteClosed()
{
    m_session->CloseFavorites();
    // deleteLater leaves the dialog alive until control is back in the event loop, so code of its
    // own that is still running does not lose its object.
    if (m_favoriteDlg)
        m_favoriteDlg->deleteLater();
    m_favoriteDlg = nullptr;
}

// ---- exports ----

std::string CCallflowDeskFrm::AskSavePath(const char* filter, const char* suffix)
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromLatin1(filter));
    // A name typed without a suffix gets this one, so "trace" comes back as "trace.txt"; a name
    // that has a suffix keeps it.
    dialog.setDefaultSuffix(QString::fromLatin1(suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

void CCallflowDeskFrm::OnSaveAsText()
{
    // The session is told before the file box opens and again however it ends, by ChoiceCancelled
    // or SaveChosenText. Each answer may carry a play state to apply, so leaving early without
    // ChoiceCancelled would leave the choice open.
    ApplyPlayState(m_session->BeginChoosing());
    const std::string path = AskSavePath("Text File (*.txt)", "txt");
    if (path.empty()) {
        ApplyPlayState(m_session->ChoiceCancelled());
        return;
    }
    const CCallflowDeskSession::Started started = m_session->SaveChosenText(path, ColumnCount());
    if (started.firstWait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    ApplyPlayState(started.playState);
}

void CCallflowDeskFrm::OnExportPcap()
{
    const std::string path = AskSavePath("Pcap Files (*.pcap)", "pcap");
    if (!path.empty())
        BeginWait(Exporter().ExportPcap(path));
}

void CCallflowDeskFrm::OnRemoteTextQueued()
{
    // The message brings no path: the exporter already holds the queued job and finds it by its
    // kind. The other two queued exports work the same way.
    BeginWait(Exporter().StartQueued(CCallflowExporter::Kind::remoteText, ColumnCount()));
}

void CCallflowDeskFrm::OnCachedTextQueued()
{
    BeginWait(Exporter().StartQueued(CCallflowExporter::Kind::cachedText, ColumnCount()));
}

void CCallflowDeskFrm::OnRemotePcapQueued()
{
    BeginWait(Exporter().StartQueued(CCallflowExporter::Kind::remotePcap, ColumnCount()));
}

void CCallflowDeskFrm::BeginWait(uint64_t request)
{
    // Qt stacks override cursors and each one set needs its own restore. Only the first wait sets
    // one and only the end of the last takes it off, so two overlapping exports make one set and
    // one restore.
    if (m_session->BeginWait(request))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CCallflowDeskFrm::ApplyPlayState(int state)
{
    // The session answers with a negative number when the play state is to stay as it is.
    if (state >= 0)
        OnPlayStateChanged(state);
}

void CCallflowDeskFrm::OnExportDone(uint64_t request)
{
    const CCallflowDeskSession::Finished finished = m_session->TakeExport(request);
    if (!finished.taken)
        return;
    // The cursor and the play state are put right before the message box, which could otherwise
    // stand open under a wait cursor with the display still held.
    if (finished.waitsEnded)
        QApplication::restoreOverrideCursor();
    ApplyPlayState(finished.playState);
    const CCallflowExporter::Result& result = finished.result;
    if (result.showBox)
        m_manager.Services().notifier.ShowMessage(result.text, result.caption, result.icon);
}

// ---- commands and keys ----

void CCallflowDeskFrm::OnCommand(unsigned command)
{
    // Checked here too, since keys come this way without a menu and a menu may have been opened
    // before the state changed.
    if (!IsCommandEnabled(command))
        return;
    switch (command) {
    case StartRecord:
        // Starting, pausing, stopping and clearing are only requests to the controller; the list
        // and the timer are not touched here but in the handlers of the messages.
        Controller().RequestStart();
        break;
    case PauseRecord:
        Controller().RequestPause();
        break;
    case StopRecord:
        Controller().RequestStop();
        break;
    case ClearViewer:
        Controller().RequestClear();
        break;
    case Find:
        OnFind();
        break;
    case ShowNasAs:
        OnShowNasAs();
        break;
    case ShowFavorite:
        OnShowFavorite();
        break;
    case ShowAsn1Pane:
        OnShowAsn1Pane();
        break;
    case CopyRows:
        CopySelectedRows();
        break;
    case AddToFavorite:
        OnAddToFavorite();
        break;
    case SaveAsText:
        OnSaveAsText();
        break;
    case ExportPcap:
        OnExportPcap();
        break;
    default:
        break;
    }
}

bool CCallflowDeskFrm::IsCommandEnabled(unsigned command) const
{
    return m_session->IsCommandEnabled(command);
}

bool CCallflowDeskFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Sees the keys of the list and of the pane's text, where the filter is installed; returning
    // true keeps a handled key from reaching them.
    if (event->type() == QEvent::KeyPress && HandleKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool CCallflowDeskFrm::HandleKey(QObject* watched, QKeyEvent* key)
{
    if (!(key->modifiers() & Qt::ControlModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_F:
        // Online the key is passed on unhandled, so the widget or a shortcut elsewhere can still
        // use it.
        if (!m_session->IsOffline())
            return false;
        OnCommand(Find);
        return true;
    case Qt::Key_C:
        // Copy depends on where the focus is: in the pane it takes the marked text, in the list
        // the selected rows.
        if (m_pane && watched == &m_pane->Edit())
            m_pane->Edit().copy();
        else
            CopySelectedRows();
        return true;
    case Qt::Key_S:
        return true; // swallowed
    default:
        return false;
    }
}
