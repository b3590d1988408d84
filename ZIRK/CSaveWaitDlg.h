#pragma once
#include "ui/CThemedDialog.h"

#include <cstdint>

class QProgressBar;
class QTimer;

// Shown while a save the user started runs: a progress bar (0 to 255) that sweeps by 20
// every 500 ms and starts again, so that the user sees the program at work. Modeless; the
// main window shows it on the exporter's first save-wait notice and destroys it on the second.
class CSaveWaitDlg : public CThemedDialog {
public:
    static constexpr int kStep = 20;
    static constexpr int kTickMs = 500;

    explicit CSaveWaitDlg(QWidget* parent);
    ~CSaveWaitDlg() override;

    // Position 0 and the timer running (started once).
    void Restart();
    void StopTimer();
    // One tick: the position moves on by 20, modulo 256.
    void Step();

    QProgressBar* Bar() const { return m_bar; }
    bool TimerRunning() const;

private:
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
    uint8_t m_position = 0;
};
