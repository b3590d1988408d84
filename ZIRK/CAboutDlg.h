#pragma once
#include "ui/CThemedDialog.h"

class QLabel;

// "About ZIRK": the product name and version.
class CAboutDlg : public CThemedDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    QLabel* VersionLabel() const { return m_version; }

private:
    QLabel* m_version = nullptr;
};
