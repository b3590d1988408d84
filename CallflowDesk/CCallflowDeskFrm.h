#pragma once
#include "CCallflowList.h"
#include "core/CCallflowDeskConfig.h"
#include "core/CCallflowDeskSession.h"
#include "core/CCallflowFind.h"
#include "core/ICallflowDeskFrameMessages.h"
#include "ui/CGUIWindow.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

class CFavoriteSignalDlg;
class CFindDlg;
class CShowNasAsDlg;
class CCallflowListModel;
class CAsn1NasPane;
class CDocument;
class CallflowDeskManager;
class QMdiSubWindow;

// The signalling viewer's window around its view: the signal list, the "ASN1/NAS" pane on the
// right, the refresh of the list from the message cache twice a second, the record commands,
// and the messages its core posts (ICallflowDeskFrameMessages, through the frame's hidden
// window). Its core (CCallflowDeskSession) owns the cache, the threads and the rules; the
// frame shows what it holds and forwards what the user does.
//
// The frame is made before its view; it takes the view's list and document when it is first
// polished (just before it is shown), reads its settings and starts. Its destructor stops the
// core's threads and saves the settings before anything else goes; the NAS/AS rows it held go
// to the module's release thread.
//
// User-interface thread only; the core posts to the frame's hidden window from any thread while
// the frame lives.
class CCallflowDeskFrm : public QMainWindow, public ICallflowDeskFrameMessages {
    Q_OBJECT
public:
    using Command = CCallflowDeskSession::Command;
    static constexpr Command StartRecord = CCallflowDeskSession::StartRecord;
    static constexpr Command PauseRecord = CCallflowDeskSession::PauseRecord;
    static constexpr Command StopRecord = CCallflowDeskSession::StopRecord;
    static constexpr Command ClearViewer = CCallflowDeskSession::ClearViewer;
    static constexpr Command Find = CCallflowDeskSession::Find;
    static constexpr Command ExportPcap = CCallflowDeskSession::ExportPcap;
    static constexpr Command SaveAsText = CCallflowDeskSession::SaveAsText;
    static constexpr Command ShowAsn1Pane = CCallflowDeskSession::ShowAsn1Pane;
    static constexpr Command CopyRows = CCallflowDeskSession::CopyRows;
    static constexpr Command ShowNasAs = CCallflowDeskSession::ShowNasAs;
    static constexpr Command AddToFavorite = CCallflowDeskSession::AddToFavorite;
    static constexpr Command ShowFavorite = CCallflowDeskSession::ShowFavorite;
    static constexpr int kRefreshMs = 500;
    static constexpr const char* kSelectFirstText = "Please select one log message first!";

    explicit CCallflowDeskFrm(CallflowDeskManager& manager);
    ~CCallflowDeskFrm() override;

    void OnCommand(unsigned command);
    bool IsCommandEnabled(unsigned command) const;

    // Runs the creation now, when the frame has not been shown yet (tests).
    void EnsureCreated();
    // The refresh tick: the list's row count from the cache.
    void Refresh();

    CCallflowList* List() const { return m_list; }
    CAsn1NasPane* Pane() const { return m_pane; }
    CCallflowDeskSession& Session() { return *m_session; }
    CCallflowCache& Cache() { return m_session->Cache(); }
    CCallflowDeskWorker& Worker() { return m_session->Worker(); }
    CCallflowDeskController& Controller() { return m_session->Controller(); }
    CCallflowExporter& Exporter() { return m_session->Exporter(); }
    bool IsRefreshing() const { return m_timer.isActive(); }
    // The text the clipboard got from the last copy of rows.
    std::string CopySelectedRows();

    // ICallflowDeskFrameMessages: what the core (and the frame) posted.
    void OnChangeDatabase(int device, bool newlyLoaded) override;
    void OnSetTitle() override { SetDocTitle(); }
    void OnClearMessages() override { ClearMessages(); }
    void OnRestartWorker() override;
    // Selects the message's row (the nearest one when it is not listed).
    void OnShowMessage(uint64_t number) override;
    void OnPlayState(int state) override { OnPlayStateChanged(state); }
    void OnReloadLog() override;
    void OnFavoriteClosed() override;
    void OnRemoteTextQueued() override;
    void OnFontChanged() override { OnSetDispFontSize(); }
    void OnCachedTextQueued() override;
    void OnRemotePcapQueued() override;
    void OnDecodedText(uint64_t request) override;
    void OnExportDone(uint64_t request) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCreate();
    void LoadConfigFile();
    void SaveCfgFile();
    void CreatePane();
    void ApplyFont(const std::string& face, int size);
    void OnActivated(QMdiSubWindow* window);

    void SetDocTitle();
    void ClearMessages();
    void ResetList();
    void OnPlayStateChanged(int state);
    void OnSetDispFontSize();
    int ColumnCount() const;

    void OnSelectionChanged();
    void OnClicked(const QModelIndex& index);
    void OnDoubleClicked(const QModelIndex& index);
    void OnShowAsn1Pane();
    void ShowDecodedText(size_t row);
    void OnAddToFavorite();
    void OnContextMenu(const QPoint& at);

    void OnFind();
    bool FindStep(const std::string& text, bool up, bool matchCase);
    void OnShowNasAs();
    void OnShowFavorite();
    void SaveNasAs(NasAsSaveRows rows);
    void OnSaveAsText();
    void OnExportPcap();
    std::string AskSavePath(const char* filter, const char* suffix);
    void BeginWait(uint64_t request);
    void ApplyPlayState(int state);
    bool HandleKey(QObject* watched, QKeyEvent* key);

    CallflowDeskManager& m_manager;
    // Where the core posts; made first and gone last, so it outlives every poster.
    CGUIWindow m_events;
    std::unique_ptr<CCallflowDeskSession> m_session;
    CCallflowFind m_find;
    QPointer<CFindDlg> m_findDlg;
    CShowNasAsDlg* m_nasAsDlg = nullptr;
    QPointer<CFavoriteSignalDlg> m_favoriteDlg;

    QPointer<CCallflowList> m_list;
    CCallflowListModel* m_model = nullptr;
    CDocument* m_document = nullptr;
    CAsn1NasPane* m_pane = nullptr;
    QPointer<QMdiSubWindow> m_tab;
    CCallflowDeskConfig::Settings m_settings;
    QFont m_font;
    bool m_hasFont = false;
    QTimer m_timer;
    bool m_created = false;
    bool m_active = false;
    std::string m_lastCopy;
};
