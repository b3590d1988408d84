/*
 * Runs the audio window from creation through commands and posted messages to teardown. Creation
 * waits for Qt's polish event, because it needs the view as central widget; it then loads the
 * settings, builds the panes and starts the refresh timer. On each tick the capture's row span
 * goes to the list model. User commands pass through the frame, which handles the window-related
 * ones and gives the rest to the core; the core's posted messages come back as the On... handlers.
 * The panes work on objects of the core, so teardown stops the capture, deletes the bottom panes
 * and only then drops the core.
 */
#include "CAudioBenchFrm.h"

#include "CAudioBenchManager.h"
#include "CAudioBenchView.h"
#include "CAudioListModel.h"
#include "CAudioPathPane.h"
#include "CAudioSaveDlg.h"
#include "CAudioTreePane.h"
#include "CCopyModeDlg.h"
#include "CPlayBackPane.h"
#include "CPlayTrackDlg.h"
#include "CWaveOut.h"
#include "SueCtrl/CSuePane.h"
#include "SueCtrl/CSueTreeCtrl.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CListColumnRules.h"
#include "core/CLog.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTableView>

namespace {
// "Text (*.txt)|*.txt|All (*.*)|*.*||" as Qt writes it.
QString QtFilter(const std::string& filter)
{
    // Empty parts are skipped, so the closing "||" adds no entry. The loop then takes label and
    // pattern in pairs and drops a label left without a pattern.
    const QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        // Qt reads the patterns from the parentheses, parted by spaces: "Logs|*.txt;*.log" becomes
        // "Logs (*.txt *.log)". A label that already has a parenthesis is taken as it stands.
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        if (!text.contains('('))
            text += " (" + patterns + ")";
        out << text;
    }
    return out.join(";;");
}
} // namespace

// The core gets references to the event window, the structure document and the wave output, so all
// three must exist before it is made. The timer is only set up here; OnCreate starts it.
CAudioBenchFrm::CAudioBenchFrm(CAudioBenchManager& manager)
    : m_manager(manager), m_output(std::make_unique<CWaveOut>()),
      m_struct(new CSuePane(*manager.Services().structs, manager.Services().notifier, this))
{
    m_events.Create(this);
    setObjectName(QStringLiteral("AudioBenchFrm"));
    m_core = std::make_unique<Controller>(manager.Services(),
                                          Controller::FrameParts{m_events, *this, m_struct->Document(), *m_output});
    m_timer.setInterval(Controller::kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CAudioBenchFrm::Refresh);
}

CAudioBenchFrm::~CAudioBenchFrm()
{
    // An exception that left a destructor would end the program, so it is caught and logged here.
    try {
        m_timer.stop();
        // The snapshot reads pane sizes and column widths, so it is taken while the widgets and
        // the core still exist. A frame that was never created has nothing to save.
        if (m_created)
            SaveCfgFile();
        // Nothing may post to the frame once it is gone: the core's threads stop first.
        m_core->Capture().Stop();
        ZLOG_INFO("OnDestroy frame! ");
    } catch (const std::exception& e) {
        ZLOG_ERROR("error at on destroy, reason : %s", e.what());
    }
    if (m_active)
        m_manager.ModuleManager().ShowToolBar(m_manager.ToolBar(), 0);
    // The manager holds a plain pointer to its active frame and must drop it before this object is
    // gone.
    m_manager.FrameGone(this);
    // The play-track and audio path dialogs unbind from their controllers before those go.
    delete m_playBackDock;
    m_playBackDock = nullptr;
    delete m_audioPath;
    m_audioPath = nullptr;
    m_pathPane = nullptr;
    // Reset by hand, while the structure pane is still alive: the pane is a child widget, deleted
    // only later by the base class, and the core refers to its document.
    m_core.reset();
}

// Qt sends Polish before a widget is first shown, late enough for the template to have set the
// central widget. The flag keeps a later Polish from creating everything twice.
bool CAudioBenchFrm::event(QEvent* event)
{
    if (event->type() == QEvent::Polish && !m_created)
        OnCreate();
    return QMainWindow::event(event);
}

