#pragma once
#include "ILogControlView.h"

#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

class CColorButton;
class CLogControlRun;
class INotifier;
class QLineEdit;
class QRadioButton;

// "Log Control": switches the device's log output on or off through a log-control run
// (CLogControlRun), which counts the seconds and hears the confirmation; the dialog shows the
// interval, the time-out and the elapsed seconds and forwards Start and Stop. The run's posts
// arrive as window messages; the confirmation is WM_USER+221. Closing the dialog closes the run.
class CLogControlDlg : public CThemedDialog, public ILogControlView {
public:
    static constexpr unsigned WM_LOG_CONTROL_CONFIRMED = WM_USER + 221;
    // The run's seconds and its time-out, posted to the dialog itself.
    static constexpr unsigned WM_LOG_CONTROL_ELAPSED = WM_USER + 222;
    static constexpr unsigned WM_LOG_CONTROL_TIMED_OUT = WM_USER + 223;
    static constexpr int kMinInterval = 5;
    static constexpr int kMaxInterval = 1000000;

    CLogControlDlg(CLogControlRun& run, INotifier& notifier, QWidget* parent = nullptr);
    ~CLogControlDlg() override;

    void PostElapsed(int seconds) override;
    void PostTimedOut() override;
    void PostConfirmed(int value) override;

    QLineEdit* IntervalEdit() const { return m_interval; }
    QLineEdit* TimeoutEdit() const { return m_timeout; }
    QLineEdit* ElapsedEdit() const { return m_elapsed; }
    QRadioButton* OnButton() const { return m_on; }
    QRadioButton* OffButton() const { return m_off; }
    CColorButton* StartButton() const { return m_start; }
    CColorButton* StopButton() const { return m_stop; }

    void done(int result) override;

protected:
    bool event(QEvent* event) override;

private:
    void OnStart();
    void OnStop();
    void ShowElapsed();

    CLogControlRun& m_run;
    INotifier& m_notifier;
    CWindowMessageMap m_messages;
    QLineEdit* m_interval = nullptr;
    QLineEdit* m_timeout = nullptr;
    QLineEdit* m_elapsed = nullptr;
    QRadioButton* m_on = nullptr;
    QRadioButton* m_off = nullptr;
    CColorButton* m_start = nullptr;
    CColorButton* m_stop = nullptr;
};
