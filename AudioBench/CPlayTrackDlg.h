#pragma once
#include "CScaleMouseListener.h"
#include "CVerLineCursorListener.h"
#include "core/IPlayTrackMessages.h"
#include "core/IWorkerEventSink.h"
#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class CChartCtrl;
class CChartLineSerie;
class CChartVerLineSerie;
class CColorButton;
class CListColor;
class CPlayTrackController;
class QLabel;
class QStandardItem;

// The play-track dialog that the "PlayBack" pane hosts: the signal list with check boxes, the
// waveform chart (waveform, the play position's line, the dashed start marker), a status
// line, and Setting, Play, Pause and Stop, each forwarded to its CPlayTrackController. It is
// the controller's event sink: the player's report (WM_AB_PLAYER_READY) brings the waveform
// and the time axis's range. A click on the chart sets where the next Play starts; the wheel
// zooms an axis; a 100 ms timer, while playing, posts the play-position tick.
//
// Messages it takes: from the frame, sent, WM_AB_PT_NEW_LOG, WM_AB_PT_DATABASE_CHANGED and
// WM_AB_PT_CAPTURE_STATE (SendNewLogFile, SendDatabaseChanged, SendCaptureState); its own
// WM_AB_PT_PLAY_POSITION and WM_AB_PT_MARKER.
//
// Threading: the user-interface thread; the player thread only posts through Post. The
// controller outlives the dialog, which stops playback and unbinds itself as it goes.
class CPlayTrackDlg : public CThemedDialog, public IWorkerEventSink, private IPlayTrackMessages {
public:
    CPlayTrackDlg(CPlayTrackController& controller, QWidget* parent = nullptr);
    ~CPlayTrackDlg() override;

    // A row at the end of the list, unchecked.
    void AddSignal(const std::string& name, uint32_t id);

    static LRESULT SendNewLogFile(QObject* dialog, const std::string& path);
    static LRESULT SendDatabaseChanged(QObject* dialog);
    static LRESULT SendCaptureState(QObject* dialog, uint32_t imcId);

    // The chart's parts.
    void InitChart();
    void CreateSeries();
    void SetWaveform(const std::vector<double>& times, const std::vector<double>& values, double start);
    // Keeps the play position in view; -1 without a bottom axis.
    int ScrollToPosition(double t);

    bool Post(unsigned message, uint64_t wParam, int64_t lParam) override;

    CChartCtrl& Chart() const { return *m_chart; }
    CChartLineSerie* Waveform() const { return m_wave; }
    CChartVerLineSerie* PositionLine() const { return m_position; }
    CChartVerLineSerie* StartMarker() const { return m_marker; }
    CListColor& List() const { return *m_list; }
    CColorButton& PlayButton() const { return *m_play; }
    CColorButton& PauseButton() const { return *m_pause; }
    CColorButton& StopButton() const { return *m_stop; }
    CColorButton& SettingButton() const { return *m_setting; }
    QString StatusText() const;

protected:
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void BindMessages();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnSetting();
    void OnItemChanged(QStandardItem* item);
    void OnNewLogFile(const std::string& path);
    void OnDatabaseChanged();
    void OnCaptureState(uint32_t imcId);
    void OnPlayPosition();
    void OnMarker(double seconds);
    void OnPlayerReady(bool playing) override;
    void UpdateButtons();
    void ClearSeries();

    CPlayTrackController& m_controller;
    CWindowMessageMap m_messages;
    CVerLineCursorListener m_cursorListener;
    CScaleMouseListener m_scaleListener;
    QTimer m_timer;
    CChartCtrl* m_chart = nullptr;
    CChartLineSerie* m_wave = nullptr;
    CChartVerLineSerie* m_position = nullptr;
    CChartVerLineSerie* m_marker = nullptr;
    CListColor* m_list = nullptr;
    CColorButton* m_play = nullptr;
    CColorButton* m_pause = nullptr;
    CColorButton* m_stop = nullptr;
    CColorButton* m_setting = nullptr;
    QLabel* m_status = nullptr;
};
