#pragma once
#include "ui/CThemedDialog.h"

#include <QTimer>

class CLogger;
class QLabel;

// The "Logger" dialog: what the Logger does now (mode, the log being written and its size,
// free space against the minimum, recorded and unrecorded messages, the loaded log), read
// from the Logger it is given once a second. Shows only; user-interface thread.
class CLoggerDlg : public CThemedDialog {
public:
    explicit CLoggerDlg(CLogger& logger, QWidget* parent = nullptr);
    ~CLoggerDlg() override;

    // Reads the Logger's state again.
    void Refresh();

private:
    QLabel* AddRow(class QFormLayout* form, const char* caption);

    CLogger& m_logger;
    QTimer m_timer;
    QLabel* m_mode = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_log = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_free = nullptr;
    QLabel* m_recorded = nullptr;
    QLabel* m_unrecorded = nullptr;
    QLabel* m_loaded = nullptr;
};
