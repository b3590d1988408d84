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
#include "core/CCallflowDecoder.h"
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
const std::vector<std::string> kFourColumns{"Index", "UETime", "Message", "PCTime"};
constexpr int kTypeColumn = 2;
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
      m_worker(std::make_unique<CCallflowDeskWorker>(manager.Services(), m_cache)),
      m_controller(std::make_unique<CCallflowDeskController>(manager.Services(), *m_worker, m_events)),
      m_decoder(std::make_unique<CCallflowDecoder>(manager.Services().database, m_events)),
      m_exporter(std::make_unique<CCallflowExporter>(manager.Services(), *m_worker, m_events))
{
    m_events.Create(this);
    m_controller->SetExporter(m_exporter.get());
    m_worker->SetNasAsSink(&m_nasAsRows);
    setObjectName(QStringLiteral("CallflowDeskFrm"));
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CCallflowDeskFrm::Refresh);
}

CCallflowDeskFrm::~CCallflowDeskFrm()
{
    try {
        m_timer.stop();
        // Nothing may post to the frame once it is gone: the IMC endpoint and the threads stop first.
        m_controller->Stop();
        if (m_favoriteReader)
            m_favoriteReader->Stop();
        m_exporter.reset();
        m_decoder.reset();
        m_worker->StopWorker();
        if (m_created)
            SaveCfgFile();
        // The NAS/AS rows of a long capture, millions of them, are freed on the module's thread:
        // here they would hold the window's close for half a second. No row comes any more.
        uint64_t generation = 0;
        m_manager.Release().Release(m_nasAsRows.Take(generation));
        delete m_nasAsDlg;
        m_nasAsDlg = nullptr;
        ZLOG_INFO("OnDestroy frame! ");
    } catch (const std::exception& e) {
        ZLOG_WARNING("error at on destroy, reason : %s", e.what());
    }
    if (!m_waiting.empty())
        QApplication::restoreOverrideCursor();
    if (m_active)
        m_manager.ModuleManager().ShowToolBar(m_manager.ToolBar(), 0);
    m_manager.FrameGone(this);
    m_controller.reset();
    m_worker.reset();
}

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
    m_created = true;
    auto* view = qobject_cast<CCallflowDeskView*>(centralWidget());
    if (!view || !view->List()) {
        ZLOG_ERROR("the signalling viewer's frame has no view");
        return;
    }
    m_list = view->List();
    m_document = &view->Document();
    m_model = new CCallflowListModel(m_cache, this);
    m_model->SetColumns(kFourColumns);
    m_list->SetModel(m_model);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CCallflowDeskFrm::OnContextMenu);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CCallflowDeskFrm::OnSelectionChanged);
    connect(m_list, &QAbstractItemView::clicked, this, &CCallflowDeskFrm::OnClicked);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CCallflowDeskFrm::OnDoubleClicked);
    m_list->installEventFilter(this);

    LoadConfigFile();
    m_nasAsDlg = new CShowNasAsDlg(
        this, m_nasAsRows, [this](uint64_t number) { OnShowMessage(number); },
        [this](NasAsSaveRows rows) { SaveNasAs(std::move(rows)); },
        [&release = m_manager.Release()](std::vector<NasAsBatch> rows) { release.Release(std::move(rows)); },
        CNasAsRowList::MaxRows(!m_worker->IsOffline()));
    m_nasAsDlg->setWindowFlag(Qt::Window);
    m_nasAsDlg->hide();
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    CreatePane();
    m_controller->Start();
    if (!m_worker->IsOffline())
        m_worker->RestartWorker();
    m_controller->SyncInitialState();
    m_timer.start();

    m_tab = CDocumentTemplate::ParentFrame(m_list);
    if (m_tab && m_tab->mdiArea()) {
        connect(m_tab->mdiArea(), &QMdiArea::subWindowActivated, this, &CCallflowDeskFrm::OnActivated);
        OnActivated(m_tab->mdiArea()->activeSubWindow());
    }
}

void CCallflowDeskFrm::LoadConfigFile()
{
    CCallflowDeskConfig::Load(m_manager.Services().config, m_model->Columns(), m_settings);
    m_worker->SetOffline(m_settings.offline);
    m_worker->SetCurrentDevice(m_settings.currentDevice);
    if (!m_settings.offline)
        m_cache.SetTextLogCaching(m_settings.cacheTextLog);
    m_list->SetColumnPercents(m_settings.percents);
    ApplyFont(m_settings.fontName, m_settings.fontSize);
}

