/*
 * Drives playback of recorded signals: a chart with waveform, position and start marker, a list to
 * tick signals, and the play buttons. Commands go straight to the controller, while news from
 * elsewhere arrives as window messages that a table hands to the On... methods. Play only asks for
 * the data; the player-ready message then brings the waveform and starts the timer, whose ticks
 * move the position line. The series pointers are shared by all chart methods and are renewed only
 * in CreateSeries.
 */
#include "CPlayTrackDlg.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartIbeamCursor.h"
#include "CChartLineSerie.h"
#include "CChartVerLineSerie.h"
#include "CPcmFormatDlg.h"
#include "core/AudioBenchMessages.h"
#include "core/CPlayTrackController.h"
#include "core/PlaybackAxis.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CWindowMessageEvent.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace {

// The dialog's layout in pixels (its template's dialog units at the system font).
constexpr QRect kChartRect{12, 24, 962, 307};
constexpr QRect kListRect{995, 24, 216, 231};
constexpr QRect kStatusRect{12, 334, 962, 20};
constexpr QSize kButtonSize{102, 26};
constexpr QPoint kSettingAt{995, 268};
constexpr QPoint kPlayAt{1109, 268};
constexpr QPoint kPauseAt{995, 306};
constexpr QPoint kStopAt{1109, 306};
constexpr QSize kDialogSize{1236, 358};

constexpr ChartColor kLabelColour = ChartRgb(240, 240, 240);
constexpr ChartColor kGridColour = ChartRgb(150, 150, 150);
constexpr int kSolid = 0;
constexpr int kDashed = 1;

CColorButton* Button(const char* text, QPoint at, QWidget* parent)
{
    auto* button = new CColorButton(QString::fromUtf8(text), parent);
    button->setGeometry(QRect(at, kButtonSize));
    return button;
}

void StyleAxis(CChartAxis* axis)
{
    axis->SetAutomatic(false);
    axis->SetTextColor(kLabelColour);
    axis->SetGridStyle(kSolid);
    axis->SetGridColor(kGridColour);
}

} // namespace

CPlayTrackDlg::CPlayTrackDlg(CPlayTrackController& controller, QWidget* parent)
    : CThemedDialog(parent), m_controller(controller)
{
    // Plain widget flags embed the dialog in its parent; a QDialog would otherwise be a window of
    // its own.
    setWindowFlags(Qt::Widget);
    SetDark(true);
    BuildControls();
    BindMessages();
    InitChart();
    m_controller.UpdateFormat(true);
    // Set once the controls and message handlers exist, so an event from the controller finds them
    // ready.
    m_controller.SetEventSink(this);
    UpdateButtons();
}

// Playback stops first, then the links to this object are cut. The chart is a child widget,
// deleted by the base class after this class's members are gone, so it must not keep a pointer to
// the mouse listener.
CPlayTrackDlg::~CPlayTrackDlg()
{
    m_timer.stop();
    m_controller.Stop();
    m_controller.SetEventSink(nullptr);
    m_chart->SetMouseListener(nullptr);
    m_cursorListener.SetWindow(nullptr);
}

void CPlayTrackDlg::BuildControls()
{
    setFixedSize(kDialogSize);
    m_list = new CListColor(this);
    m_list->setObjectName("SignalList");
    m_list->setGeometry(kListRect);
    m_list->InsertColumn(0, "Signal Name", kListRect.width() - 4);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(30, 30, 30); }"));
    // The model reports a changed check mark as a changed item; this is how ticks reach the
    // controller.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_list->model()))
        connect(model, &QStandardItemModel::itemChanged, this, &CPlayTrackDlg::OnItemChanged);

    m_setting = Button("Setting", kSettingAt, this);
    m_play = Button("Play", kPlayAt, this);
    m_pause = Button("Pause", kPauseAt, this);
    m_stop = Button("Stop", kStopAt, this);
    connect(m_setting, &QPushButton::clicked, this, &CPlayTrackDlg::OnSetting);
    connect(m_play, &QPushButton::clicked, this, &CPlayTrackDlg::OnPlay);
    connect(m_pause, &QPushButton::clicked, this, &CPlayTrackDlg::OnPause);
    connect(m_stop, &QPushButton::clicked, this, &CPlayTrackDlg::OnStop);

    m_status = new QLabel(this);
    m_status->setObjectName("PlayStatus");
    m_status->setGeometry(kStatusRect);

    m_chart = new CChartCtrl(this);
    m_chart->setObjectName("PlaybackChart");
    m_chart->setGeometry(kChartRect);

    m_timer.setInterval(CPlayTrackController::kTickMs);
    // The tick is posted as a message, so it passes through the same table as the messages from
    // outside.
    connect(&m_timer, &QTimer::timeout, this, [this] { PostWindowMessage(this, WM_AB_PT_PLAY_POSITION); });
}

