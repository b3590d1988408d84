#pragma once
#include "ui/CThemedDialog.h"

class CColorButton;
class QComboBox;
class QLabel;
class QRadioButton;

// "Select Data Source": work with devices (online) or with stored logs (offline). OK stores
// the choice in Common\IsOnline; closing it any other way changes nothing.
class COpenConfigDlg : public CThemedDialog {
public:
    explicit COpenConfigDlg(QWidget* parent = nullptr);
    ~COpenConfigDlg() override;

    QRadioButton* SerialDevice() const { return m_serial; }
    QRadioButton* LocalFiles() const { return m_local; }
    CColorButton* OkButton() const { return m_ok; }

private:
    void OnInitDialog();
    void EnablePortControls(bool enable);
    void OnOK();

    QRadioButton* m_serial = nullptr;
    QRadioButton* m_local = nullptr;
    QLabel* m_portLabel = nullptr;
    QComboBox* m_ports = nullptr;
    QLabel* m_baudLabel = nullptr;
    QComboBox* m_baudRates = nullptr;
    CColorButton* m_ok = nullptr;
};
