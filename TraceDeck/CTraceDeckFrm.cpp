#include "CTraceDeckFrm.h"

#include "CConvertLogProgress.h"
#include "CDisp3gppPane.h"
#include "CDlgGotoIndex.h"
#include "CDlgSaveColumns.h"
#include "CNvmFilePane.h"
#include "COmnitraceListCtrl.h"
#include "CQtFileDialogs.h"
#include "CSuePane.h"
#include "CSueTreeCtrl.h"
#include "CTraceDeckToolbar.h"
#include "CTraceDeckView.h"
#include "TraceDeckManager.h"
#include "common/CDocument.h"
#include "core/CImcBulidIn.h"
#include "core/CListColumn.h"
#include "core/CLog.h"
#include "core/CNvmImageBrowser.h"
#include "core/CTextLogSavedJob.h"
#include "core/CTraceDeckController.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "Sue/CSueDataManager.h"
#include "ui/CModuleManager.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>

#include <ctime>
#include <exception>

namespace {

// The menu's export commands.
constexpr unsigned kSaveAllAsText = 31017;
constexpr unsigned kSaveAllAsCsv = 31018;

struct PaneRow {
    const char* caption;
    const char* id;
};
constexpr PaneRow kPanes[CTraceDeckPaneKeys::kPaneCount] = {
    {"ASN1/NAS", "31053"}, {"Structure", "31057"}, {"Nvm List", "31058"}};

} // namespace

CTraceDeckFrm::CTraceDeckFrm(TraceDeckManager& manager, QWidget* parent) : QMainWindow(parent), m_manager(manager)
{
    m_manager.AddFrame(this);
    m_pageTimer.setInterval(CTraceDeckController::kPageTimerMs);
    connect(&m_pageTimer, &QTimer::timeout, this, [this] {
        if (m_controller)
            m_controller->OnPageTimer();
    });
}

CTraceDeckFrm::~CTraceDeckFrm()
{
    SaveState();
    m_pageTimer.stop();
    if (m_controller)
        m_controller->Close();
    m_controller.reset();
    m_manager.RemoveFrame(this);
}

void CTraceDeckFrm::AttachView(CTraceDeckView& view)
{
    if (m_started)
        return;
    m_started = true;
    m_list = &view.List();
    m_doc = &view.Document();
    statusBar()->showMessage(QString());
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    LoadStartModule();
    CreatePanes();
    auto* gotoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(gotoKey, &QShortcut::activated, this, &CTraceDeckFrm::ShowGotoDialog);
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
    if (const auto current = columns.CurrentColumns())
        for (size_t i = 0; i < current->size(); ++i)
            header.push_back({(*current)[i].Name, static_cast<int>(i), (*current)[i].Width & 0xFFFF});
    m_list->SetHeader(header);
    m_list->SetColumnMenu(columns.Menu());
    m_list->SetOwner(this);
    m_list->SetNotifier(&m_manager.Notifier());
    m_list->SetColCount(static_cast<int>(columns.Catalogue().size()));
    m_list->InitFont(m_manager.Config());

    m_controller = std::make_unique<CTraceDeckController>(m_manager.Services(), m_manager.Config(), *this);
    m_controller->Start();
    m_progress = new CConvertLogProgress(m_manager.Notifier(), this);
    m_progress->hide();
    if (CTextLogSavedJob* job = m_controller->SaveJob())
        job->AddListener(m_progress);
}

void CTraceDeckFrm::CreatePanes()
{
    CXMLAdapter& config = m_manager.Config();
    CBankWrapper& database = m_manager.Services().database;
    m_nvmBrowser = std::make_unique<CNvmImageBrowser>(
        CNvmImageBrowser::ConfiguredProgram(config), CAppPaths::DataSubDir("temp"),
        [&database](const std::string& title, std::string& name) { return database.GetNvmStructName(title, name); });
    m_fileDialogs = std::make_unique<CQtFileDialogs>();
    m_textPane = new CDisp3gppPane(this);
    m_structPane = new CSuePane(m_manager.Sue(), m_manager.Notifier(), this);
    m_nvmPane = new CNvmFilePane(*m_nvmBrowser, *m_fileDialogs, m_manager.Notifier(), this);
    m_nvmPane->SetStructPane(m_structPane);
    m_structPane->SetHexDisplay(m_controller->HexDisplay());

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
    ApplyListFont();
}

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
    const QFont font = m_list ? m_list->font() : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (m_textPane)
        m_textPane->SetPaneFont(font);
    if (m_structPane) {
        m_structPane->Tree().setFont(font);
        m_structPane->Tree().ApplyFontRowHeight();
    }
    if (m_nvmPane)
        m_nvmPane->SetTreeFont(&font);
}