void CPlayTrackDlg::BindMessages()
{
    // The LPARAM is the address of the sender's string, read only during the call; null counts as
    // an empty path.
    m_messages.On(WM_AB_PT_NEW_LOG, [this](WPARAM, LPARAM path) {
        OnNewLogFile(path ? *reinterpret_cast<const std::string*>(path) : std::string());
        return LRESULT{0};
    });
    m_messages.On(WM_AB_PT_DATABASE_CHANGED, [this](WPARAM, LPARAM) {
        OnDatabaseChanged();
        return LRESULT{0};
    });
    m_messages.On(WM_AB_PT_CAPTURE_STATE, [this](WPARAM imcId, LPARAM) {
        OnCaptureState(static_cast<uint32_t>(imcId));
        return LRESULT{0};
    });
    m_messages.On(WM_AB_PT_PLAY_POSITION, [this](WPARAM, LPARAM) {
        OnPlayPosition();
        return LRESULT{0};
    });
    // The time comes as the address of a double, because a message parameter is an integer. The
    // double must live until the handler has run; null is ignored.
    m_messages.On(WM_AB_PT_MARKER, [this](WPARAM, LPARAM seconds) {
        if (seconds)
            OnMarker(*reinterpret_cast<const double*>(seconds));
        return LRESULT{0};
    });
    m_messages.On(WM_AB_PLAYER_READY, [this](WPARAM wParam, LPARAM lParam) {
        bool handled = true;
        return IPlayTrackMessages::OnMessage(WM_AB_PLAYER_READY, wParam, lParam, handled);
    });
}

LRESULT CPlayTrackDlg::SendNewLogFile(QObject* dialog, const std::string& path)
{
    // Only the address of the path travels, so this must be a send: with a posted message the
    // caller's string could be gone before it is read.
    return SendWindowMessage(dialog, WM_AB_PT_NEW_LOG, 0, reinterpret_cast<LPARAM>(&path));
}

LRESULT CPlayTrackDlg::SendDatabaseChanged(QObject* dialog)
{
    return SendWindowMessage(dialog, WM_AB_PT_DATABASE_CHANGED);
}

LRESULT CPlayTrackDlg::SendCaptureState(QObject* dialog, uint32_t imcId)
{
    return SendWindowMessage(dialog, WM_AB_PT_CAPTURE_STATE, imcId);
}