void CCallflowDeskFrm::SaveCfgFile()
{
    if (!m_list || !m_model || !m_pane)
        return;
    CCallflowDeskConfig::Snapshot snapshot;
    snapshot.currentDevice = m_worker->GetCurrentDevice();
    // The shares the list keeps, not widths measured now: a list that was never laid out
    // (a viewer closed without being shown) has no widths worth keeping.
    const std::vector<int>& percents = m_list->ColumnPercents();
    for (int i = 0; i < m_model->columnCount() && i < static_cast<int>(percents.size()); ++i)
        snapshot.columns.emplace_back(m_model->Columns()[static_cast<size_t>(i)], percents[static_cast<size_t>(i)]);
    snapshot.paneWidth = m_pane->width();
    snapshot.paneVisible = !m_pane->isHidden();
    snapshot.paneAutoHide = m_settings.paneAutoHide;
    CCallflowDeskConfig::Save(m_manager.Services().config, snapshot);
}

void CCallflowDeskFrm::CreatePane()
{
    m_pane = new CAsn1NasPane(CCallflowList::kBackColor, this);
    m_pane->setAllowedAreas(Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_pane);
    resizeDocks({m_pane}, {std::max(m_settings.paneWidth, 50)}, Qt::Horizontal);
    // An auto-hide pane is docked and shown: this frame has no auto-hide edge.
    m_pane->setVisible(m_settings.paneVisible || m_settings.paneAutoHide);
    m_pane->Edit().installEventFilter(this);
    if (m_hasFont)
        m_pane->SetPaneFont(m_font);
}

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
    if (m_controller->TakeFontRequest(face, size))
        ApplyFont(face, size);
}

void CCallflowDeskFrm::OnActivated(QMdiSubWindow* window)
{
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
    if (m_model && m_worker->IsOffline() && !newlyLoaded)
        m_model->SetRowCount(0, true);
    const bool typeColumn = m_controller->OnChangeDatabase(newlyLoaded);
    if (!m_model)
        return;
    if (typeColumn && ColumnCount() < CCallflowCache::kFiveColumns) {
        m_model->InsertColumn(kTypeColumn, "Type");
        // 100 pixels of the list as it shows; a list not laid out yet takes the fitted share.
        const int percent = m_list->isVisible() && m_list->ListWidth() >= kTypeWidth
                                ? CCallflowDeskConfig::MeasuredPercent(kTypeWidth, m_list->ListWidth())
                                : CCallflowDeskConfig::FitPercents(m_model->Columns())[kTypeColumn];
        m_list->InsertColumnPercent(kTypeColumn, percent);
        if (!CCallflowDeskConfig::FitsList(m_list->ColumnPercents(), static_cast<size_t>(ColumnCount())))
            m_list->FitColumns();
    } else if (!typeColumn && ColumnCount() > CCallflowCache::kFourColumns) {
        m_model->RemoveColumn(kTypeColumn);
        m_list->RemoveColumnPercent(kTypeColumn);
    }
}

void CCallflowDeskFrm::SetDocTitle()
{
    if (!m_worker->IsOffline())
        return;
    const std::string name = std::filesystem::path(m_worker->GetLogFileName()).filename().string();
    if (name.empty() || !m_document)
        return;
    const std::string title = std::string(CallflowDeskManager::kName) + " - " + name;
    m_document->SetTitle(title);
    setWindowTitle(QString::fromStdString(title));
    ZLOG_INFO("SetDocTitle :%s ", name.c_str());
}

void CCallflowDeskFrm::ClearMessages()
{
    if (m_model)
        m_model->SetRowCount(0, true);
    m_worker->ClearMessages();
}

void CCallflowDeskFrm::ResetList()
{
    if (m_model)
        m_model->SetRowCount(0, true);
    m_worker->ResetList();
}

void CCallflowDeskFrm::OnShowMessage(uint64_t number)
{
    const int rows = m_model ? m_model->rowCount() : 0;
    if (rows <= 0)
        return;
    long long row = m_cache.FindRow(number);
    row = std::clamp<long long>(row, 0, rows - 1);
    if (m_tab)
        m_manager.ModuleManager().ActivateFrame(m_tab);
    m_list->SelectOnly(static_cast<int>(row));
}

