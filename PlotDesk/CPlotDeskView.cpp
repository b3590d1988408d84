/*
 * Joins the window side of a graph tab to its controller. Messages and commands go in to the
 * controller, which calls back through the private window interface to build the grid, set titles
 * and run the timer; each timer tick then pulls a batch of new data from the controller into the
 * grid. The grid exists only after CreateGrid, so the methods that use it test for it first and
 * answer false, null or -1 without one.
 */
#include "CPlotDeskView.h"

#include "CDlgExportSeriesInfo.h"
#include "CWaitDialog.h"
#include "Graph/CGraph1.h"
#include "PlotDeskManager.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "platform/CAppPaths.h"
#include "ui/CGUIWindow.h"

#include <QMainWindow>
#include <QMdiSubWindow>

#include <climits>

CPlotDeskView::CPlotDeskView(CDocument& doc, PlotDeskManager& manager) : m_doc(doc), m_manager(manager)
{
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("CPlotDeskView { background: #1e1e1e; }"));
    IGraphViewRequests::BindMessages(m_messages, *this);
    ISerieMouseEvents::BindMessages(m_messages, *this);
    connect(&m_timer, &QTimer::timeout, this, &CPlotDeskView::OnRefreshTimer);
    m_controller = std::make_unique<CPlotDeskViewController>(manager.ViewServices(CGUIWindow::Factory()),
                                                             static_cast<IPlotDeskViewWindow&>(*this));
    // Called once m_controller is assigned, since callbacks such as SetTimer look at that pointer
    // and the view's accessors go through it.
    m_controller->OnInitialUpdate();
}

// The order matters. The timer stops first, so no tick reaches a controller that is closing down.
// The wait dialog goes before the controller because its check reads the controller's exporter,
// and the controller goes before the grid it drives.
CPlotDeskView::~CPlotDeskView()
{
    m_timer.stop();
    m_controller->OnDestroy();
    delete m_wait.data();
    m_controller.reset();
    m_grid.reset();
    ZLOG_AS(LL_INFO, "CPlotDeskView::PostNcDestroy", "PostNcDestroy Done");
}

bool CPlotDeskView::event(QEvent* event)
{
    return m_messages.Dispatch(event) || QWidget::event(event);
}

void CPlotDeskView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// ---- requests ----

LRESULT CPlotDeskView::OnShowSeries(uint32_t layout, const std::string& series)
{
    return m_controller->OnShowSeries(layout, series);
}

LRESULT CPlotDeskView::OnShowGroup(uint32_t layout, const std::vector<std::string>& nameAndSeries)
{
    return m_controller->OnShowSeriesInPane(layout, nameAndSeries);
}

LRESULT CPlotDeskView::OnShowApm(uint32_t, const std::string& name)
{
    return m_controller->OnShowList(name);
}

LRESULT CPlotDeskView::OnSerieMouseEvent(CMessageRef<CSerieMouseEventMessage> message)
{
    // An empty reference is dropped here, as the controller takes the message itself and not a
    // pointer; the answer is 0 either way.
    if (message)
        m_controller->OnSerieMouseEvent(*message);
    return 0;
}

// ---- commands and export ----

void CPlotDeskView::OnCommand(unsigned command)
{
    // Saving needs a dialog with this view as its parent, so it is handled here; the controller
    // gets the other commands.
    if (command == CPlotDeskViewController::SaveCsv)
        OnExport();
    else
        m_controller->OnCommand(command);
}

CDlgExportSeriesInfo* CPlotDeskView::MakeExportDialog()
{
    return new CDlgExportSeriesInfo(m_controller->ExportNames(), CAppPaths::ProgramDir(), m_manager.Notifier(), this);
}

void CPlotDeskView::OnExport()
{
    std::unique_ptr<CDlgExportSeriesInfo> dialog(MakeExportDialog());
    if (dialog->exec() == QDialog::Accepted)
        RunExport(dialog->ChosenNames(), dialog->ChosenFolder());
}

