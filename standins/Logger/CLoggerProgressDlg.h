#pragma once
#include "core/LogOpenProgress.h"
#include "ui/CThemedDialog.h"

#include <QTimer>

#include <string>

class QLabel;
class QProgressBar;

// The "Logger" progress dialog of an offline open: which file the Logger converts into a log
// or indexes, and how far it has come. It shows only once an open has taken longer than its
// delay, so a quick open shows nothing, and hides at Done. Shows only; it has no Cancel, as
// an open cannot be stopped half way. User-interface thread.
class CLoggerProgressDlg : public CThemedDialog {
public:
    static constexpr int kShowDelayMs = 400;

    explicit CLoggerProgressDlg(QWidget* parent = nullptr, int showDelayMs = kShowDelayMs);
    ~CLoggerProgressDlg() override;

    // One report of the open (LogOpenProgress).
    void Report(LogOpenProgress::Stage stage, const std::string& file, int percent);

    QLabel& Text() const { return *m_text; }
    QProgressBar& Bar() const { return *m_bar; }

private:
    QLabel* m_text;
    QProgressBar* m_bar;
    QTimer m_showTimer;
};