void CCallflowDeskFrm::OnPlayStateChanged(int state)
{
    using Change = CCallflowDeskController::PlayChange;
    switch (m_controller->ApplyPlayState(state)) {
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
            m_model->SetRowCount(m_cache.Size(), true);
            if (!m_worker->IsOffline() && m_model->rowCount() > 0)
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
    m_worker->RestartWorker();
    // A newly loaded log: the favourites dialog reads it from its start.
    if (m_favoriteReader && m_worker->IsOffline())
        m_favoriteReader->SetLogFile(m_worker->GetLogFileName());
}

void CCallflowDeskFrm::OnReloadLog()
{
    if (m_model && m_worker->IsOffline())
        m_model->SetRowCount(0, true);
    m_worker->ReloadLogFile();
}

void CCallflowDeskFrm::Refresh()
{
    if (!m_model)
        return;
    const CCallflowCache::Refresh plan = m_cache.PlanRefresh(!m_worker->IsOffline(), m_worker->IsRunning());
    if (!plan.act)
        return;
    m_model->SetRowCount(plan.count, plan.resetItems);
    if (plan.scrollToEnd)
        m_list->scrollToBottom();
}

// ---- selection, decode, copy, favourites ----

void CCallflowDeskFrm::OnSelectionChanged()
{
    if (!m_controller->IsDisplayFrozen() || !m_pane || m_pane->isHidden())
        return;
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid() && m_list->selectionModel()->isRowSelected(current.row(), {}))
        ShowDecodedText(static_cast<size_t>(current.row()));
}

void CCallflowDeskFrm::OnClicked(const QModelIndex& index)
{
    if (!m_controller->IsDisplayFrozen() || !m_pane || m_pane->isHidden() || !index.isValid())
        return;
    ShowDecodedText(static_cast<size_t>(index.row()));
}

void CCallflowDeskFrm::OnDoubleClicked(const QModelIndex&)
{
    const std::vector<size_t> rows = m_list->SelectedRows();
    if (rows.empty())
        return;
    if (auto row = m_cache.Row(rows.front()))
        m_controller->AnnounceMessage(CCallflowCache::RowNumber(*row));
}

void CCallflowDeskFrm::ShowDecodedText(size_t row)
{
    auto packet = m_cache.Row(row);
    if (!packet || packet->MsgId() == CCallflowPacket::kNoMessageId)
        return;
    m_decoder->Request(CCallflowCache::RowNumber(*packet));
}

void CCallflowDeskFrm::OnDecodedText(uint64_t request)
{
    std::string text;
    if (m_pane && m_decoder && m_decoder->TakeResult(request, text))
        m_pane->SetText(text);
}

void CCallflowDeskFrm::OnShowAsn1Pane()
{
    if (!m_pane)
        return;
    m_pane->show();
    m_pane->raise();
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
    m_lastCopy = m_cache.CopyText(rows, ColumnCount());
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
        if (auto packet = m_cache.Row(row))
            ids.push_back(packet->MsgId());
    if (!m_controller->AddToFavorites(ids))
        m_manager.Services().notifier.ShowMessage(kSelectFirstText, CallflowDeskManager::kName,
                                                  INotifier::Information);
}

void CCallflowDeskFrm::OnContextMenu(const QPoint& at)
{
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
    m_findDlg->move(mapToGlobal(at));
    m_findDlg->show();
}

bool CCallflowDeskFrm::FindStep(const std::string& text, bool up, bool matchCase)
{
    const std::vector<size_t> selected = m_list->SelectedRows();
    const int column = CCallflowFind::SearchColumn(m_manager.Services().database.CheckDataFormat());
    const int columns = ColumnCount();
    const long long row = m_find.FindNextMatch(
        text, up, matchCase, selected.empty() ? -1 : static_cast<long long>(selected.front()),
        static_cast<size_t>(m_model ? m_model->rowCount() : 0), [this, column, columns](size_t i) {
            bool has = false;
            auto packet = m_cache.Row(i);
            return packet ? CCallflowCache::CellText(*packet, column, columns, has) : std::string();
        });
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
    if (!path.empty())
        BeginWait(m_exporter->SaveNasAs(path, std::move(rows)));
}

void CCallflowDeskFrm::OnShowFavorite()
{
    if (m_favoriteDlg)
        m_favoriteDlg->close();
    OnFavoriteClosed();
    m_favoriteReader = std::make_shared<CFavoriteReader>(m_manager.Services().favorites);
    m_favoriteDlg = new CFavoriteSignalDlg(
        this, m_favoriteReader, m_manager.Services().config, m_manager.Services().notifier,
        [this](uint64_t number) { OnShowMessage(number); }, [this] { PostFavoriteClosed(&m_events); });
    m_favoriteDlg->setWindowFlag(Qt::Window);
    if (m_worker->IsOffline()) {
        m_favoriteReader->SetLogFile(m_worker->GetLogFileName());
    } else {
        m_favoriteReader->SetLive(true);
        m_worker->SetFavoriteSink(m_favoriteReader);
    }
    if (m_hasFont)
        m_favoriteDlg->List().setFont(m_font);
    m_favoriteDlg->show();
}

