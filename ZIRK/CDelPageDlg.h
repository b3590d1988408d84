#pragma once
#include "ui/CThemedDialog.h"

class COptionsSettings;
class QCheckBox;
class QComboBox;

// The "Delete" page of the options: automatic deletion of old workspace files and how many
// of the newest are kept. A stored count that is not in the list selects nothing and stays.
class CDelPageDlg : public CThemedDialog {
public:
    explicit CDelPageDlg(COptionsSettings& settings, QWidget* parent = nullptr);
    ~CDelPageDlg() override;

    int SaveSettings() override;

    QCheckBox* AutoDeleteBox() const { return m_autoDelete; }
    QComboBox* CountBox() const { return m_count; }

private:
    COptionsSettings& m_settings;
    QCheckBox* m_autoDelete = nullptr;
    QComboBox* m_count = nullptr;
};
