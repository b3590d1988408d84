#pragma once
#include "CAudioBenchView.h"
#include "core/CAudioBenchController.h"
#include "core/IAudioBenchFrameMessages.h"
#include "core/IAudioCaptureFrame.h"
#include "ui/CGUIWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

class CAudioBenchManager;
class CAudioListModel;
class CAudioPathPane;
class CAudioTreePane;
class CDocument;
class CPlayBackPane;
class CSuePane;
class CWaveOut;
class QDockWidget;
class QMdiSubWindow;

// The audio module's window around its view: the captured-message list, refreshed from the
// capture twice a second, and four docking panes: "AudioPath" (bottom; the audio path pane
// over the core's path controller), "PlayBack" (bottom, hidden; the
// play-track dialog), "Properties" (left; the mode tree) and "Structure" (right; the
// structure pane, whose document the editing works on). Its core (CAudioBenchController)
// owns the image, the controllers and the rules; the frame shows them and forwards the
// user's commands. It is the controllers' frame (IAudioCaptureFrame: the file dialogs, the
// audio message choice, the structure pane) and takes the core's posted messages
// (IAudioBenchFrameMessages) through its hidden window on the user-interface thread.
//
// Qt has no auto-hide panes: a pane in auto-hide mode is docked and shown, tabified with its
// neighbour, and its AutoHide key is kept as it was read.
//
// User-interface thread only.
class CAudioBenchFrm : public QMainWindow, public IAudioBenchFrameMessages, public IAudioCaptureFrame {
    Q_OBJECT
public:
    using Controller = CAudioBenchController;
    static constexpr int kAudioPathId = 13019;
    static constexpr int kStructureId = 13020;
    static constexpr int kPlayBackId = 13023;

    explicit CAudioBenchFrm(CAudioBenchManager& manager);
    ~CAudioBenchFrm() override;

    void OnCommand(unsigned command);
    bool IsCommandEnabled(unsigned command) const;
    // Runs the creation now, when the frame has not been shown yet (tests).
    void EnsureCreated();
    // The 500 ms tick: the list's rows from the capture, and the note when older rows left.
    void Refresh();

    // The audio path pane's widget takes the dock's face; it scrolls on its own.
    void SetAudioPathWidget(QWidget* widget);

    Controller& Core() { return *m_core; }
    CAudioBenchView* View() const { return m_view; }
    CAudioListModel* Model() const { return m_model; }
    QDockWidget* AudioPathPane() const { return m_audioPath; }
    CAudioPathPane* PathPane() const { return m_pathPane; }
    QDockWidget* PlayBackDock() const { return m_playBackDock; }
    CPlayBackPane* PlayBackPane() const { return m_playBack; }
    CAudioTreePane* TreePane() const { return m_tree; }
    CSuePane* StructPane() const { return m_struct; }
    bool IsRefreshing() const { return m_timer.isActive(); }
    int RefreshInterval() const { return m_timer.interval(); }
    bool IsStructAutoHide() const { return m_structAutoHide; }

    // IAudioCaptureFrame
    bool AskSaveFile(const FileRequest& request, std::string& path) override;
    bool AskOpenFile(const FileRequest& request, std::string& path) override;
    bool AskAudioMessages(const std::vector<std::string>& names, std::vector<std::string>& picked) override;
    void OnCaptureState(uint32_t imcId) override;
    void ShowStructPane(const std::string& title) override;
    bool IsStructPaneVisible() const override;

    // IAudioBenchFrameMessages
    void OnRestartWorker() override;
    void OnLocateMessage(uint64_t number) override;
    void OnPlayState(int state) override;
    void OnReloadLog() override;
    void OnSetTitle() override;
    void OnClear() override;
    void OnFontChanged() override;
    void OnChangeDatabase(int device) override;
    void OnExportDone() override;
    void OnDeviceState(int status) override;
    void OnReloadTypeNames() override;

protected:
    bool event(QEvent* event) override;

private:
    void OnCreate();
    void CreatePanes();
    QDockWidget* MakeDock(const char* caption, int id, Qt::DockWidgetArea area, QWidget* face);
    void CreateUIFont(const std::string& face, int size);
    void SaveCfgFile();
    void OnActivated(QMdiSubWindow* window);
    void OnStructCommand(int command);
    void OnCopyMode();
    void ResetList();
    void ShowNote(const std::string& note);
    // The play-track dialog lists the captured message kinds.
    void FillPlaybackSignals();

    CAudioBenchManager& m_manager;
    // Where the core posts; made first and gone last, so it outlives every poster.
    CGUIWindow m_events;
    std::unique_ptr<CWaveOut> m_output;
    CSuePane* m_struct; // made before the core, which edits its document
    std::unique_ptr<Controller> m_core;

    QPointer<CAudioBenchView> m_view;
    CAudioListModel* m_model = nullptr;
    CDocument* m_document = nullptr;
    QDockWidget* m_audioPath = nullptr;
    CAudioPathPane* m_pathPane = nullptr;
    QDockWidget* m_playBackDock = nullptr;
    CPlayBackPane* m_playBack = nullptr;
    CAudioTreePane* m_tree = nullptr;
    QPointer<QMdiSubWindow> m_tab;
    QTimer m_timer;
    bool m_created = false;
    bool m_noteShown = false;
    bool m_active = false;
    bool m_structAutoHide = false;
    bool m_audioPathAutoHide = false;
};