void CAudioBenchFrm::EnsureCreated()
{
    if (!m_created)
        OnCreate();
}

// ---- creation ----

void CAudioBenchFrm::OnCreate()
{
    // Set before any work, so a Polish event that arrives during creation does not start it again.
    // It also stays set when the view is missing, so creation is not retried.
    m_created = true;
    m_view = qobject_cast<CAudioBenchView*>(centralWidget());
    if (!m_view) {
        ZLOG_ERROR("the audio frame has no view");
        return;
    }
    m_document = &m_view->Document();
    m_model = new CAudioListModel(m_core->Capture().Rows(), this);
    m_view->List()->setModel(m_model);
    // A row index shifts as rows come and go, so the double click is turned into the message
    // number first. If the row has no number, nothing is announced.
    connect(m_view->List(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        uint64_t number = 0;
        if (m_model->NumberAt(index.row(), number))
            m_core->Capture().AnnounceMessage(number);
    });

    // The settings must be loaded before CreatePanes, which takes its sizes and flags from them.
    const Controller::Settings& settings = m_core->LoadConfigFile(CAudioListModel::kColumns);
    m_view->SetColumnPercents(settings.percents);
    CreateUIFont(settings.fontName, settings.fontSize);
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    m_core->Capture().Start();
    CreatePanes();
    if (!m_core->Capture().IsOffline())
        m_core->Capture().RestartWorker();
    m_timer.start();
    // The ids come first, since FillPlaybackSignals reads the signal list from the capture.
    m_core->Capture().LoadAudioMsgIds();
    FillPlaybackSignals();
    if (m_core->Capture().IsOffline())
        m_core->Capture().SyncLoadedLog();
    m_core->OpenDefaultImage();
    m_core->SyncInitialState();

    m_tab = CDocumentTemplate::ParentFrame(m_view);
    if (m_tab && m_tab->mdiArea()) {
        connect(m_tab->mdiArea(), &QMdiArea::subWindowActivated, this, &CAudioBenchFrm::OnActivated);
        // The signal reports only later changes, so the current sub-window is passed in once by
        // hand to set the starting state.
        OnActivated(m_tab->mdiArea()->activeSubWindow());
    }
}

QDockWidget* CAudioBenchFrm::MakeDock(const char* caption, int id, Qt::DockWidgetArea area, QWidget* face)
{
    auto* dock = new QDockWidget(QString::fromUtf8(caption), this);
    dock->setObjectName(QString::fromUtf8(caption) + "Pane");
    dock->setProperty("paneId", id);
    dock->setWidget(face);
    addDockWidget(area, dock);
    return dock;
}

// Builds the four docks, then sizes them, then sets which are shown. The first widget in the
// AudioPath dock is a placeholder that SetAudioPathWidget replaces at once.
void CAudioBenchFrm::CreatePanes()
{
    const Controller::Settings& s = m_core->GetSettings();
    m_audioPath = MakeDock("AudioPath", kAudioPathId, Qt::BottomDockWidgetArea, new QWidget);
    SetAudioPathWidget(new CAudioPathPane(m_core->Path(), m_manager.Services().notifier));
    // Not acted on here; it is kept so that SaveCfgFile can write back the value that was read.
    m_audioPathAutoHide = s.audioPathAutoHide;
    m_playBack = new CPlayBackPane(m_core->Player());
    m_playBackDock = MakeDock(CPlayBackPane::kTitle, kPlayBackId, Qt::BottomDockWidgetArea, m_playBack);
    // Two panes on one edge share its room as tabs: the list keeps its height.
    tabifyDockWidget(m_audioPath, m_playBackDock);
    m_tree = new CAudioTreePane([this](uint32_t modeValue) { m_core->SetModeValue(modeValue); }, this);
    m_tree->setProperty("paneId", CAudioTreePane::kPaneId);
    addDockWidget(Qt::LeftDockWidgetArea, m_tree);
    m_struct->setWindowTitle(QStringLiteral("Structure"));
    m_struct->setObjectName(QStringLiteral("StructurePane"));
    m_struct->setProperty("paneId", kStructureId);
    addDockWidget(Qt::RightDockWidgetArea, m_struct);
    connect(m_struct, &CSuePane::CommandRequested, this, &CAudioBenchFrm::OnStructCommand);

    // A stored size below 100 is raised to it: a height of 40 opens as 100, one of 260 stays 260.
    resizeDocks({m_audioPath, m_playBackDock}, {std::max(s.audioPathHeight, 100), std::max(s.playBackHeight, 100)},
                Qt::Vertical);
    resizeDocks({m_tree, m_struct}, {175, std::max(s.structWidth, 100)}, Qt::Horizontal);
    m_audioPath->show();
    m_playBackDock->hide();
    m_tree->show();
    m_structAutoHide = Controller::StructPaneStart(s) == Controller::PaneStart::autoHide;
    // The structure pane starts visible only in auto-hide mode; otherwise it stays hidden until
    // ShowStructPane brings it up.
    m_struct->setVisible(m_structAutoHide);
    m_struct->SetHexDisplay(s.hexDisplay);
    for (QDockWidget* pane : {m_audioPath, m_playBackDock, static_cast<QDockWidget*>(m_tree),
                              static_cast<QDockWidget*>(m_struct)})
        pane->setMinimumSize(100, 100);
}

