#pragma once
#include "ui/CThemedDialog.h"

class COptionsSettings;
class QComboBox;

// The "Font Size" page of the options: the display font size of the text views, 10 to 29.
class CSetFontSizeDlg : public CThemedDialog {
public:
    explicit CSetFontSizeDlg(COptionsSettings& settings, QWidget* parent = nullptr);
    ~CSetFontSizeDlg() override;

    int SaveSettings() override;

    QComboBox* SizeBox() const { return m_size; }

private:
    COptionsSettings& m_settings;
    QComboBox* m_size = nullptr;
};