void CTraceDeckFrm::SaveState()
{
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
        CTraceDeckPaneKeys::Save(config, pane,
                                 {dock->widget() ? dock->widget()->width() : dock->width(), visible,
                                  visible && m_autoHidden[static_cast<size_t>(pane)]});
    }
    if (m_controller && m_structPane)
        config.SetBool("Common\\HexadecimalDisplay", m_structPane->HexDisplay());
    config.Flush();
    if (m_list)
        m_manager.Services().columns.ApplyHeader(m_list->Header());
}

QString CTraceDeckFrm::StatusText() const
{
    return statusBar()->currentMessage();
}

void CTraceDeckFrm::RunCommand(unsigned command)
{
    if (!m_controller)
        return;
    switch (command) {
    case CTraceDeckToolbar::FileStart:
        m_controller->FileStart();
        break;
    case CTraceDeckToolbar::PreviousPage:
        m_controller->PrevPage();
        break;
    case CTraceDeckToolbar::NextPage:
        m_controller->NextPage();
        break;
    case CTraceDeckToolbar::FileEnd:
        m_controller->FileEnd();
        break;
    case kSaveAllAsText:
        m_controller->SaveAll(CTextLogSavedJob::kText);
        break;
    case kSaveAllAsCsv:
        m_controller->SaveAll(CTextLogSavedJob::kCsv);
        break;
    default:
        break;
    }
}

void CTraceDeckFrm::ShowGotoDialog()
{
    CDlgGotoIndex dialog(m_manager.Notifier(), this);
    if (dialog.exec() == QDialog::Accepted && m_controller)
        m_controller->GoTo(dialog.Index());
}

// ---- activation

void CTraceDeckFrm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_tab)
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* tab = qobject_cast<QMdiSubWindow*>(w)) {
            m_tab = tab;
            if (QMdiArea* area = tab->mdiArea()) {
                connect(area, &QMdiArea::subWindowActivated, this,
                        [this](QMdiSubWindow* active) { OnMDIActivate(active && active == m_tab); });
                OnMDIActivate(area->activeSubWindow() == tab);
            }
            break;
        }
    }
}

void CTraceDeckFrm::OnMDIActivate(bool active)
{
    try {
        if (active == m_active)
            return;
        m_active = active;
        if (QToolBar* toolBar = m_manager.ToolBar())
            m_manager.Manager().ShowToolBar(toolBar, active ? 1 : 0);
    } catch (const std::exception& e) {
        ZLOG_ERROR("crash at OnMDIActivate, reason:%s", e.what());
    }
}

// ---- ITraceDeckView

void CTraceDeckFrm::ClearList()
{
    m_list->ClearStorage();
    m_list->Model().Clear();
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
    const QModelIndex target = m_list->Model().index(scrollTo, 0);
    if (target.isValid())
        m_list->scrollTo(target);
    const QModelIndex index = m_list->Model().index(row, 0);
    if (!index.isValid())
        return;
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
    const int row = m_list->rowAt(0);
    return row < 0 ? 0 : row;
}

int CTraceDeckFrm::RowsPerPage() const
{
    const int height = m_list->RowHeight() > 0 ? m_list->RowHeight() : 1;
    return m_list->viewport()->height() / height;
}

void CTraceDeckFrm::HideColumn(const std::string& name)
{
    for (const DefMenu& entry : m_list->ColumnMenu())
        if (entry.Name == name && entry.Shown) {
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
    // The toolbar's and the menu's enabled states follow the controller's enablers when the
    // commands are wired; nothing else is shown from them.
}

bool CTraceDeckFrm::StartPageTimer(int milliseconds)
{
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
    localtime_r(&now, &local);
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
    if (m_progress)
        m_progress->ShowFor(path);
}

// ---- IOmnitraceListOwner

void CTraceDeckFrm::OnHeaderChanged(const std::vector<HeaderItem>& header)
{
    m_manager.Services().columns.ApplyHeader(header);
}

void CTraceDeckFrm::OnCellClicked(const std::string&, int row)
{
    if (m_controller)
        m_controller->ShowPosition(m_controller->RowNumber(row));
}

void CTraceDeckFrm::OnShowMessage(uint64_t messageNo)
{
    if (!m_controller || (m_controller->IsOnline() && m_controller->GetRunState() != CTraceDeckController::kHalted))
        return;
    CImcBulidIn().SyncMessage(messageNo, CTraceDeckController::kModuleName, 0);
}

void CTraceDeckFrm::OnContextMenu(const QPoint&, int) {}