// Swaps the dock's content and takes ownership of the new widget. With no dock or a null widget
// nothing changes, and a widget passed in stays with the caller.
void CAudioBenchFrm::SetAudioPathWidget(QWidget* widget)
{
    if (!m_audioPath || !widget)
        return;
    // QDockWidget::setWidget does not delete the widget it replaces, so the old one is deleted
    // first.
    delete m_audioPath->widget();
    m_audioPath->setWidget(widget);
    // Null for a widget of another type; OnDeviceState then ignores its messages.
    m_pathPane = dynamic_cast<CAudioPathPane*>(widget);
}

// Applies one font to both the list and the structure tree. Face and size first pass through
// CListColumnRules, and the size is in pixels, not points.
void CAudioBenchFrm::CreateUIFont(const std::string& face, int size)
{
    QFont font(QString::fromStdString(CListColumnRules::FaceName(face)));
    font.setPixelSize(CListColumnRules::FontSize(size));
    if (m_view)
        m_view->List()->setFont(font);
    m_struct->Tree().setFont(font);
}

void CAudioBenchFrm::SaveCfgFile()
{
    // Without a view or model creation did not finish, and there are no column widths to record.
    if (!m_view || !m_model)
        return;
    Controller::Snapshot snap;
    snap.currentDevice = m_core->GetSettings().currentDevice;
    QTableView* list = m_view->List();
    // Column widths are recorded in pixels, so the viewport width goes with them as the measure
    // they relate to.
    snap.listWidth = list->viewport()->width();
    for (int i = 0; i < m_model->columnCount(); ++i)
        snap.columns.emplace_back(CAudioListModel::kColumns[static_cast<size_t>(i)], list->columnWidth(i));
    snap.hexDisplay = m_core->Edit().HexDisplay();
    snap.audioPathHeight = m_audioPath ? m_audioPath->height() : 0;
    snap.audioPathAutoHide = m_audioPathAutoHide;
    snap.structWidth = m_struct->width();
    // isHidden tells the pane's own state, whereas isVisible would also be false whenever the
    // frame around it is not shown, as can be the case during teardown.
    snap.structVisible = !m_struct->isHidden();
    snap.structAutoHide = m_structAutoHide;
    snap.playBackHeight = m_playBackDock ? m_playBackDock->height() : 0;
    snap.playBackVisible = m_playBackDock && !m_playBackDock->isHidden();
    m_core->SaveCfgFile(snap);
}

// Runs for every sub-window change in the area, including a null window when none is active. Only
// a real change of this frame's state goes further. On deactivation the manager's active frame is
// left alone: it changes when another frame becomes active or this one is destroyed.
void CAudioBenchFrm::OnActivated(QMdiSubWindow* window)
{
    const bool active = window && window == m_tab;
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_manager.SetActiveFrame(this);
    m_manager.ModuleManager().ShowToolBar(m_manager.ToolBar(), active ? 1 : 0);
    if (m_audioPath)
        m_audioPath->setVisible(active);
}