bool CPlayTrackDlg::Post(unsigned message, uint64_t wParam, int64_t lParam)
{
    // Queued, so the caller does not wait for the handler; a pointer passed this way must outlive
    // the call.
    return PostWindowMessage(this, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

bool CPlayTrackDlg::event(QEvent* event)
{
    // The message table looks first; an event it does not take gets the normal dialog handling.
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

// ---- the chart ----

void CPlayTrackDlg::InitChart()
{
    m_chart->SetBackColor(ChartRgb(26, 31, 38));
    m_chart->SetBorderColor(ChartRgb(100, 100, 100));
    CChartAxis* left = m_chart->CreateStandardAxis(kLeftAxis);
    StyleAxis(left);
    left->SetMinMax(-1, 1);
    CChartAxis* bottom = m_chart->CreateStandardAxis(kBottomAxis);
    StyleAxis(bottom);
    bottom->EnableScrollBar(true);
    bottom->ShowScrollBar(true);
    m_chart->SetMouseListener(&m_scaleListener);
    auto cursor = std::make_unique<CChartIbeamCursor>(*m_chart, bottom);
    // The listener is registered before the move below, which leaves this pointer empty and gives
    // the cursor to the chart.
    cursor->RegisterListener(&m_cursorListener);
    m_chart->AttachCustomCursor(std::move(cursor));
    m_cursorListener.SetWindow(this);
    CreateSeries();
}

// Removes the old series and makes all three anew. Pointers to the old ones are invalid
// afterwards, so m_wave, m_position and m_marker are all set again here.
void CPlayTrackDlg::CreateSeries()
{
    m_chart->RemoveAllSeries();
    m_wave = m_chart->CreateLineSerie();
    m_wave->SetName("Waveform");
    m_wave->SetColor(ChartRgb(100, 250, 100));
    m_wave->SetPerPointColour(false);
    m_position = m_chart->CreateVerLineSerie();
    m_position->SetName("Position");
    m_position->SetColor(ChartRgb(250, 250, 250));
    m_position->SetPerPointColour(false);
    m_position->SetPenStyle(kSolid);
    m_marker = m_chart->CreateVerLineSerie();
    m_marker->SetName("Start");
    m_marker->SetColor(ChartRgb(255, 200, 50));
    m_marker->SetPerPointColour(false);
    m_marker->SetPenStyle(kDashed);
}

// Empties the series but keeps the objects, so the three pointers stay valid, unlike after
// CreateSeries.
void CPlayTrackDlg::ClearSeries()
{
    m_wave->ClearSerie();
    m_position->ClearSerie();
    m_marker->ClearSerie();
}

void CPlayTrackDlg::SetWaveform(const std::vector<double>& times, const std::vector<double>& values, double start)
{
    // The shorter array sets the count: 1000 times with 998 values give 998 points.
    m_wave->SetPoints(times.data(), values.data(), std::min(times.size(), values.size()));
    m_marker->ClearSerie();
    m_marker->AddPoint(start, 0);
    if (m_chart->RedrawPending())
        m_chart->RefreshCtrl();
}

// Moves the visible range so that it follows time t, within the timeline's end. Returns -1 without
// a bottom axis, otherwise 0, even if nothing had to move.
int CPlayTrackDlg::ScrollToPosition(double t)
{
    CChartAxis* bottom = m_chart->GetBottomAxis();
    if (!bottom)
        return -1;
    PlaybackAxis::Range visible;
    bottom->GetMinMax(visible.min, visible.max);
    const PlaybackAxis::Range moved = PlaybackAxis::ScrollToPosition(visible, t, m_controller.TimelineEnd());
    // The axis is touched only when the range differs, so most ticks within an unchanged view cost
    // no zoom.
    if (!(moved == visible))
        bottom->SetZoomMinMax(moved.min, moved.max);
    return 0;
}

// ---- the list and the buttons ----

void CPlayTrackDlg::AddSignal(const std::string& name, uint32_t id)
{
    // Controller and list each get the signal at their end, so row n stands for signal n;
    // OnItemChanged relies on that match.
    m_controller.AddSignal(name, id);
    auto* model = qobject_cast<QStandardItemModel*>(m_list->model());
    const int row = m_list->InsertItem(m_list->GetItemCount(), name);
    if (!model || row < 0)
        return;
    QStandardItem* item = model->item(row, 0);
    // Each setter below can emit itemChanged, which would report a tick the user never made.
    QSignalBlocker quiet(model);
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    item->setEditable(false);
}

void CPlayTrackDlg::OnItemChanged(QStandardItem* item)
{
    if (item && item->column() == 0)
        m_controller.SetChecked(static_cast<size_t>(item->row()), item->checkState() == Qt::Checked);
}

void CPlayTrackDlg::OnPlay()
{
    // Play only starts the request. A rebuild clears all three series, while a replay keeps
    // waveform and marker and removes just the position line. The timer stays off until
    // OnPlayerReady starts it.
    const auto result = m_controller.Play();
    switch (result) {
    case CPlayTrackController::PlayResult::rebuilding:
        m_timer.stop();
        ClearSeries();
        break;
    case CPlayTrackController::PlayResult::replaying:
        m_timer.stop();
        m_position->ClearSerie();
        break;
    case CPlayTrackController::PlayResult::openFailed:
        m_timer.stop();
        return;
    default:
        // With other results nothing new is being read, so timer, chart and status stay as they
        // are.
        return;
    }
    m_status->setText(QStringLiteral("Reading ..."));
}

// The position line stays where it was, whereas OnStop removes it.
void CPlayTrackDlg::OnPause()
{
    m_timer.stop();
    m_controller.Pause();
}

void CPlayTrackDlg::OnStop()
{
    m_timer.stop();
    m_controller.Stop();
    m_position->ClearSerie();
}

void CPlayTrackDlg::OnSetting()
{
    // The format dialog writes into the controller's own record, and only on OK, so the controller
    // is told of a new format only then.
    CPcmFormatDlg format(m_controller.Target(), m_controller.Notifier(), this);
    if (format.exec() == QDialog::Accepted)
        m_controller.UpdateFormat(false);
}

void CPlayTrackDlg::UpdateButtons()
{
    const bool enabled = m_controller.CommandsEnabled();
    // Setting is not in this list and stays usable when the playback commands are disabled.
    for (CColorButton* button : {m_play, m_pause, m_stop})
        button->setEnabled(enabled);
}

QString CPlayTrackDlg::StatusText() const
{
    return m_status->text();
}

// ---- the messages ----

void CPlayTrackDlg::OnNewLogFile(const std::string& path)
{
    // The timer stops before the controller changes files, so no further ticks are started for the
    // old recording.
    m_timer.stop();
    m_controller.NewLogFile(path);
    ClearSeries();
    m_status->clear();
}

void CPlayTrackDlg::OnDatabaseChanged()
{
    // Signals and rows are cleared together to keep row and signal numbers matched.
    m_controller.ClearSignals();
    m_list->DeleteAllItems();
}

void CPlayTrackDlg::OnCaptureState(uint32_t imcId)
{
    // The controller learns the state first, because IsPlaying and CommandsEnabled are asked
    // below.
    m_controller.CaptureState(imcId);
    if (imcId == CPlayTrackController::kImcClear) {
        m_timer.stop();
        // This makes new series instead of just emptying them, so the chart starts over with fresh
        // objects.
        CreateSeries();
        m_status->clear();
    }
    if (!m_controller.IsPlaying())
        m_timer.stop();
    UpdateButtons();
}

void CPlayTrackDlg::OnPlayPosition()
{
    const CPlayTrackController::Tick tick = m_controller.OnTick();
    // The line holds a single point: the old one is removed before the new position is added, also
    // on the last tick.
    m_position->ClearSerie();
    m_position->AddPoint(tick.position, 0);
    if (tick.ended) {
        // The line stays at the end; nothing moves any more until the next Play.
        m_timer.stop();
        return;
    }
    ScrollToPosition(tick.position);
}

void CPlayTrackDlg::OnMarker(double seconds)
{
    // The controller gets the start time as well as the chart, so the next playback and the drawn
    // line refer to the same place.
    m_controller.SetMarker(seconds);
    m_marker->ClearSerie();
    m_marker->AddPoint(seconds, 0);
}

// Ends the wait that OnPlay began. If playback did not start, the controller's status text
// replaces "Reading ..."; otherwise the text is cleared and the ticks begin.
void CPlayTrackDlg::OnPlayerReady(bool playing)
{
    if (!playing) {
        m_timer.stop();
        m_status->setText(QString::fromStdString(m_controller.Status()));
        return;
    }
    m_status->clear();
    CPlayTrackController::Waveform wave;
    // When the controller has no waveform to hand over, the curve and axis already on the chart
    // are kept.
    if (m_controller.TakeWaveform(wave)) {
        // The axis is set to the whole recording before the points go in: an end of 12.5 gives the
        // range 0 to 12.5.
        m_chart->GetBottomAxis()->SetMinMax(0, wave.end);
        SetWaveform(wave.times, wave.values, wave.start);
    }
    m_timer.start();
}