// Returns at once with the export still running; the wait dialog's check watches for its end. The
// dialog is a child of this view and is also tracked by a guarded pointer, which turns null if the
// dialog is deleted elsewhere.
CWaitDialog* CPlotDeskView::RunExport(const std::vector<std::string>& names, const std::string& folder)
{
    // A wait dialog left from an earlier export would go on to watch the new one, so it is removed
    // before the start.
    delete m_wait.data();
    m_controller->StartExport(names, folder);
    auto* wait = new CWaitDialog(this);
    wait->SetCaption(QString::fromUtf8(kExportCaption));
    wait->SetFinishedCheck([this] {
        CSeriesCsvExporter& exporter = m_controller->Exporter();
        if (exporter.IsRunning())
            return false;
        // The outcome is read once the exporter has stopped, so a folder that could not be used is
        // reported at the end of the run.
        if (exporter.LastOutcome().noFolder)
            m_manager.Notifier().ShowMessage(CSeriesCsvExporter::kNoFolderText, CDlgExportSeriesInfo::kCaption,
                                             INotifier::Error);
        return true;
    });
    wait->StartTimer(kWaitTickMs);
    wait->show();
    m_wait = wait;
    return wait;
}

// ---- the tick ----

void CPlotDeskView::OnRefreshTimer()
{
    // Taken before the test for a grid, so the controller is asked on each tick, and without a
    // grid the batch is dropped.
    CPlotDeskViewController::Batch batch = m_controller->TakeBatch();
    if (!m_grid)
        return;
    if (!batch.points.empty())
        m_grid->AddPoints(batch.points);
    if (!batch.cells.empty())
        m_grid->UpdateCells(batch.cells);
}

// ---- the window the controller drives ----

void CPlotDeskView::CreateGrid(std::uint64_t maxPoints)
{
    m_grid = std::make_unique<CGraph1>(this, rect());
    m_grid->SetMaxPoints(maxPoints);
}

const CGraphGridModel* CPlotDeskView::Model() const
{
    return m_grid ? &m_grid->Model() : nullptr;
}

void CPlotDeskView::RemovePane(int row, int column)
{
    if (m_grid)
        m_grid->RemovePane(row, column);
}

bool CPlotDeskView::AddChart(int row, int column)
{
    return m_grid && m_grid->AddChart(row, column, "");
}

bool CPlotDeskView::SetLinkKey(int row, int column)
{
    return m_grid && m_grid->SetLinkKey(row, column);
}

bool CPlotDeskView::CreatePaneAxes(int row, int column, const AxisConfig& x, const AxisConfig& y)
{
    return m_grid && m_grid->CreatePaneAxes(row, column, x, y);
}

int CPlotDeskView::AddSerie(int number, int row, int column, const SerieConfig& config)
{
    // Without a grid the answer is -1.
    return m_grid ? m_grid->AddSerie(number, row, column, config) : -1;
}

void CPlotDeskView::ClearAll()
{
    if (m_grid)
        m_grid->ClearAll();
}

void CPlotDeskView::CenterPoint(std::uint64_t number)
{
    if (m_grid)
        m_grid->CenterPoint(number);
}

void CPlotDeskView::SetListLayout(const ListLayout* layout)
{
    if (m_grid)
        m_grid->SetListLayout(layout);
}

void CPlotDeskView::Layout()
{
    if (m_grid)
        m_grid->Layout();
}

void CPlotDeskView::SetTitles(const std::string& name)
{
    // The document and the frame get the name as it is, the tab a copy with its marks doubled:
    // "A&B" stays so in the frame's title and becomes "A&&B" for the tab.
    m_doc.SetTitle(name);
    const QString title = QString::fromStdString(name);
    if (auto* frame = qobject_cast<QMainWindow*>(parentWidget()))
        frame->setWindowTitle(title);
    // A tab shows "&" as a mnemonic mark; doubled it reads as itself.
    if (QMdiSubWindow* tab = CDocumentTemplate::ParentFrame(this))
        tab->setWindowTitle(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

// Also reached through the controller's callbacks, perhaps while m_controller is still unset,
// hence the test before the commands are updated.
void CPlotDeskView::SetTimer(Timer timer)
{
    switch (timer) {
    case Timer::running:
        m_timer.start(CPlotDeskViewController::kRefreshMs);
        break;
    case Timer::paused:
        // Paused keeps the timer active with an interval of 2147483647 ms, nearly 25 days, so
        // IsTimerActive still tells it from stopped while no tick comes in practice.
        m_timer.start(INT_MAX);
        break;
    case Timer::stopped:
        m_timer.stop();
        break;
    }
    // The play state moved: Play, Pause and Stop follow it.
    if (m_controller)
        m_manager.UpdateCommands();
}