// ---- commands ----

void CAudioBenchFrm::OnCommand(unsigned command)
{
    switch (command) {
    case Controller::ShowPlayBackPane:
        if (m_playBackDock) {
            m_playBackDock->show();
            // The pane shares its place with AudioPath as a tab, so showing it is not enough to
            // bring it to the front.
            m_playBackDock->raise();
        }
        return;
    case Controller::CopyMode:
        OnCopyMode();
        return;
    case Controller::ClearRecord:
        // Unlike the two cases above, this one goes on to the core: the list is emptied here and
        // the command itself runs there.
        ResetList();
        break;
    default:
        break;
    }
    m_core->RunCommand(command);
}

bool CAudioBenchFrm::IsCommandEnabled(unsigned command) const
{
    return m_core->IsCommandEnabled(command);
}

void CAudioBenchFrm::OnStructCommand(int command)
{
    switch (command) {
    case CSuePane::Copy:
        m_struct->CopySelectedRow();
        break;
    case CSuePane::SaveText:
        m_struct->SaveAsText();
        break;
    default:
        // Whatever the pane does not handle itself is taken as a core command with the same
        // number.
        m_core->RunCommand(static_cast<unsigned>(command));
        break;
    }
}

void CAudioBenchFrm::OnCopyMode()
{
    CCopyModeDlg dialog(*m_core, this);
    dialog.exec();
}

// ---- the list ----

void CAudioBenchFrm::Refresh()
{
    if (!m_model)
        return;
    const CAudioRows::Span span = m_core->RowBounds();
    // The model must take the new span before the scroll below, or the bottom would still be the
    // old last row.
    m_model->Sync(span);
    ShowNote(Controller::LeftRowsNote(span, m_core->Capture().Rows().MaxRows()));
    // Only the sign counts: a negative row means the list is not to follow, and the user's scroll
    // position stays.
    const long follow = m_core->FollowRow(span.Count());
    if (follow >= 0)
        m_view->List()->scrollToBottom();
}

void CAudioBenchFrm::ShowNote(const std::string& note)
{
    // The bar comes with the first note, so a list that never overflows looks as it always did.
    if (note.empty() && !m_noteShown)
        return;
    // statusBar() creates the bar on its first call, so this part is reached only once a note has
    // been shown.
    if (note.empty()) {
        statusBar()->clearMessage();
        statusBar()->hide();
        m_noteShown = false;
        return;
    }
    statusBar()->showMessage(QString::fromStdString(note));
    statusBar()->show();
    m_noteShown = true;
}

void CAudioBenchFrm::ResetList()
{
    if (m_model)
        m_model->Reset();
}

// ---- IAudioCaptureFrame ----

bool CAudioBenchFrm::AskSaveFile(const FileRequest& request, std::string& path)
{
    QString chosen = QFileDialog::getSaveFileName(this, {}, {}, QtFilter(request.filter));
    if (chosen.isEmpty())
        return false;
    // A name typed without a suffix gets the default one: "capture" with "txt" becomes
    // "capture.txt", while "capture.log" is kept.
    if (QFileInfo(chosen).suffix().isEmpty() && !request.defaultExtension.empty())
        chosen += "." + QString::fromStdString(request.defaultExtension);
    path = chosen.toStdString();
    return true;
}

bool CAudioBenchFrm::AskOpenFile(const FileRequest& request, std::string& path)
{
    const QString chosen = QFileDialog::getOpenFileName(this, {}, {}, QtFilter(request.filter));
    if (chosen.isEmpty())
        return false;
    path = chosen.toStdString();
    return true;
}

