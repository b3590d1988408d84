#pragma once
#include "ui/CThemedDialog.h"

class COptionsSettings;
class INotifier;
class QCheckBox;
class QLineEdit;

// The "Socket" page of the options: the TCP command server and its port. The port is taken
// from its edit when the edit is left or confirmed; one outside 10549 to 10630 is reported
// then and kept, as the remote command service decides what it can open.
class CSocketPageDlg : public CThemedDialog {
public:
    CSocketPageDlg(COptionsSettings& settings, INotifier& notifier, QWidget* parent = nullptr);
    ~CSocketPageDlg() override;

    int SaveSettings() override;

    QCheckBox* ServerBox() const { return m_server; }
    QLineEdit* PortEdit() const { return m_portEdit; }
    int Port() const { return m_port; }

private:
    void TakePort();

    COptionsSettings& m_settings;
    INotifier& m_notifier;
    QCheckBox* m_server = nullptr;
    QLineEdit* m_portEdit = nullptr;
    int m_port;
};
