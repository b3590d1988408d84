#pragma once
// A small modeless dialog with a moving progress bar (control 9001) and "Please wait ...",
// shown while an export runs. Each tick of its timer (started by the owner) moves the bar one
// step, wrapping at the end. With a finished check set, a tick that finds the work done stops
// the timer and closes the dialog. Closed with its delete-on-close flag set, it deletes
// itself; otherwise it stays for its owner to delete. User-interface thread only.
#include "ui/CThemedDialog.h"

#include <QBasicTimer>

#include <functional>

class QLabel;
class QProgressBar;

class CWaitDialog : public CThemedDialog {
public:
    static constexpr const char* kDefaultCaption = "Please wait ...";
    static constexpr int kStep = 10;

    explicit CWaitDialog(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    // The owner's timer: every ms milliseconds the bar moves on.
    void StartTimer(int ms);
    void StopTimer();
    void SetFinishedCheck(std::function<bool()> finished) { m_finished = std::move(finished); }
    void SetDeleteOnClose(bool remove) { setAttribute(Qt::WA_DeleteOnClose, remove); }
    int Position() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Step();

    QLabel* m_text;
    QProgressBar* m_bar;
    QBasicTimer m_timer;
    std::function<bool()> m_finished;
};