void CCallflowDeskFrm::OnFavoriteClosed()
{
    m_worker->SetFavoriteSink(nullptr);
    if (m_favoriteReader)
        m_favoriteReader->Stop();
    m_favoriteReader.reset();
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
    dialog.setDefaultSuffix(QString::fromLatin1(suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

void CCallflowDeskFrm::OnSaveAsText()
{
    // The live display holds still while the user chooses; it runs again afterwards if it ran.
    const bool wasRunning = !m_worker->IsOffline() && m_controller->GetCommands().pause;
    if (wasRunning)
        OnPlayStateChanged(CAPTURE_PAUSE);
    const std::string path = AskSavePath("Text File (*.txt)", "txt");
    if (path.empty()) {
        if (wasRunning)
            OnPlayStateChanged(CAPTURE_START);
        return;
    }
    const uint64_t request = m_exporter->SaveListText(path, ColumnCount());
    BeginWait(request);
    m_waiting[request] = wasRunning;
}

void CCallflowDeskFrm::OnExportPcap()
{
    const std::string path = AskSavePath("Pcap Files (*.pcap)", "pcap");
    if (!path.empty())
        BeginWait(m_exporter->ExportPcap(path));
}

void CCallflowDeskFrm::OnRemoteTextQueued()
{
    BeginWait(m_exporter->StartQueued(CCallflowExporter::Kind::remoteText, ColumnCount()));
}

void CCallflowDeskFrm::OnCachedTextQueued()
{
    BeginWait(m_exporter->StartQueued(CCallflowExporter::Kind::cachedText, ColumnCount()));
}

void CCallflowDeskFrm::OnRemotePcapQueued()
{
    BeginWait(m_exporter->StartQueued(CCallflowExporter::Kind::remotePcap, ColumnCount()));
}

void CCallflowDeskFrm::BeginWait(uint64_t request)
{
    if (request == 0)
        return;
    if (m_waiting.empty())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waiting.emplace(request, false);
}

void CCallflowDeskFrm::OnExportDone(uint64_t request)
{
    CCallflowExporter::Result result;
    if (!m_exporter->TakeResult(request, result))
        return;
    if (auto it = m_waiting.find(request); it != m_waiting.end()) {
        const bool resume = it->second;
        m_waiting.erase(it);
        if (m_waiting.empty())
            QApplication::restoreOverrideCursor();
        if (resume)
            OnPlayStateChanged(CAPTURE_START);
    }
    if (result.showBox)
        m_manager.Services().notifier.ShowMessage(result.text, result.caption, result.icon);
}

// ---- commands and keys ----

void CCallflowDeskFrm::OnCommand(unsigned command)
{
    if (!IsCommandEnabled(command))
        return;
    switch (command) {
    case StartRecord:
        m_controller->RequestStart();
        break;
    case PauseRecord:
        m_controller->RequestPause();
        break;
    case StopRecord:
        m_controller->RequestStop();
        break;
    case ClearViewer:
        m_controller->RequestClear();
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
    const CCallflowDeskController::Commands commands = m_controller->GetCommands();
    // Offline there is no capture to record: the record commands would only clear the
    // saved log's rows and wait for live ones.
    const bool online = !m_worker->IsOffline();
    switch (command) {
    case StartRecord:
        return online && commands.start;
    case PauseRecord:
        return online && commands.pause;
    case StopRecord:
        return online && commands.stop;
    case Find:
        return m_worker->IsOffline();
    case ExportPcap:
        // Online only while the live display is paused or stopped.
        return m_worker->IsOffline() || commands.start;
    case SaveAsText:
    case ShowNasAs:
    case ShowFavorite:
    case ClearViewer:
    case ShowAsn1Pane:
    case CopyRows:
    case AddToFavorite:
        return true;
    default:
        return false;
    }
}

bool CCallflowDeskFrm::eventFilter(QObject* watched, QEvent* event)
{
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
        if (!m_worker->IsOffline())
            return false;
        OnCommand(Find);
        return true;
    case Qt::Key_C:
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