// Shows the choice as a modal dialog; picked is written only on acceptance, so a cancel leaves the
// caller's list as it was.
bool CAudioBenchFrm::AskAudioMessages(const std::vector<std::string>& names, std::vector<std::string>& picked)
{
    const CAudioBenchManager& manager = m_manager;
    CAudioSaveDlg dialog(Controller::SaveRows(names, manager.Services().database), manager.Services().notifier, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    picked = dialog.Picked();
    return true;
}

// Passes the state on to the play-track dialog; before the panes exist it is dropped.
void CAudioBenchFrm::OnCaptureState(uint32_t imcId)
{
    if (m_playBack)
        CPlayTrackDlg::SendCaptureState(&m_playBack->Dialog(), imcId);
}

void CAudioBenchFrm::ShowStructPane(const std::string& title)
{
    m_struct->setWindowTitle(QString::fromStdString(title));
    if (m_struct->isHidden())
        m_struct->show();
}

bool CAudioBenchFrm::IsStructPaneVisible() const
{
    return !m_struct->isHidden();
}

// ---- IAudioBenchFrameMessages ----

void CAudioBenchFrm::OnRestartWorker()
{
    // The list is emptied before the worker starts over, so rows of the old run do not mix with
    // new ones.
    ResetList();
    m_core->Capture().RestartWorker();
}

// Selects and scrolls to the row that holds the message. A number that is not in the list leaves
// selection and position unchanged.
void CAudioBenchFrm::OnLocateMessage(uint64_t number)
{
    if (!m_view || !m_model)
        return;
    const int row = m_model->RowOf(number);
    if (row < 0)
        return;
    m_view->List()->selectRow(row);
    m_view->List()->scrollTo(m_model->index(row, 0));
}

// The capture decides what the requested state amounts to, and the list follows: a restart empties
// it, a resume keeps its rows, and a pause refreshes once to show rows that came since the last
// tick. The commands are updated in every case, as their enabling may have changed.
void CAudioBenchFrm::OnPlayState(int state)
{
    using Change = CAudioCaptureController::PlayChange;
    switch (m_core->Capture().ApplyPlayState(state)) {
    case Change::restarted:
        ResetList();
        m_timer.start();
        break;
    case Change::resumed:
        m_timer.start();
        break;
    case Change::paused:
        Refresh();
        break;
    default:
        break;
    }
    m_manager.UpdateCommands();
}

void CAudioBenchFrm::OnReloadLog()
{
    ResetList();
    m_core->Capture().ReloadLog();
}

void CAudioBenchFrm::OnSetTitle()
{
    // One title goes to the document, the frame and the tab around it, so the three stay the same.
    const std::string title = m_core->Title();
    if (m_document)
        m_document->SetTitle(title);
    setWindowTitle(QString::fromStdString(title));
    if (m_tab)
        m_tab->setWindowTitle(QString::fromStdString(title));
}

void CAudioBenchFrm::OnClear()
{
    ResetList();
    m_core->Capture().Clear();
}

// Takes the waiting font request from the capture; when there is none, the present font stays.
void CAudioBenchFrm::OnFontChanged()
{
    std::string face;
    int size = 0;
    if (m_core->Capture().TakeFontRequest(face, size))
        CreateUIFont(face, size);
}

void CAudioBenchFrm::OnChangeDatabase(int device)
{
    // Only an offline log has its list emptied; live rows stay.
    if (m_core->Capture().IsOffline())
        ResetList();
    // Another database names the image's cells anew: the path and the shown structure reread.
    m_core->Edit().ReloadTypeNames();
    m_core->Edit().OnModeChanged();
    if (m_playBack)
        CPlayTrackDlg::SendDatabaseChanged(&m_playBack->Dialog());
    // The capture takes the change before its signals are read again for the play-track dialog,
    // and the title is asked for last.
    m_core->Capture().OnChangeDatabase(device);
    FillPlaybackSignals();
    OnSetTitle();
}

void CAudioBenchFrm::FillPlaybackSignals()
{
    if (!m_playBack)
        return;
    for (const CAudioMessageIds::Signal& signal : m_core->Capture().Ids().Signals())
        m_playBack->Dialog().AddSignal(signal.name, signal.id);
}

void CAudioBenchFrm::OnExportDone()
{
    m_core->Capture().RunExportFinish();
}

void CAudioBenchFrm::OnDeviceState(int status)
{
    if (m_pathPane)
        m_core->Path().OnDeviceState(status);
}

void CAudioBenchFrm::OnReloadTypeNames()
{
    m_core->Edit().ReloadTypeNames();
}
